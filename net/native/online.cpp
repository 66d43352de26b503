// The online stories on the platform's console: the waiting screen, the session's game, and
// the one-line message that brings a player left alone back to the welcome menu.
#include "net/online.h"

#include "console/console.h"
#include "engine/game_loop.h"
#include "engine/play_options.h"
#include "net/client.h"
#include "net/session.h"
#include "net/site_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int WAIT_POLL_MS = 50;
constexpr int HOST_NAME_CAPACITY = 256;
// Where a package puts the page, from the folder the program is installed in (/usr/games,
// /usr/local/bin): the same place whatever the prefix it was installed under.
constexpr const char* SITE_BESIDE_PROGRAM = "../share/games/crawlix/site";

std::string reachableName(const std::string& address)
{
    if (address != "0.0.0.0" && address != "::") {
        return address.find(':') != std::string::npos ? "[" + address + "]" : address;
    }
    char name[HOST_NAME_CAPACITY] = {};
    return gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
}

void showWaitingScreen(const std::vector<std::string>& lines)
{
    clearScreen();
    setColor(COLOR_YELLOW, COLOR_BLACK);
    putText("Crawlix online\n==============\n\n");
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    for (const std::string& line : lines) {
        putText(line.c_str());
        newLine();
    }
    newLine();
    putText("Press X to stop waiting...");
}

// Until the game starts or the session ends; false when the player pressed X (or the keyboard
// went) instead.
bool waitForOtherPlayer()
{
    for (;;) {
        const SessionState state = waitForGame(WAIT_POLL_MS);
        if (state != SESSION_CONNECTING && state != SESSION_WAITING) {
            return true;
        }
        if (keyWaiting()) {
            const int key = readKey();
            if (keyboardLost() || key == 'x' || key == 'X') {
                return false;
            }
        }
    }
}

void showSessionEnd(EndReason reason)
{
    clearScreen();
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    putText(endReasonText(reason));
    putText(" Press any key to continue...");
    readKey();
}

// The session's game; then, when the other side or the server ended it, the message and this
// player's own game from the welcome menu.
int playSession(const std::vector<std::string>& waitingLines)
{
    // Both sides must play one game: the designed one, whatever each chose for its own.
    const PlayOptions ownOptions = playOptions;
    playOptions = PlayOptions{};
    const ConsoleDevice local = consoleDevice();
    openSession(serverTransport(), local);
    showWaitingScreen(waitingLines);
    if (!waitForOtherPlayer()) {
        closeSession();
        return keyboardLost() ? EXIT_KEYBOARD_LOST : EXIT_SUCCESS;
    }
    int status = EXIT_SUCCESS;
    if (sessionState() == SESSION_PLAYING) {
        replaceConsoleDevice(sessionDevice());
        status = runGameSeeded(sessionSeed());
    }
    if (sessionState() == SESSION_ENDED) {
        replaceConsoleDevice(local);
        playOptions = ownOptions;
        showSessionEnd(sessionEndReason());
        status = keyboardLost() ? EXIT_KEYBOARD_LOST : runGame();
    }
    closeSession();
    return status;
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
    const int status = playSession({"Waiting for the other player to join.", "",
                                    "From a terminal:  crawlix --join " + where, page});
    const int finished = finish(status);
    stopServerThread();
    return finished;
}

int joinGame(const JoinTarget& target)
{
    std::string error;
    if (!connectToServer(target.host, target.port, target.room, error)) {
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    if (!startPlatformConsole()) {
        serverTransport().close();
        return EXIT_FAILURE;
    }
    const std::string where = target.host + ":" + std::to_string(target.port) +
                              (target.room.empty() ? "" : "/" + target.room);
    return finish(playSession({"Joined " + where + ".", "Waiting for the game to start."}));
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
    case ONLINE_OFF:
        break;
    }
    return EXIT_FAILURE;
}
