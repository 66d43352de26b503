// The online options' arguments: where to listen ([ADDRESS:]PORT) and whom to join
// (HOST[:PORT][/ROOM]). Pure, for the command line and its tests.
#pragma once

#include <string>

constexpr int MAX_ROOM_NAME_LENGTH = 32;
// A wss:// address without a port: the port a TLS proxy listens on.
constexpr int DEFAULT_SECURE_PORT = 443;

struct JoinTarget {
    std::string host;
    int port;
    std::string room;         // empty: the host's own room
    bool secure;              // wss://: through TLS, the certificate checked
    bool watch = false;       // --watch: the room's game is watched, not played
    bool makesPublic = false; // --public: the room this player opens is listed
};

// "PORT", "ADDRESS:PORT" or "[IPV6]:PORT"; an empty text keeps the defaults. False when it
// is none of these or the port is not 1..65535.
bool parseListenAddress(const std::string& text, std::string& address, int& port);
// "HOST", "HOST:PORT", "HOST/ROOM", "HOST:PORT/ROOM", each also after "ws://" or "wss://"
// (secure); the port defaults to DEFAULT_PORT, or DEFAULT_SECURE_PORT after "wss://".
// False when the host is empty, the port is not 1..65535 or the room is not made of letters,
// digits, '-' and '_' (at most MAX_ROOM_NAME_LENGTH of them).
bool parseJoinTarget(const std::string& text, JoinTarget& target);
// True for a room name the server accepts ("" is the host's room).
bool validRoomName(const std::string& name);
