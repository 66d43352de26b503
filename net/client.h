// A player's connection to the server: a WebSocket (through TLS for a wss:// address) on a
// thread of its own, handed to the session device as its transport.
#pragma once

#include "net/addresses.h"
#include "net/session.h"

#include <string>

// The whole of joining, from looking the host up to the WebSocket's answer, takes at most this.
constexpr int JOIN_LIMIT_MS = 10000;

// Connects to the target and asks for its room; false, with the reason (one line, naming the
// certificate when that is what failed), when that fails or takes longer than limitMs.
bool connectToServer(const JoinTarget& target, std::string& error, int limitMs = JOIN_LIMIT_MS);
// The same for a plain ws:// server.
bool connectToServer(const std::string& host, int port, const std::string& room,
                     std::string& error);
// The connection as the session's transport.
SessionTransport serverTransport();
