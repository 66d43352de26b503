// The online server: pairs players by room name over WebSocket, keeps each room's clock and
// serves the browser's page from the site folder. `--serve` runs it alone; `--host` runs it in
// the host's own process with the host's game joined to its one room.
#pragma once

#include <string>

constexpr int DEFAULT_PORT = 7331;

// What an internet-facing server allows (doc/server.md tells the why of each).
// Connections at once, HTTP and WebSocket; fewer when the system allows fewer descriptors.
constexpr int SERVER_MAX_CONNECTIONS = 4096;
// Connections at once from one address (behind a proxy on this machine, the address it forwards).
constexpr int SERVER_CONNECTIONS_PER_ADDRESS = 8;
// Rooms at once, waiting and playing; a player who would open another is told the server is busy.
constexpr int SERVER_MAX_ROOMS = 2048;
// A game in which neither side typed a key for this long ends.
constexpr int SERVER_IDLE_GAME_SECONDS = 600;
// A player that has not taken what was sent to it this long after it was sent is closed.
constexpr int SERVER_BEHIND_LIMIT_MS = 5000;
// After SIGTERM, games in progress play on at most this long before the server ends them.
constexpr int SERVER_DRAIN_SECONDS = 900;
// A room nobody finishes joining is closed after this long; a game in it plays on however long.
constexpr int SERVER_WAITING_ROOM_SECONDS = 60 * 60;
// Lines of log a minute at most; past them, one line at the minute's end says how many more.
constexpr int SERVER_LOG_LINES_PER_MINUTE = 20;

struct ServerOptions {
    std::string address = "0.0.0.0"; // where to listen
    int port = DEFAULT_PORT;
    std::string site;     // the page's folder; empty when there is none to serve
    bool logRooms = true; // rooms opened and closed, refusals, on standard error (bounded)
    bool hosting = false; // --host: the page served joins the host's game, not a room of its own
    // The limits above; tests make them small.
    int maxConnections = SERVER_MAX_CONNECTIONS;
    int connectionsPerAddress = SERVER_CONNECTIONS_PER_ADDRESS;
    int maxRooms = SERVER_MAX_ROOMS;
    int idleGameSeconds = SERVER_IDLE_GAME_SECONDS;
    int behindLimitMs = SERVER_BEHIND_LIMIT_MS;
    int drainSeconds = SERVER_DRAIN_SECONDS;
    int waitingRoomSeconds = SERVER_WAITING_ROOM_SECONDS;
};

// Runs the server until SIGINT or a second SIGTERM (the first drains it: no new game starts,
// those in progress play to their end, then it ends); the exit status (not 0 when it could not
// listen, after one line on standard error).
int runServer(const ServerOptions& options);
// Starts the server on a thread of its own for a host's game; false, with the reason, when it
// cannot listen.
bool startServerThread(const ServerOptions& options, std::string& error);
// The port the thread's server listens on (the one the system chose when asked for port 0).
int serverThreadPort();
// Stops the thread's server, closing its connections.
void stopServerThread();
