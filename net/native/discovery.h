// Games on the local network through native sockets: `--host` and `--serve` answer the query
// datagram on UDP port DEFAULT_PORT, and `crawlix --join` without an address broadcasts it,
// listens for the answers a bounded time and joins the game found, or lets the player choose.
#pragma once

#include "net/discovery.h"

#include <boost/asio/io_context.hpp>

#include <string>
#include <vector>

// Answers queries on `context`'s thread for as long as `open()` says the program takes a
// player, until stopDiscoveryAnswers; false, with the reason, when the port cannot be had.
bool startDiscoveryAnswers(boost::asio::io_context& context, const GameAnnounced& self,
                           bool (*open)(), std::string& error);
// Closes the answering socket; call before its io_context goes. Safe when none was started.
void stopDiscoveryAnswers();
// True for a listening address on every interface, the only one the network is told about.
bool announcedAddress(const std::string& address);
// A fresh random instance for a program's answers.
std::uint64_t discoveryInstance();

// Asks the local network for DISCOVERY_WAIT_MS; the games that answered, in address order.
// False, with the reason, when no query could be sent.
bool findGames(std::vector<FoundGame>& found, std::string& error);
// `crawlix --join` without an address: finds, chooses and joins; the program's exit status.
int joinFoundGame();
