// The online stories on the platform's console: the server started or reached through native
// sockets, the session's game then played as on every platform (net/session_game.h).
#include "net/online.h"

#include "console/console.h"
#include "engine/game_loop.h"
#include "net/client.h"
#include "net/native/discovery.h"
#include "net/session_game.h"
#include "net/site_files.h"

#include <boost/asio/ip/host_name.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

// Where a package puts the page, from the folder the program is installed in (/usr/games,
// /usr/local/bin): the same place whatever the prefix it was installed under.
constexpr const char* SITE_BESIDE_PROGRAM = "../share/games/crawlix/site";

// Listening on every address: the one given names no machine to reach.
bool everyAddress(const std::string& address)
{
    return address == "0.0.0.0" || address == "::";
}

std::string reachableName(const std::string& address)
{
    if (!everyAddress(address)) {
        return address.find(':') != std::string::npos ? "[" + address + "]" : address;
    }
    boost::system::error_code error;
    const std::string name = boost::asio::ip::host_name(error);
    return error || name.empty() ? "localhost" : name;
}

// Where the host's own game reaches its server: through the loopback of the address's family
// when the server listens on every address.
std::string selfAddress(const std::string& address)
{
    if (!everyAddress(address)) {
        return address;
    }
    return address.find(':') != std::string::npos ? "::1" : "127.0.0.1";
}

int finish(int status)
{
    stopConsole();
    if (keyboardLost()) {
        std::fputs(KEYBOARD_LOST_TEXT, stderr);
    }
    return status;
}

// Empty where the system does not say which program is running.
std::string installedSite()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : (program.parent_path() / SITE_BESIDE_PROGRAM).lexically_normal().string();
}

} // namespace

std::string defaultSite()
{
    for (const std::string& site :
         {installedSite(), std::string(CRAWLIX_INSTALLED_SITE), std::string(CRAWLIX_BUILD_SITE)}) {
        if (siteHasPage(site)) {
            return site;
        }
    }
    return "";
}

namespace
{

ServerOptions hostingOptions(const ServerOptions& options)
{
    ServerOptions hosting = options;
    hosting.site = options.site.empty() ? defaultSite() : options.site;
    hosting.logRooms = false; // standard error is the game's terminal
    hosting.hosting = true;
    return hosting;
}

// What the waiting screen tells the host to pass on to the other player.
std::vector<std::string> hostWaitingLines(const ServerOptions& hosting)
{
    const std::string where = reachableName(hosting.address) + ":" + std::to_string(hosting.port);
    const std::string page = siteHasPage(hosting.site)
                                 ? "From a browser:   http://" + where + "/"
                                 : "No page to serve a browser here (see --site).";
    return {"Waiting for the other player to join.", "",
            "From a terminal:  crawlix --join " + where, page};
}

// The server's thread and the console are up; false, having said why, when the host's own
// game cannot join its server.
bool joinOwnServer(const ServerOptions& hosting)
{
    std::string error;
    if (connectToServer(selfAddress(hosting.address), hosting.port, "", error)) {
        return true;
    }
    stopConsole();
    stopServerThread();
    std::fprintf(stderr, "crawlix: %s\n", error.c_str());
    return false;
}

} // namespace

int hostGame(const ServerOptions& options)
{
    const ServerOptions hosting = hostingOptions(options);
    std::string error;
    if (!startServerThread(hosting, error)) {
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    if (!startPlatformConsole()) {
        stopServerThread();
        return EXIT_FAILURE;
    }
    if (!joinOwnServer(hosting)) {
        return EXIT_FAILURE;
    }
    const int finished =
        finish(playSession(serverTransport(), hostWaitingLines(hosting), PLAYER_HOST));
    stopServerThread();
    return finished;
}

namespace
{

// Connects to the game's server and opens the console; false (said in one line, or by the
// console) when either fails.
bool reachServer(const JoinTarget& target)
{
    std::string error;
    if (!connectToServer(target, error)) {
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return false;
    }
    if (!startPlatformConsole()) {
        serverTransport().close();
        return false;
    }
    return true;
}

std::string targetText(const JoinTarget& target)
{
    return std::string(target.secure ? "wss://" : "") + target.host + ":" +
           std::to_string(target.port) + (target.room.empty() ? "" : "/" + target.room);
}

} // namespace

int joinGame(const JoinTarget& target)
{
    if (!reachServer(target)) {
        return EXIT_FAILURE;
    }
    // A host's game is there before anyone joins it; in a room of a server, either may be first.
    const int seat = target.room.empty() ? PLAYER_GUEST : SEAT_FIRST_TO_JOIN;
    return finish(playSession(
        serverTransport(), {"Joined " + targetText(target) + ".", "Waiting for the game to start."},
        seat));
}

int watchGame(const JoinTarget& target)
{
    if (!reachServer(target)) {
        return EXIT_FAILURE;
    }
    return finish(watchSession(serverTransport(), {"Watching " + targetText(target) + ".",
                                                   "Waiting for the game to start.", "",
                                                   "X stops watching, R redraws."}));
}

int serveRooms(const ServerOptions& options)
{
    ServerOptions serving = options;
    serving.site = options.site.empty() ? defaultSite() : options.site;
    if (siteHasPage(serving.site)) {
        std::fprintf(stderr, "crawlix: the browser page is %s\n", serving.site.c_str());
    } else {
        std::fputs("crawlix: no browser page to serve (see --site); terminals can still join\n",
                   stderr);
    }
    return runServer(serving);
}

int runOnline(const OnlineOptions& options)
{
    switch (options.role) {
    case ONLINE_HOST:
        return hostGame(options.server);
    case ONLINE_JOIN:
        // No address: the game is looked for on the local network.
        return options.join.host.empty() ? joinFoundGame() : joinGame(options.join);
    case ONLINE_SERVE:
        return serveRooms(options.server);
    case ONLINE_WATCH:
        return watchGame(options.join);
    case ONLINE_LIST:
        return listRooms(options.join);
    case ONLINE_OFF:
        break;
    }
    return EXIT_FAILURE;
}
