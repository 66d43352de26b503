// The online stories as the program runs them: hosting a game (the server in this process
// with this player's game joined to it), joining one, and running only the server.
#pragma once

#include "net/addresses.h"
#include "net/server.h"

#include <string>

enum OnlineRole {
    ONLINE_OFF,   // play on this keyboard alone
    ONLINE_HOST,  // --host
    ONLINE_JOIN,  // --join
    ONLINE_SERVE, // --serve
    ONLINE_WATCH, // --watch
    ONLINE_LIST   // --list
};

struct OnlineOptions {
    OnlineRole role = ONLINE_OFF;
    ServerOptions server; // --host, --serve: where to listen; --site (empty: the default)
    JoinTarget join{};    // --join, --watch, --list
};

// Plays, hosts, joins or serves as the options say; the program's exit status.
int runOnline(const OnlineOptions& options);

// The page's folder when --site names none: the installed one, else the build's; empty when
// neither holds the page.
std::string defaultSite();
// Each returns the program's exit status, having put the terminal back.
int hostGame(const ServerOptions& options);
int joinGame(const JoinTarget& target);
int serveRooms(const ServerOptions& options);
int watchGame(const JoinTarget& target);
// Prints the server's listed games, a line each; 1, after one line, when it cannot.
int listRooms(const JoinTarget& target);
