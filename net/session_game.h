// A player's online game as every platform plays it: the waiting screen, the session's game, and
// the one-line message that brings a player left alone back to the welcome menu. Only how the
// messages travel differs (a native socket, or the page's WebSocket in the browser).
#pragma once

#include "net/session.h"

#include <string>
#include <vector>

// The seat a player takes where it is not known before the game starts: a room of a server,
// where the first to join is player 1.
constexpr int SEAT_FIRST_TO_JOIN = -1;

// Plays the session over `transport` on the console that is open; the program's exit status.
// The waiting screen shows `waitingLines` until the other player is there, and which snake is
// the player's own: `seat` is PLAYER_HOST, PLAYER_GUEST or SEAT_FIRST_TO_JOIN.
int playSession(const SessionTransport& transport, const std::vector<std::string>& waitingLines,
                int seat);
// Watches the game over `transport` (the server's room, asked for as a watcher); the waiting
// screen shows `waitingLines` until the game starts. The program's exit status.
int watchSession(const SessionTransport& transport, const std::vector<std::string>& waitingLines);
