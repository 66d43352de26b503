// Discovery's sockets on Boost.Asio. The answering socket shares the port with every other
// program answering on this machine (SO_REUSEADDR: each gets its copy of a broadcast), reads
// at most a query's length and answers only a well-made query, within the answer budget, with
// no more bytes than the query had. The asker sends the query to the limited broadcast, to
// each interface's broadcast and to this machine, twice, and keeps the first answer of each
// program.
#include "net/native/discovery.h"

#include "console/console.h"
#include "engine/game_loop.h"
#include "net/found_games.h"
#include "net/online.h"
#include "net/server.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#ifndef _WIN32
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace asio = boost::asio;
using udp = asio::ip::udp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace
{

// One byte more than a query: a longer datagram reads as too long, not as a query cut short.
constexpr std::size_t RECEIVE_BYTES = DISCOVERY_QUERY_BYTES + 1;
// Answers are small, but a stranger's datagram may be anything up to this.
constexpr std::size_t ANSWER_RECEIVE_BYTES = 512;
constexpr int WORD_BITS = 32;

struct Answering {
    std::unique_ptr<udp::socket> socket;
    GameAnnounced self;
    bool (*open)() = nullptr;
    AnswerBudget budget;
    std::array<char, RECEIVE_BYTES> buffer{};
    udp::endpoint sender;
};

Answering answering;

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// Errors that concern one datagram, not the socket: one longer than the buffer (Windows says
// so; Linux cuts it), and an earlier answer's port found closed (Windows reports that too).
bool passingError(const error_code& error)
{
    return error == asio::error::message_size || error == asio::error::connection_refused ||
           error == asio::error::connection_reset;
}

void answerNext()
{
    answering.socket->async_receive_from(
        asio::buffer(answering.buffer), answering.sender,
        [](const error_code& error, std::size_t length) {
            if (answering.socket == nullptr || (error && !passingError(error))) {
                return; // closed, or broken: the program plays on unannounced
            }
            const std::string answer =
                error ? "" : answerTo({answering.buffer.data(), length}, answering.self);
            if (!answer.empty() && answering.sender.port() != 0 && answering.open() &&
                spendAnswer(answering.budget, steadyMs())) {
                error_code ignored; // a full send buffer drops the answer, as the network may
                answering.socket->send_to(asio::buffer(answer), answering.sender, 0, ignored);
            }
            answerNext();
        });
}

// Where the query goes: the limited broadcast, each interface's own broadcast (the limited one
// leaves by one interface only, or none without a default route) and this machine.
std::vector<asio::ip::address_v4> queryTargets()
{
    std::vector<asio::ip::address_v4> targets{asio::ip::address_v4::broadcast(),
                                              asio::ip::address_v4::loopback()};
#ifndef _WIN32
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        return targets;
    }
    for (const ifaddrs* at = interfaces; at != nullptr; at = at->ifa_next) {
        const bool broadcasts = (at->ifa_flags & IFF_UP) != 0 &&
                                (at->ifa_flags & IFF_BROADCAST) != 0 && at->ifa_addr != nullptr &&
                                at->ifa_addr->sa_family == AF_INET && at->ifa_broadaddr != nullptr;
        if (broadcasts) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(at->ifa_broadaddr);
            targets.emplace_back(ntohl(address->sin_addr.s_addr));
        }
    }
    ::freeifaddrs(interfaces);
#endif
    return targets;
}

struct Asking {
    udp::socket* socket;
    std::uint64_t nonce;
    std::array<char, ANSWER_RECEIVE_BYTES> buffer{};
    udp::endpoint sender;
    int datagrams = 0;
    std::vector<FoundGame>* found;
};

void readAnswers(Asking& asking)
{
    asking.socket->async_receive_from(
        asio::buffer(asking.buffer), asking.sender,
        [&asking](const error_code& error, std::size_t length) {
            if (error && !passingError(error)) {
                return;
            }
            GameAnnounced game;
            if (!error && readDiscoveryAnswer({asking.buffer.data(), length}, asking.nonce, game)) {
                keepFoundGame(*asking.found, {asking.sender.address().to_string(), game});
            }
            if (++asking.datagrams < DISCOVERY_MAX_DATAGRAMS) {
                readAnswers(asking);
            }
        });
}

