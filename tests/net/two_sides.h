// A game between a host and a guest in two processes with the server on 127.0.0.1, as two
// players would play it: each types on its own scripted keyboard at real times, and each side's
// screens at its key waits come back to the test, with how its session ended and how often its
// screen took a step. The guest is forked before any thread starts and learns its port from the
// host; a test may put something of its own (a relay) between the guest and the server.
// Bounded: every wait has a limit, and the guest dies on an alarm if it hangs.
#pragma once

#include "net/client.h"
#include "net/server.h"
#include "net/session.h"

#include "console/console.h"
#include "devices/headless/console_model.h"
#include "engine/game_loop.h"
#include "support/headless_game.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace two_sides
{

using Clock = std::chrono::steady_clock;

constexpr int ARROW_UP = 72;
constexpr int ARROW_DOWN = 80;
constexpr int CHILD_SECONDS = 30;
constexpr int RESULT_WAIT_MS = 30000;
constexpr int IDLE_READ_MS = 5;
constexpr int HOST_FIRST_MS = 200; // the host's game joins first, so it is player 1
constexpr char SEPARATOR = '\x1e';

struct TimedKey {
    int atMs; // after the game started
    PcKey key;
};

// While nobody types, every frame with something written in it is a step of the snakes.
struct StepWindow {
    int fromMs; // after the game started
    int toMs;
};

struct Player {
    std::vector<TimedKey> keys;
    std::size_t next;
    Clock::time_point started;
    ConsoleDevice played;
    StepWindow window;
    std::vector<std::string> screens;
    std::vector<std::int64_t> stepsMs; // when each frame in the window was shown
};
inline Player player;

struct SideResult {
    std::vector<std::string> screens; // at each key wait in play
    std::string ending;               // "state:reason" of the session at the end
    int meanStepMs;                   // 0 when fewer than two steps were seen in the window
};

inline std::int64_t elapsedMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - player.started)
        .count();
}

inline int scriptedKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (player.next < player.keys.size() && player.keys[player.next].atMs <= elapsedMs()) {
        if (capacity > 0) {
            keys[0] = player.keys[player.next++].key;
        }
        return 1;
    }
    if (player.next == player.keys.size() && sessionState() != SESSION_PLAYING) {
        return READ_CLOSED; // this player is done
    }
    if (timeoutMs != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_READ_MS));
    }
    return 0;
}

// Each side's own clock runs in real time, as a terminal's does.
inline std::int64_t realNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

inline void realSleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

inline int recordingReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER && sessionState() == SESSION_PLAYING) {
        player.screens.push_back(screenText());
    }
    return player.played.readKeys(keys, capacity, timeoutMs);
}

inline void timingPresent(const Screen& screen)
{
    const std::int64_t now = elapsedMs();
    if (screen.dirtyFirst <= screen.dirtyLast && now >= player.window.fromMs &&
        now < player.window.toMs) {
        player.stepsMs.push_back(now);
    }
    player.played.present(screen);
}

inline int meanStepMs(const std::vector<std::int64_t>& stepsMs)
{
    if (stepsMs.size() < 2) {
        return 0;
    }
    return static_cast<int>((stepsMs.back() - stepsMs.front()) /
                            static_cast<std::int64_t>(stepsMs.size() - 1));
}

inline std::string packSide(const SideResult& side)
{
    std::string text;
    for (const std::string& screen : side.screens) {
        text += screen + SEPARATOR;
    }
    return text + std::to_string(side.meanStepMs) + SEPARATOR + side.ending;
}

inline SideResult unpackSide(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(SEPARATOR, start)) != std::string::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    SideResult side{{}, text, 0};
    if (parts.size() < 2) {
        return side; // the side failed early: its text says why
    }
    side.ending = parts.back();
    side.meanStepMs = std::atoi(parts[parts.size() - 2].c_str());
    side.screens.assign(parts.begin(), parts.end() - 2);
    return side;
}

// Plays one side, packed into one text (packSide).
inline std::string playSide(int port, const std::vector<TimedKey>& keys, StepWindow window)
{
    startHeadlessGame();
    player = Player{keys, 0, Clock::now(), {}, window, {}, {}};
    ConsoleDevice local = consoleDevice();
    local.readKeys = scriptedKeys;
    local.nowMs = realNowMs;
    local.sleep = realSleep;
    std::string error;
    if (!connectToServer("127.0.0.1", port, "", error)) {
        return "cannot connect: " + error;
    }
    openSession(serverTransport(), local);
    while (waitForGame(IDLE_READ_MS) == SESSION_CONNECTING || sessionState() == SESSION_WAITING) {
    }
    if (sessionState() != SESSION_PLAYING) {
        return "did not start";
    }
    player.started = Clock::now();
    player.played = sessionDevice();
    ConsoleDevice recording = player.played;
    recording.readKeys = recordingReadKeys;
    recording.present = timingPresent;
    replaceConsoleDevice(recording);
    runGameSeeded(sessionSeed());
    const SideResult side{player.screens,
                          std::to_string(sessionState()) + ":" + std::to_string(sessionEndReason()),
                          meanStepMs(player.stepsMs)};
    closeSession();
    return packSide(side);
}

inline std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    pollfd waiting = {fd, POLLIN, 0};
    while (::poll(&waiting, 1, RESULT_WAIT_MS) > 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

inline void writeAll(int fd, const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + at, text.size() - at);
        if (wrote <= 0) {
            return;
        }
        at += static_cast<std::size_t>(wrote);
    }
}

struct Scripts {
    std::vector<TimedKey> host;
    std::vector<TimedKey> guest;
    StepWindow window;
};

struct PlayedGame {
    bool serverStarted;
    SideResult host;
    SideResult guest;
};

// Plays the scripts; `guestPort` gives the port the guest connects to, from the server's (the
// server's own when it is null), once the guest is forked.
inline PlayedGame playHostAndGuest(const Scripts& scripts, int (*guestPort)(int serverPort))
{
    int portPipe[2];
    int resultPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(resultPipe) != 0) {
        return PlayedGame{false, {}, {}};
    }
    const pid_t guest = ::fork();
    if (guest == 0) {
        ::alarm(CHILD_SECONDS);
        int port = 0;
        if (::read(portPipe[0], &port, sizeof port) == sizeof port) {
            writeAll(resultPipe[1], playSide(port, scripts.guest, scripts.window));
        }
        ::_exit(0);
    }
    ::close(resultPipe[1]);
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.logRooms = false;
    std::string error;
    PlayedGame game{guest > 0 && startServerThread(options, error), {}, {}};
    if (game.serverStarted) {
        const int serverPort = serverThreadPort();
        const int port = guestPort == nullptr ? serverPort : guestPort(serverPort);
        std::thread tellGuest([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(HOST_FIRST_MS));
            [[maybe_unused]] ssize_t wrote = ::write(portPipe[1], &port, sizeof port);
        });
        game.host = unpackSide(playSide(serverPort, scripts.host, scripts.window));
        tellGuest.join();
        game.guest = unpackSide(readAll(resultPipe[0]));
    }
    if (guest > 0) {
        ::kill(guest, SIGKILL);
        ::waitpid(guest, nullptr, 0);
    }
    if (game.serverStarted) {
        stopServerThread();
    }
    for (int fd : {portPipe[0], portPipe[1], resultPipe[0]}) {
        ::close(fd);
    }
    return game;
}

} // namespace two_sides
