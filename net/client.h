// A player's connection to the server: a WebSocket on a thread of its own, handed to the
// session device as its transport.
#pragma once

#include "net/session.h"

#include <string>

// Connects to HOST:PORT and asks for ROOM; false, with the reason, when that fails.
bool connectToServer(const std::string& host, int port, const std::string& room,
                     std::string& error);
// The connection as the session's transport.
SessionTransport serverTransport();
