// The online server: pairs players by room name over WebSocket, keeps each room's clock and
// serves the browser's page from the site folder. `--serve` runs it alone; `--host` runs it in
// the host's own process with the host's game joined to its one room.
#pragma once

#include <string>

constexpr int DEFAULT_PORT = 7331;

struct ServerOptions {
    std::string address = "0.0.0.0"; // where to listen
    int port = DEFAULT_PORT;
    std::string site;     // the page's folder; empty when there is none to serve
    bool logRooms = true; // one line per room opened and closed, on standard error
    bool hosting = false; // --host: the page served joins the host's game, not a room of its own
};

// Runs the server until SIGINT or SIGTERM; the exit status (not 0 when it could not listen,
// after one line on standard error).
int runServer(const ServerOptions& options);
// Starts the server on a thread of its own for a host's game; false, with the reason, when it
// cannot listen.
bool startServerThread(const ServerOptions& options, std::string& error);
// The port the thread's server listens on (the one the system chose when asked for port 0).
int serverThreadPort();
// Stops the thread's server, closing its connections.
void stopServerThread();
