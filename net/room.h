// One game between two players as the server keeps it: the handshake (version, round trips),
// each side's keys stamped with the tick its own program typed them in, the stream of final
// ticks sent to both, the comparison of the two screens' checksums, and a seat kept for a
// player whose connection was lost until it comes back. Pure: the server's sockets hand it
// what came and send what it leaves in each side's outbox.
#pragma once

#include "net/protocol.h"

#include <cstdint>
#include <deque>
#include <string>

constexpr int ROOM_SIDES = 2;
// Round trips measured per side before the game starts.
constexpr int ROOM_PINGS = 3;
// Messages with keys a side may send: this many more each server tick, up to the burst. What a
// program sends by itself (its closed ticks, checksums) is bounded otherwise and never counts.
constexpr int ROOM_MESSAGES_PER_TICK = 3;
constexpr int ROOM_MESSAGE_BURST = 60;
// Keys one side may add to one of its ticks; more are dropped (no hands type faster), which
// keeps every message the room sends well within MAX_MESSAGE_BYTES.
constexpr int ROOM_KEYS_PER_TICK = 8;
// Checksums one side may be ahead of the other (a minute of play) before it counts as out of step.
constexpr int ROOM_CHECKSUM_LAG = 60;
// The fewest ticks a side may show ahead of the final ones (400 ms); a longer round trip gets
// a window that covers it, up to the most.
constexpr int ROOM_MIN_WINDOW = 8;
constexpr int ROOM_MAX_WINDOW = 40;
// A side whose closed ticks run further ahead of the final ones than this is not a player's
// program (which stops at its window) and is closed.
constexpr int ROOM_LEAD_LIMIT = 2 * ROOM_MAX_WINDOW + 40;
// A player whose connection was lost may come back within this many server ticks (60 s).
constexpr int ROOM_REJOIN_TICKS = 1200;
// While nothing is final because the other player is away or holds, a side hears of it again
// after this many ticks without a message: a page, which cannot see the WebSocket's pings, knows
// the server is still there, and the countdown stays true.
constexpr int ROOM_QUIET_TICKS = 20;
// The stream kept for players who come back: a game this long (several hours) is not kept.
constexpr std::size_t ROOM_HISTORY_LIMIT = 1 << 20;

struct StampedKey {
    std::int64_t tick;
    PcKey key;
};

struct RoomSide {
    bool present;                        // a player holds this place
    bool greeted;                        // its HELLO came, with this protocol's version
    int pingsAnswered;                   // PONGs back of ROOM_PINGS
    std::int64_t pingSentMs;             // when the last PING went out
    int roundTripMs;                     // the longest round trip measured
    int messageBudget;                   // messages with keys it may still send now
    int keysThisTick;                    // keys it added to its open tick
    std::int64_t closed;                 // its ticks closed so far (the open one is this)
    std::deque<StampedKey> keys;         // its keys of ticks not yet final, oldest first
    std::deque<std::uint32_t> checksums; // its checksums the other's have not yet matched
    std::string outbox;                  // records for its next message
    bool closing;                        // the server closes it once the outbox is sent
    std::uint32_t token;                 // what it must show to come back
    bool away;                           // its connection was lost; its place is kept
    bool rejoining;                      // a new connection holds the place, REJOIN not yet seen
    int awayTicks;                       // server ticks since it went away
    bool held;                           // its window is too small: its clock holds
    int quietTicks;                      // server ticks since a message last went to it
};

struct Room {
    RoomSide sides[ROOM_SIDES];
    bool started;        // START went out
    bool ended;          // nothing more is played here
    int window;          // ticks a side may show ahead of the final ones
    std::uint32_t seed;  // the game's random seed, chosen when the room opened
    std::int64_t final;  // ticks final so far
    std::string history; // every final tick's records from the first, for players coming back
    bool historyDropped; // the game outgrew ROOM_HISTORY_LIMIT: nobody can come back
};

// A room whose game will be seeded with `seed`. Its tokens come from the seed too; a server
// facing strangers gives each side a random one (setRoomTokens).
Room openRoom(std::uint32_t seed);
void setRoomTokens(Room& room, std::uint32_t hostToken, std::uint32_t guestToken);
// Takes the first free place: the side, or -1 when two already play (the caller then sends the
// newcomer fullRoomMessage() and closes it). Once the game started, the place of a player whose
// connection was lost is offered, and the newcomer must show that player's token first.
int joinRoom(Room& room);
// A message from a side. False when the connection is to be closed: malformed, over the rate
// limit, a wrong token, or its player left (LEAVE). The caller then closes it and calls
// leaveRoom (lost), which changes nothing for a player that already left.
bool receiveInRoom(Room& room, int side, const std::string& message, std::int64_t nowMs);
// A side's connection is gone: of its own accord (LEAVE, a close), or lost. Before the game the
// place is free again; in play a lost player's place is kept for ROOM_REJOIN_TICKS, and the
// other is told it is away. Otherwise the other is told why the game ended.
void leaveRoom(Room& room, int side, bool lost);
// One server tick (every TICK_MS): the rate limit's allowance, and the time left to come back.
void tickRoom(Room& room);
// What to send a side now, as one message (empty when nothing), taken out of its outbox.
std::string takeOutbox(Room& room, int side);
// The message that turns a third player away.
std::string fullRoomMessage();
// True once both places are empty or the game is over and the outboxes are sent.
bool roomFinished(const Room& room);

// A key from `player`'s keyboard as the shared game takes it, or false when the server drops
// it: each side steers its own snake with the arrows or W/A/S/D (the host's turn into player
// 1's keys, the guest's into player 2's), the commands and the menus' and prompts' keys are
// shared, and the welcome menu's "1" counts as "2" (online play is always for two). X is never
// a key: it is a player leaving.
bool sharedKey(PcKey key, int player, PcKey* shared);
