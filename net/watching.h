// Watching a game: a watcher is sent the game's seed and then every final tick from the first,
// out of the room's history, so its program plays the game from the start (fast, until it
// reaches the present) and then follows it live. A watcher never sends the room anything.
#pragma once

#include "net/room.h"

#include <cstddef>
#include <string>

// Watchers one room takes at most; more are told the server is busy.
constexpr int ROOM_WATCHERS = 64;

// The WATCH record that tells a watcher which game it watches and how far it had gone.
std::string watchStartMessage(const Room& room);
// The next message of the room's history from `offset` on (at most MAX_MESSAGE_BYTES, cut
// between two records), moving `offset` past it; empty when the watcher has all of it.
std::string nextWatchMessage(const Room& room, std::size_t& offset);
// True for a message a watcher may send: its HELLO, or its LEAVE.
bool watcherMessage(const std::string& message, Record& record);
