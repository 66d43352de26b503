// Finding games on the local network: the datagrams `crawlix --join` without an address
// broadcasts on UDP port DEFAULT_PORT and those `--host` and `--serve` answer with, the budget
// that bounds how often a program answers, and the list of games found. Pure: the sockets are
// in net/native/discovery.cpp. doc/online.md tells the layout of both datagrams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A query is exactly this long; an answer is never longer, so answering sends no more bytes
// than it was sent.
constexpr int DISCOVERY_QUERY_BYTES = 64;
constexpr std::uint8_t DISCOVERY_VERSION = 1;
// How long the asker listens for answers, and how often in that time it asks (a lost
// datagram is asked again).
constexpr int DISCOVERY_WAIT_MS = 1000;
constexpr int DISCOVERY_QUERIES = 2;
// Games kept from the answers: one number key each on the screen that chooses.
constexpr int DISCOVERY_MAX_FOUND = 9;
// Datagrams the asker reads at most while it listens, whatever they hold.
constexpr int DISCOVERY_MAX_DATAGRAMS = 256;
// Answers a program sends a second at most, in bursts of as many.
constexpr int DISCOVERY_ANSWERS_PER_SECOND = 20;

// What a program says of itself in its answer.
struct GameAnnounced {
    std::uint64_t instance; // random for each run: one program answering on two addresses is one
    bool hosting;           // --host (a game waiting for its one guest), not --serve
    int port;               // where it listens for players
    std::string room;       // the room to join there ("": the host's own, or none named)
};

// A game an answer told of, and the address the answer came from.
struct FoundGame {
    std::string address;
    GameAnnounced game;
};

// Answers a program sends, refilled with time.
struct AnswerBudget {
    std::int64_t units = 0; // a thousand to an answer
    std::int64_t lastMs = 0;
    bool started = false;
};

std::string discoveryQuery(std::uint64_t nonce);
// False for anything but a query of this version, exactly as discoveryQuery makes it.
bool readDiscoveryQuery(std::string_view datagram, std::uint64_t& nonce);
std::string discoveryAnswer(std::uint64_t nonce, const GameAnnounced& game);
// False for anything but an answer to the query with `nonce`, whole and well made.
bool readDiscoveryAnswer(std::string_view datagram, std::uint64_t nonce, GameAnnounced& game);
// The answer to send for `datagram`, a query or not; empty when none is to be sent.
std::string answerTo(std::string_view datagram, const GameAnnounced& self);
// Takes an answer from the budget at `nowMs` (any steady clock); false when it is spent.
bool spendAnswer(AnswerBudget& budget, std::int64_t nowMs);
// Adds `found` in address and port order, unless its program is already there or the list
// is full; false when it was not added.
bool keepFoundGame(std::vector<FoundGame>& games, const FoundGame& found);
// "10.0.0.5:7331  a game waiting for a player": how the choosing screen names a game.
std::string foundGameText(const FoundGame& found);
