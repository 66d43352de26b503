// The online session's wire format: what a player's program and the server say to each other,
// as records of a few bytes packed into binary WebSocket messages. Pure: no socket, no clock;
// the server's rooms, the session device and the fuzz target all go through these functions.
//
// Each player's program runs its own clock and tells the server its keys the same way the server
// tells both of them the game: a KEY record belongs to the first tick not yet closed, and an
// ADVANCE record closes ticks. The server makes a tick final once both players closed it, and
// sends both the same stream of final ticks: the host's keys of the tick, then the guest's.
// An empty tick costs one byte.
#pragma once

#include "console/console_device.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int PROTOCOL_VERSION = 2;
// No message either side sends is longer; a longer one is malformed and closes its connection.
constexpr std::size_t MAX_MESSAGE_BYTES = 256;
// One ADVANCE record makes at most this many ticks final.
constexpr int MAX_ADVANCE_TICKS = 64;
// Each side sends the checksum of its screen every this many ticks of the game's clock.
constexpr int CHECKSUM_TICKS = 20;
constexpr int PLAYER_HOST = 0;  // player 1
constexpr int PLAYER_GUEST = 1; // player 2

enum RecordType {
    RECORD_ADVANCE,  // server: `ticks` more ticks are final; player: it closed `ticks` more
    RECORD_KEY,      // either: a key of the first tick not yet final (closed)
    RECORD_CHECKSUM, // player: the screen's checksum at its next checkpoint
    RECORD_HELLO,    // player, first: the protocol `version` it speaks
    RECORD_PING,     // server: answer with a PONG of the same `sequence`
    RECORD_PONG,     // player
    RECORD_WAITING,  // server: in the room, waiting for the other player
    RECORD_START,    // server: the game starts: `player`, prediction `window`, `seed`, `token`
    RECORD_END,      // either: the session is over, for `reason`
    RECORD_LEAVE,    // player: leaving of its own accord
    RECORD_REJOIN,   // player, first after a lost connection: `version`, `token`, and `count`,
                     // the final ticks it has
    RECORD_RESUME,   // server: back in the game; it has `count` of this player's closed ticks,
                     // and the final ticks after the player's count follow
    RECORD_AWAY,     // server: the other player's connection was lost; `seconds` left to rejoin
    RECORD_BACK,     // server: the other player is back
    RECORD_HOLD,     // player: its window is too small (`held`) or big enough again; server:
                     // the same of the other player
    RECORD_WATCH     // server, to a watcher: the game's `version` and `seed`, and `count`, the
                     // ticks final when the watcher came; every final tick from the first follows
};

// Why a session ended, as the server tells the players (and a player's program itself).
enum EndReason {
    END_OTHER_LEFT,       // the other player left (X, or its program ended)
    END_OTHER_LOST,       // the other player's connection was lost
    END_OUT_OF_STEP,      // the two screens differed
    END_VERSION_MISMATCH, // the two programs speak different protocol versions
    END_ROOM_FULL,        // two already play in the room
    END_BAD_MESSAGE,      // something that is not this protocol came
    END_SERVER_GONE,      // the server closed or could not be reached
    END_TIMED_OUT,        // nothing came for too long
    END_SERVER_BUSY,      // the server has no room for another game
    END_NO_GAME,          // a watcher: no game by that name can be watched
    END_GAME_OVER,        // a watcher: the game it watched is over
    END_REASON_COUNT
};

struct Record {
    RecordType type = RECORD_ADVANCE;
    int ticks = 0;              // ADVANCE: 1..MAX_ADVANCE_TICKS
    PcKey key = {false, 0};     // KEY: value 0..255 (a character as its byte, or an extended code)
    std::uint32_t checksum = 0; // CHECKSUM
    int version = 0;            // HELLO, START, WATCH: 0..255
    int sequence = 0;           // PING, PONG: 0..255
    int player = 0;             // START: PLAYER_HOST or PLAYER_GUEST
    int window = 0;             // START: ticks a side may run ahead of the final ones, 1..255
    std::uint32_t seed = 0;     // START, WATCH
    std::uint32_t token = 0; // START, REJOIN: what proves a returning player is the one that left
    std::uint32_t count = 0; // REJOIN, RESUME, WATCH: ticks
    int seconds = 0;         // AWAY: 0..255
    bool held = false;       // HOLD
    EndReason reason = END_OTHER_LEFT; // END
};

// Appends the record's bytes to a message.
void encodeRecord(const Record& record, std::string& message);
// Reads one record from the front of `bytes`: how many bytes it took, or 0 when the bytes do
// not start with a whole, valid record (truncated, an unknown tag, a value out of range).
std::size_t decodeRecord(const unsigned char* bytes, std::size_t length, Record& record);
// True when a whole message is valid records and no longer than MAX_MESSAGE_BYTES.
bool validMessage(const std::string& message);

// The text a player reads when a session ends for this reason.
const char* endReasonText(EndReason reason);

// A checksum of the screen the players see: the top-left 80x25 cells, glyphs and colours
// (the game draws nowhere else, and a larger window is no reason to be out of step).
std::uint32_t screenChecksum(const Screen& screen);
