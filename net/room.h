// One game between two players as the server keeps it: the handshake (version, round trips),
// the one keyboard merged from both sides and stamped with the tick it reaches the games, the
// ticks as the shared clock, and the comparison of the two screens' checksums. Pure: the
// server's sockets hand it what came and send what it leaves in each side's outbox.
#pragma once

#include "net/protocol.h"

#include <cstdint>
#include <deque>
#include <string>

constexpr int ROOM_SIDES = 2;
// Round trips measured per side before the game starts.
constexpr int ROOM_PINGS = 3;
// Messages a side may send: this many more each tick, up to the burst.
constexpr int ROOM_MESSAGES_PER_TICK = 3;
constexpr int ROOM_MESSAGE_BURST = 60;
// Keys one side may add to one tick; more are dropped (no hands type faster), which keeps
// every message the room sends well within MAX_MESSAGE_BYTES.
constexpr int ROOM_KEYS_PER_TICK = 8;
// Checksums one side may be ahead of the other (a minute of play) before it counts as out of step.
constexpr int ROOM_CHECKSUM_LAG = 60;

struct RoomSide {
    bool present;                        // a player holds this place
    bool greeted;                        // its HELLO came, with this protocol's version
    int pingsAnswered;                   // PONGs back of ROOM_PINGS
    std::int64_t pingSentMs;             // when the last PING went out
    int roundTripMs;                     // the longest round trip measured
    int messageBudget;                   // messages it may still send now (rate limit)
    int keysThisTick;                    // keys it added to the coming tick
    std::deque<std::uint32_t> checksums; // its checksums the other's have not yet matched
    std::string outbox;                  // records for its next message
    bool closing;                        // the server closes it once the outbox is sent
};

struct Room {
    RoomSide sides[ROOM_SIDES];
    bool started;         // START went out
    bool ended;           // nothing more is played here
    int delay;            // ticks from a key reaching the server to the games
    std::uint32_t seed;   // the game's random seed, chosen when the room opened
    std::int64_t tick;    // server ticks since START
    std::string tickKeys; // KEY records for the tick that becomes final next
};

// A room whose game will be seeded with `seed`.
Room openRoom(std::uint32_t seed);
// Takes the first free place: the side, or -1 when two already play (the caller then sends the
// newcomer fullRoomMessage() and closes it).
int joinRoom(Room& room, std::int64_t nowMs);
// A message from a side. False when it is malformed or over the rate limit: the caller then
// closes that connection, which is the side leaving (leaveRoom, lost).
bool receiveInRoom(Room& room, int side, const std::string& message, std::int64_t nowMs);
// A side is gone: of its own accord (LEAVE, a close), or lost. The other is told why.
void leaveRoom(Room& room, int side, bool lost);
// One server tick (every TICK_MS): one more tick becomes final and goes out with its keys.
void tickRoom(Room& room);
// What to send a side now, as one message (empty when nothing), taken out of its outbox.
std::string takeOutbox(Room& room, int side);
// The message that turns a third player away.
std::string fullRoomMessage();
// True once both places are empty or the game is over and the outboxes are sent.
bool roomFinished(const Room& room);
