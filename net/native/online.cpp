// The online stories on the platform's console: the server started or reached through native
// sockets, the session's game then played as on every platform (net/session_game.h).
#include "net/online.h"

#include "console/console.h"
#include "engine/game_loop.h"
#include "net/client.h"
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

std::string reachableName(const std::string& address)
{
    if (address != "0.0.0.0" && address != "::") {
        return address.find(':') != std::string::npos ? "[" + address + "]" : address;
    }
    boost::system::error_code error;
    const std::string name = boost::asio::ip::host_name(error);
    return error || name.empty() ? "localhost" : name;
}

int finish(int status)
{
    stopConsole();
    if (keyboardLost()) {
        std::fputs("crawlix: the keyboard can no longer be read (end of input or hang-up)\n",
                   stderr);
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

int hostGame(const ServerOptions& options)
{
    ServerOptions hosting = options;
    hosting.site = options.site.empty() ? defaultSite() : options.site;
    hosting.logRooms = false; // standard error is the game's terminal
    hosting.hosting = true;
    std::string error;
    if (!startServerThread(hosting, error)) {
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    const bool loopback6 = options.address.find(':') != std::string::npos;
    const std::string self = options.address == "0.0.0.0" || options.address == "::"
                                 ? (loopback6 ? "::1" : "127.0.0.1")
                                 : options.address;
    if (!startPlatformConsole()) {
        stopServerThread();
        return EXIT_FAILURE;
    }
    if (!connectToServer(self, options.port, "", error)) {
        stopConsole();
        stopServerThread();
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    const std::string where = reachableName(options.address) + ":" + std::to_string(options.port);
    const std::string page = siteHasPage(hosting.site)
                                 ? "From a browser:   http://" + where + "/"
                                 : "No page to serve a browser here (see --site).";
    const int status =
        playSession(serverTransport(), {"Waiting for the other player to join.", "",
                                        "From a terminal:  crawlix --join " + where, page});
    const int finished = finish(status);
    stopServerThread();
    return finished;
}

int joinGame(const JoinTarget& target)
{
    std::string error;
    if (!connectToServer(target, error)) {
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    if (!startPlatformConsole()) {
        serverTransport().close();
        return EXIT_FAILURE;
    }
    const std::string where = std::string(target.secure ? "wss://" : "") + target.host + ":" +
                              std::to_string(target.port) +
                              (target.room.empty() ? "" : "/" + target.room);
    return finish(playSession(serverTransport(),
                              {"Joined " + where + ".", "Waiting for the game to start."}));
}

int watchGame(const JoinTarget& target)
{
    std::string error;
    if (!connectToServer(target, error)) {
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    if (!startPlatformConsole()) {
        serverTransport().close();
        return EXIT_FAILURE;
    }
    const std::string where = std::string(target.secure ? "wss://" : "") + target.host + ":" +
                              std::to_string(target.port) + "/" + target.room;
    return finish(watchSession(serverTransport(),
                               {"Watching " + where + ".", "Waiting for the game to start.", "",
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
        return joinGame(options.join);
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
