// Two games in two processes and the server on 127.0.0.1, as a host and a guest play them:
// each types on its own (scripted) keyboard at real times, and both must show the same screen
// at every key wait; when the host leaves with X, the guest is told the other player left.
// Bounded: the game lasts about seven seconds, and every wait has a limit.
#include "net/client.h"
#include "net/server.h"
#include "net/session.h"

#include "console/console.h"
#include "devices/headless/console_model.h"
#include "engine/game_loop.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int UP = 72;
constexpr int DOWN = 80;
constexpr int CHILD_SECONDS = 30;
constexpr int RESULT_WAIT_MS = 30000;
constexpr int IDLE_READ_MS = 5;
constexpr char SEPARATOR = '\x1e';

struct TimedKey {
    int atMs; // after the game started
    PcKey key;
};

// The guest answers the menu and pauses; the host starts play, goes on after the pause,
// ends the game and leaves at the game-over prompt.
const std::vector<TimedKey> HOST_KEYS = {{900, {false, ' '}},
                                         {3300, {true, DOWN}},
                                         {4900, {false, ' '}},
                                         {5500, {false, 'e'}},
                                         {6300, {false, 'x'}}};
const std::vector<TimedKey> GUEST_KEYS = {
    {300, {false, '1'}}, {3400, {true, UP}}, {4300, {false, 'p'}}};

struct Player {
    std::vector<TimedKey> keys;
    std::size_t next;
    Clock::time_point started;
    ConsoleDevice played;
    std::vector<std::string> screens;
};
Player player;

int scriptedKeys(PcKey* keys, int capacity, int timeoutMs)
{
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - player.started);
    if (player.next < player.keys.size() && player.keys[player.next].atMs <= elapsed.count()) {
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

int recordingReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER && sessionState() == SESSION_PLAYING) {
        player.screens.push_back(screenText());
    }
    return player.played.readKeys(keys, capacity, timeoutMs);
}

// Plays one side; the screens at its key waits, then how its session ended, in one text.
std::string playSide(int port, const std::vector<TimedKey>& keys)
{
    startHeadlessGame();
    player = Player{keys, 0, Clock::now(), {}, {}};
    ConsoleDevice local = consoleDevice();
    local.readKeys = scriptedKeys;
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
    replaceConsoleDevice(recording);
    runGameSeeded(sessionSeed());
    std::string result;
    for (const std::string& screen : player.screens) {
        result += screen + SEPARATOR;
    }
    result += std::to_string(sessionState()) + ":" + std::to_string(sessionEndReason());
    closeSession();
    return result;
}

std::string readAll(int fd)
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

void writeAll(int fd, const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + at, text.size() - at);
        if (wrote <= 0) {
            return;
        }
        at += static_cast<std::size_t>(wrote);
    }
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(SEPARATOR, start)) != std::string::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The guest is forked before any thread starts; it learns the port from the host.
TEST(OnlineGame, HostAndGuestOverLoopbackSeeTheSameScreensUntilTheHostLeaves)
{
    int portPipe[2];
    int resultPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    ASSERT_EQ(::pipe(resultPipe), 0);
    const pid_t guest = ::fork();
    ASSERT_GE(guest, 0);
    if (guest == 0) {
        ::alarm(CHILD_SECONDS);
        int port = 0;
        if (::read(portPipe[0], &port, sizeof port) == sizeof port) {
            writeAll(resultPipe[1], playSide(port, GUEST_KEYS));
        }
        ::_exit(0);
    }
    ::close(resultPipe[1]);
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.logRooms = false;
    std::string error;
    ASSERT_TRUE(startServerThread(options, error)) << error;
    // The host's game joins first, so it is player 1.
    int port = serverThreadPort();
    std::string hostResult;
    std::thread tellGuest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        [[maybe_unused]] ssize_t wrote = ::write(portPipe[1], &port, sizeof port);
    });
    hostResult = playSide(port, HOST_KEYS);
    tellGuest.join();
    const std::string guestResult = readAll(resultPipe[0]);
    ::kill(guest, SIGKILL);
    ::waitpid(guest, nullptr, 0);
    stopServerThread();

    const std::vector<std::string> host = split(hostResult);
    const std::vector<std::string> guestParts = split(guestResult);
    ASSERT_GE(host.size(), 5u) << hostResult;
    ASSERT_EQ(host.size(), guestParts.size()) << guestResult;
    for (std::size_t at = 0; at + 1 < host.size(); ++at) {
        EXPECT_EQ(host[at], guestParts[at]) << "key wait " << at;
    }
    EXPECT_NE(host[2].find("Crawlix paused"), std::string::npos) << host[2];
    EXPECT_NE(host[3].find("Game Over"), std::string::npos) << host[3];
    EXPECT_EQ(host.back(), std::to_string(SESSION_LEFT) + ":" + std::to_string(0));
    EXPECT_EQ(guestParts.back(),
              std::to_string(SESSION_ENDED) + ":" + std::to_string(END_OTHER_LEFT));
}

} // namespace
