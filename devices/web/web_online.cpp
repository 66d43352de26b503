// The page's online game. Its messages travel by the page's own WebSocket (page.js opens it to
// the server that served the page, and again after it was lost); the protocol and the session
// compiled here are the native ones, so the page and a terminal play the very same game.
#include "devices/web/web_console.h"

#include "net/session_game.h"

#include <emscripten.h>
#include <string>
#include <vector>

// clang-format off
// One of the page's online texts (see page.js): its length, or -1 when the page plays alone.
EM_JS(int, hostOnlineText, (char* buffer, int capacity, int which), {
    const text = Module.crawlixHost.onlineText(which);
    if (text === null) {
        return -1;
    }
    const bytes = new TextEncoder().encode(text);
    if (bytes.length > capacity) {
        return -1;
    }
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, hostSocketOpen, (), {
    Module.crawlixHost.socketOpen();
});

EM_JS(int, hostSocketReconnect, (), {
    return Module.crawlixHost.socketReconnect() ? 1 : 0;
});

EM_JS(void, hostSocketSend, (const char* bytes, int length), {
    Module.crawlixHost.socketSend(HEAPU8.slice(bytes, bytes + length));
});

// The next message within timeoutMs: its length (at most `capacity` bytes copied),
// SOCKET_NOTHING or SOCKET_CLOSED. With idleLimitMs, a server silent that long is gone.
EM_ASYNC_JS(int, hostSocketReceive, (unsigned char* buffer, int capacity, int timeoutMs,
                                     int idleLimitMs), {
    const message = await Module.crawlixHost.socketReceive(timeoutMs, idleLimitMs);
    if (typeof message === "number") {
        return message;
    }
    const length = Math.min(message.length, capacity);
    HEAPU8.set(message.subarray(0, length), buffer);
    return length;
});

EM_JS(void, hostSocketClose, (), {
    Module.crawlixHost.socketClose();
});
// clang-format on

namespace
{

constexpr int SOCKET_NOTHING = -2;
constexpr int SOCKET_CLOSED = -1;
constexpr int TEXT_SERVER = 0; // HOST:PORT
constexpr int TEXT_ROOM = 1;   // the room's name, "" for the host's game
constexpr int TEXT_LINK = 2;   // the page's address, the room's included
constexpr int TEXT_MODE = 3;   // "watch", "match" (the next player who comes), or "" (the room)
constexpr int TEXT_CAPACITY = 256;
// A page cannot see the WebSocket's own pings, so it counts only the server's messages: the final
// ticks in play, and while the other player is away or holds, the room's word of it every
// ROOM_QUIET_TICKS. A server silent for twice the time the room takes to find a silent player
// gone, and say so, is gone.
constexpr int SERVER_IDLE_LIMIT_MS = 3000;

std::string onlineText(int which)
{
    char text[TEXT_CAPACITY];
    const int length = hostOnlineText(text, TEXT_CAPACITY, which);
    return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

void pageSend(const std::string& message)
{
    hostSocketSend(message.data(), static_cast<int>(message.size()));
}

// One byte more than a message may have: a longer one arrives cut there, and is found malformed.
int pageReceive(std::string& message, int timeoutMs)
{
    unsigned char buffer[MAX_MESSAGE_BYTES + 1];
    const int idleLimitMs = sessionState() == SESSION_PLAYING ? SERVER_IDLE_LIMIT_MS : 0;
    const int got = hostSocketReceive(buffer, sizeof buffer, timeoutMs, idleLimitMs);
    if (got == SOCKET_CLOSED) {
        return TRANSPORT_CLOSED;
    }
    if (got == SOCKET_NOTHING) {
        return 0;
    }
    message.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    return 1;
}

void pageClose()
{
    hostSocketClose();
}

bool pageReconnect()
{
    return hostSocketReconnect() != 0;
}

} // namespace

// The texts come from the page, not from parsing them here: the game's own parsers bring in
// the C library's formatted output, which the page's budget has no room for.
bool pageJoinsOnline()
{
    return !onlineText(TEXT_SERVER).empty();
}

int playPageSession()
{
    const std::string where = onlineText(TEXT_SERVER);
    const std::string room = onlineText(TEXT_ROOM);
    const std::string mode = onlineText(TEXT_MODE);
    const SessionTransport transport{pageSend, pageReceive, pageClose, pageReconnect};
    std::vector<std::string> lines;
    if (mode == "watch") {
        hostSocketOpen();
        return watchSession(transport,
                            {"Watching " + room + " at " + where + ".",
                             "Waiting for the game to start.", "", "X stops watching, R redraws."});
    }
    if (mode == "match") {
        lines = {"At " + where + ": waiting for the next player to come.", "",
                 "From a terminal:  crawlix --join " + where};
    } else if (room.empty()) {
        lines = {"Joined the game at " + where + ".", "Waiting for the game to start."};
    } else {
        lines = {"Room " + room + " at " + where + ": waiting for the other player.", "",
                 "From a browser:   " + onlineText(TEXT_LINK),
                 "From a terminal:  crawlix --join " + where + "/" + room};
    }
    hostSocketOpen();
    // The host's game is there before the page; in a room or a match, either may be first.
    const int seat = room.empty() && mode != "match" ? PLAYER_GUEST : SEAT_FIRST_TO_JOIN;
    return playSession(transport, lines, seat);
}