bool sendQuery(udp::socket& socket, const std::string& query)
{
    bool sent = false;
    for (const asio::ip::address_v4& target : queryTargets()) {
        error_code error;
        socket.send_to(asio::buffer(query), udp::endpoint(target, DEFAULT_PORT), 0, error);
        sent = sent || !error;
    }
    return sent;
}

} // namespace

bool announcedAddress(const std::string& address)
{
    return address == "0.0.0.0" || address == "::";
}

std::uint64_t discoveryInstance()
{
    std::random_device entropy;
    return (static_cast<std::uint64_t>(entropy()) << WORD_BITS) | entropy();
}

bool startDiscoveryAnswers(asio::io_context& context, const GameAnnounced& self, bool (*open)(),
                           std::string& error)
{
    stopDiscoveryAnswers();
    auto socket = std::make_unique<udp::socket>(context);
    error_code failed;
    socket->open(udp::v4(), failed);
    if (!failed) {
        socket->set_option(asio::socket_base::reuse_address(true), failed);
    }
    if (!failed) {
        socket->bind(udp::endpoint(udp::v4(), DEFAULT_PORT), failed);
    }
    if (!failed) {
        socket->non_blocking(true, failed);
    }
    if (failed) {
        error =
            "cannot answer on UDP port " + std::to_string(DEFAULT_PORT) + ": " + failed.message();
        return false;
    }
    answering.socket = std::move(socket);
    answering.self = self;
    answering.open = open;
    answering.budget = AnswerBudget{};
    answerNext();
    return true;
}

void stopDiscoveryAnswers()
{
    if (answering.socket != nullptr) {
        error_code ignored;
        answering.socket->close(ignored);
        answering.socket.reset();
    }
}

bool findGames(std::vector<FoundGame>& found, std::string& error)
{
    asio::io_context context;
    udp::socket socket(context);
    error_code failed;
    socket.open(udp::v4(), failed);
    if (!failed) {
        socket.set_option(asio::socket_base::broadcast(true), failed);
    }
    if (!failed) {
        socket.bind(udp::endpoint(udp::v4(), 0), failed);
    }
    if (failed) {
        error = "cannot look for games on the local network: " + failed.message();
        return false;
    }
    Asking asking{&socket, discoveryInstance(), {}, {}, 0, &found};
    const std::string query = discoveryQuery(asking.nonce);
    if (!sendQuery(socket, query)) {
        error = "cannot look for games on the local network: no network to ask";
        return false;
    }
    readAnswers(asking);
    const auto start = Clock::now();
    const auto wait = std::chrono::milliseconds(DISCOVERY_WAIT_MS);
    for (int round = 1; round < DISCOVERY_QUERIES; ++round) {
        context.run_until(start + wait * round / DISCOVERY_QUERIES);
        sendQuery(socket, query);
    }
    context.run_until(start + wait);
    return true;
}

int joinFoundGame()
{
    std::vector<FoundGame> found;
    std::string error;
    if (!findGames(found, error)) {
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    if (found.empty()) {
        std::fprintf(stderr,
                     "crawlix: no game found on the local network (none answered on UDP port "
                     "%d within %d ms)\n",
                     DEFAULT_PORT, DISCOVERY_WAIT_MS);
        return EXIT_FAILURE;
    }
    std::size_t chosen = 0;
    if (found.size() > 1) {
        if (!startPlatformConsole()) {
            return EXIT_FAILURE;
        }
        const int answer = chooseFoundGame(found);
        const bool lost = keyboardLost();
        stopConsole();
        if (answer == NO_GAME_CHOSEN) {
            return lost ? EXIT_KEYBOARD_LOST : EXIT_SUCCESS;
        }
        chosen = static_cast<std::size_t>(answer);
    }
    const FoundGame& game = found[chosen];
    return joinGame(JoinTarget{game.address, game.game.port, game.game.room, false});
}
