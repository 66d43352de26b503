// A relay for tests of latency: a TCP forwarder on 127.0.0.1 that holds every byte for half a
// round trip in each direction, so a player behind it sees the server that much farther away.
// One connection at a time, on a thread of its own. It can cut the connection once, as a
// network that drops does, and refuse the player's tries to come back for a while; then it takes
// the next connection. Plain POSIX sockets and poll, bounded: every wait and the count of
// connections have a limit.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace delaying_relay
{

constexpr int POLL_MS = 5;
constexpr int ACCEPT_WAIT_MS = 20000;
constexpr std::size_t READ_BYTES = 4096;
constexpr int MAX_CONNECTIONS = 16; // the first, and the tries to come back after a cut

struct HeldBytes {
    std::int64_t dueMs;
    std::string bytes;
};

// One direction: what came from `from` and goes to `to` once due.
struct Direction {
    int from;
    int to;
    bool closed; // `from` is done: nothing more comes
    std::deque<HeldBytes> held;
};

struct Relay {
    int listener = -1;
    int serverPort = 0;
    int halfRoundTripMs = 0;
    std::int64_t cutAtMs = -1;       // when the connection is cut, or never
    std::int64_t refuseUntilMs = -1; // connections before then are closed at once
    int refuseForMs = 0;
    std::atomic<int> relayed = 0; // connections that reached the server
    std::atomic<bool> stopping = false;
    std::thread thread;
};
inline Relay relay;

inline std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

inline void noDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

inline int acceptOne()
{
    pollfd waiting = {relay.listener, POLLIN, 0};
    for (std::int64_t until = nowMs() + ACCEPT_WAIT_MS; !relay.stopping && nowMs() < until;) {
        if (::poll(&waiting, 1, POLL_MS) > 0) {
            return ::accept(relay.listener, nullptr, nullptr);
        }
    }
    return -1;
}

inline int connectToServer()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(relay.serverPort);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes what `from` has, to be sent half a round trip later.
inline void take(Direction& direction)
{
    char buffer[READ_BYTES];
    const ssize_t got = ::read(direction.from, buffer, sizeof buffer);
    if (got <= 0) {
        direction.closed = true;
        return;
    }
    direction.held.push_back(
        {nowMs() + relay.halfRoundTripMs, std::string(buffer, static_cast<std::size_t>(got))});
}

// Sends what is due; false when the other end is gone.
inline bool sendDue(Direction& direction)
{
    while (!direction.held.empty() && direction.held.front().dueMs <= nowMs()) {
        const std::string& bytes = direction.held.front().bytes;
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t wrote =
                ::send(direction.to, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (wrote <= 0) {
                return false;
            }
            at += static_cast<std::size_t>(wrote);
        }
        direction.held.pop_front();
    }
    return true;
}

inline int nextWaitMs(const Direction (&directions)[2])
{
    std::int64_t wait = POLL_MS;
    for (const Direction& direction : directions) {
        if (!direction.held.empty()) {
            wait =
                std::min(wait, std::max<std::int64_t>(0, direction.held.front().dueMs - nowMs()));
        }
    }
    return static_cast<int>(wait);
}

inline bool finished(const Direction& direction)
{
    return direction.closed && direction.held.empty();
}

// True when the cut is due: the connection ends, and tries to come back are refused a while.
inline bool cutNow()
{
    if (relay.cutAtMs < 0 || nowMs() < relay.cutAtMs) {
        return false;
    }
    relay.cutAtMs = -1;
    relay.refuseUntilMs = nowMs() + relay.refuseForMs;
    return true;
}

inline void forward(int player, int server)
{
    Direction directions[2] = {{player, server, false, {}}, {server, player, false, {}}};
    while (!relay.stopping && !finished(directions[0]) && !finished(directions[1]) && !cutNow()) {
        pollfd waiting[2] = {{player, POLLIN, 0}, {server, POLLIN, 0}};
        for (int each = 0; each < 2; ++each) {
            waiting[each].fd = directions[each].closed ? -1 : directions[each].from;
        }
        ::poll(waiting, 2, nextWaitMs(directions));
        for (int each = 0; each < 2; ++each) {
            if (waiting[each].revents != 0) {
                take(directions[each]);
            }
        }
        if (!sendDue(directions[0]) || !sendDue(directions[1])) {
            return;
        }
    }
}

inline void relayOne(int player)
{
    const int server = nowMs() < relay.refuseUntilMs ? -1 : connectToServer();
    if (server >= 0) {
        ++relay.relayed;
        noDelay(player);
        noDelay(server);
        forward(player, server);
        ::close(server);
    }
    ::close(player);
}

inline void run()
{
    for (int connection = 0; connection < MAX_CONNECTIONS && !relay.stopping; ++connection) {
        const int player = acceptOne();
        if (player < 0) {
            return;
        }
        relayOne(player);
    }
}

// Listens on a port the system chooses and forwards the player's connection to the server's port,
// cutting it `cutAfterMs` from now (if not negative) and refusing it `cutForMs` after; the relay's
// port, or 0 when it cannot listen.
inline int startRelay(int serverPort, int roundTripMs, int cutAfterMs = -1, int cutForMs = 0)
{
    relay.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (relay.listener < 0 ||
        ::bind(relay.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(relay.listener, MAX_CONNECTIONS) != 0 ||
        ::getsockname(relay.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    relay.serverPort = serverPort;
    relay.halfRoundTripMs = roundTripMs / 2;
    relay.cutAtMs = cutAfterMs < 0 ? -1 : nowMs() + cutAfterMs;
    relay.refuseUntilMs = -1;
    relay.refuseForMs = cutForMs;
    relay.relayed = 0;
    relay.stopping = false;
    relay.thread = std::thread(run);
    return ntohs(address.sin_port);
}

inline void stopRelay()
{
    relay.stopping = true;
    if (relay.thread.joinable()) {
        relay.thread.join();
    }
    if (relay.listener >= 0) {
        ::close(relay.listener);
        relay.listener = -1;
    }
}

} // namespace delaying_relay
