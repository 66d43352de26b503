// A player's side of an online session: one more console device, which wraps the local one.
// Keys and time come from the server's stream of final ticks, so the game plays exactly as on
// one keyboard shared by both players. This side runs its own clock meanwhile: it closes its
// ticks at the designed pace, stamping its player's keys with the tick they were typed in, and
// shows the game up to its own clock, its player's keys included and the other player's
// predicted, running the play loop again whenever final keys differ from the prediction. X
// leaves: the game then goes on with the local device alone, where X does what it always does.
#pragma once

#include "console/console_device.h"
#include "net/protocol.h"

#include <cstdint>
#include <string>

// Receiving returns this when the connection is gone.
constexpr int TRANSPORT_CLOSED = -1;

// How messages travel: a WebSocket, or a queue in tests.
struct SessionTransport {
    void (*send)(const std::string& message);
    // The next message within timeoutMs: 1 and the message, 0 when none came in time, or
    // TRANSPORT_CLOSED.
    int (*receive)(std::string& message, int timeoutMs);
    void (*close)();
    // After the connection was lost: connects again (false when that failed); null where the
    // transport cannot.
    bool (*reconnect)();
};

enum SessionState {
    SESSION_CONNECTING, // HELLO sent, nothing heard yet
    SESSION_WAITING,    // in the room, the other player not yet there or still connecting
    SESSION_PLAYING,    // the stream drives the game
    SESSION_LEFT,       // this player left (X): the local device alone drives the game
    SESSION_ENDED       // the server or the other side ended it: see sessionEndReason
};

// Says hello over the transport; the local device serves the screen and this player's keys.
void openSession(const SessionTransport& transport, const ConsoleDevice& local);
// Before the game: handles what comes within timeoutMs (answering the server's pings), and
// returns the state. Keys typed meanwhile stay in the local device.
// The same for a watcher: its session plays the game's stream from the start (undrawn until
// it reaches the present) and then follows it; its keys never reach the game (X stops
// watching, R paints the screen again).
void openWatchSession(const SessionTransport& transport, const ConsoleDevice& local);
// True once the watcher stopped watching of its own accord (X).
bool sessionWatcherLeft();
SessionState waitForGame(int timeoutMs);
SessionState sessionState();
EndReason sessionEndReason();
std::uint32_t sessionSeed();
int sessionPlayer(); // PLAYER_HOST or PLAYER_GUEST, once the game started
// True when this player left with X at a prompt: the game played on the session then ends (its
// reads say the keyboard is gone) and shows nothing more; the player goes back to its own game.
bool sessionLeftAtPrompt();
// Once the game has started: the device that plays it, for the console to take.
ConsoleDevice sessionDevice();
// Ends the session from this side (the program is ending), telling the server.
void closeSession();
