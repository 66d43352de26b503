// The session device. Its clock is the server's: a tick is known once an ADVANCE made it
// final, and the game's time never runs past the last known tick, so a key stamped with a tick
// always reaches both games before either has passed it. Reading keys and sleeping answer from
// the stream exactly as the headless device answers from its script (a key at the deadline
// counts, a read takes every key of a tick), which is what makes both sides play one game.
//
// [SECTION] Session record
// [SECTION] The stream
// [SECTION] Waiting for the stream, and the local keys meanwhile
// [SECTION] The device
// [SECTION] Before the game, and the end
#include "net/session.h"

#include "console/console.h"
#include "engine/game_loop.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Session record
//-----------------------------------------------------------------------------

namespace
{

// Local keys are looked at this often while the device waits on the network.
constexpr int LOCAL_POLL_MS = 5;
// A wait for the server longer than this is shown on the screen.
constexpr int STALL_NOTICE_MS = 1000;
constexpr int LOCAL_KEYS_AT_ONCE = 16;
constexpr std::int64_t NO_DEADLINE = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MS_PER_CHECKPOINT = static_cast<std::int64_t>(CHECKSUM_TICKS) * TICK_MS;
constexpr const char* STALL_TEXT = " Waiting for the other side... ";

struct StampedKey {
    std::int64_t tick;
    PcKey key;
};

struct SessionRecord {
    SessionTransport transport;
    ConsoleDevice local;
    SessionState state;
    EndReason endReason;           // why it ended, once SESSION_ENDED
    int player;                    // from START
    int delay;                     // from START
    std::uint32_t seed;            // from START
    std::int64_t finalTick;        // the last tick whose keys are all known; -1 before any
    std::deque<StampedKey> keys;   // keys not yet handed to the game, oldest first
    std::int64_t nowMs;            // the game's clock: the server's ticks, in ms
    std::int64_t nextCheckpointMs; // the game time of the next checksum
    std::uint32_t checksum;        // of the screen as last presented
    Screen shown;                  // the screen as last presented (the console's cells)
    bool stallShown;               // the stall notice is over the screen
    std::int64_t localOffsetMs;    // after leaving: the game's clock minus the local device's
    std::deque<PcKey> leftKeys;    // after leaving: keys to hand over before the local ones
};

SessionRecord session;

void endSession(EndReason reason)
{
    if (session.state == SESSION_ENDED || session.state == SESSION_LEFT) {
        return;
    }
    session.state = SESSION_ENDED;
    session.endReason = reason;
    session.transport.close();
}

void sendRecord(const Record& record)
{
    std::string message;
    encodeRecord(record, message);
    session.transport.send(message);
}

//-----------------------------------------------------------------------------
// [SECTION] The stream
//-----------------------------------------------------------------------------

void startPlaying(const Record& start)
{
    if (start.version != PROTOCOL_VERSION) {
        endSession(END_VERSION_MISMATCH);
        return;
    }
    session.state = SESSION_PLAYING;
    session.player = start.player;
    session.delay = start.delay;
    session.seed = start.seed;
}

// One record from the server; false when it is not one the server sends at this point.
bool takeRecord(const Record& record)
{
    const bool playing = session.state == SESSION_PLAYING;
    switch (record.type) {
    case RECORD_WAITING:
        if (session.state == SESSION_CONNECTING) {
            session.state = SESSION_WAITING;
        }
        return !playing;
    case RECORD_PING:
        sendRecord(Record{.type = RECORD_PONG, .sequence = record.sequence});
        return !playing;
    case RECORD_START:
        if (!playing) {
            startPlaying(record);
        }
        return !playing;
    case RECORD_ADVANCE:
        session.finalTick += record.ticks;
        return playing;
    case RECORD_KEY:
        session.keys.push_back(StampedKey{session.finalTick + 1, record.key});
        return playing;
    case RECORD_END:
        endSession(record.reason);
        return true;
    default:
        return false;
    }
}

void takeMessage(const std::string& message)
{
    if (!validMessage(message)) {
        endSession(END_BAD_MESSAGE);
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    Record record{};
    for (std::size_t at = 0; at < message.size() && session.state != SESSION_ENDED;) {
        at += decodeRecord(bytes + at, message.size() - at, record);
        if (!takeRecord(record)) {
            endSession(END_BAD_MESSAGE);
        }
    }
}

// Takes the next message the server sent, if one comes within timeoutMs. One at a time: the
// stream is read only as far as the game needs it.
void receive(int timeoutMs)
{
    std::string message;
    const int got = session.transport.receive(message, timeoutMs);
    if (got == TRANSPORT_CLOSED) {
        endSession(END_SERVER_GONE);
    } else if (got == 1) {
        takeMessage(message);
    }
}

// Everything up to the end of the last final tick is known.
std::int64_t knownUntilMs()
{
    return (session.finalTick + 1) * TICK_MS - 1;
}

std::int64_t tickMs(std::int64_t tick)
{
    return tick * TICK_MS;
}

// The next key the game may have: one in a final tick.
bool keyReady()
{
    return !session.keys.empty() && session.keys.front().tick <= session.finalTick;
}

//-----------------------------------------------------------------------------
// [SECTION] Waiting for the stream, and the local keys meanwhile
//-----------------------------------------------------------------------------

// X is this player's own: it leaves the session, and the game, now local, gets it as always.
void leave(const PcKey& key)
{
    sendRecord(Record{.type = RECORD_LEAVE});
    session.transport.close();
    session.state = SESSION_LEFT;
    session.localOffsetMs = session.nowMs - session.local.nowMs();
    session.leftKeys.push_back(key);
}

void sendLocalKeys()
{
    PcKey typed[LOCAL_KEYS_AT_ONCE];
    const int count = session.local.readKeys(typed, LOCAL_KEYS_AT_ONCE, 0);
    if (count == READ_CLOSED) {
        leave(PcKey{false, 'x'}); // the program is ending: the other side is told it left
        return;
    }
    for (int at = 0; at < count && session.state == SESSION_PLAYING; ++at) {
        if (!typed[at].extended && (typed[at].value == 'x' || typed[at].value == 'X')) {
            leave(typed[at]);
        } else {
            sendRecord(Record{.type = RECORD_KEY, .key = typed[at]});
        }
    }
}

// A copy of the screen with the notice on its last row of the game's 80x25.
void showStall()
{
    std::vector<Cell> cells(session.shown.cells,
                            session.shown.cells + session.shown.columns * session.shown.rows);
    const int row = std::min(session.shown.rows, MIN_ROWS) - 1;
    const std::size_t length = std::strlen(STALL_TEXT);
    for (std::size_t at = 0; at < length && static_cast<int>(at) < session.shown.columns; ++at) {
        cells[static_cast<std::size_t>(row * session.shown.columns) + at] =
            Cell{static_cast<unsigned char>(STALL_TEXT[at]), COLOR_BLACK, COLOR_LIGHT_GREY};
    }
    Screen notice = session.shown;
    notice.cells = cells.data();
    notice.dirtyFirst = 0;
    notice.dirtyLast = static_cast<int>(cells.size()) - 1;
    session.local.present(notice);
    session.stallShown = true;
}

void hideStall()
{
    Screen screen = session.shown;
    screen.dirtyFirst = 0;
    screen.dirtyLast = screen.columns * screen.rows - 1;
    session.local.present(screen);
    session.stallShown = false;
}

// Waits until `done` says the stream has gone far enough or the session is over, sending this
// player's keys meanwhile. True when the session still plays.
template <typename Done> bool waitForStream(Done done)
{
    const std::int64_t startedMs = session.local.nowMs();
    while (session.state == SESSION_PLAYING && !done()) {
        sendLocalKeys();
        if (session.state != SESSION_PLAYING) {
            break;
        }
        receive(LOCAL_POLL_MS);
        if (!session.stallShown && session.shown.cells != nullptr &&
            session.local.nowMs() - startedMs > STALL_NOTICE_MS) {
            showStall();
        }
    }
    if (session.stallShown) {
        hideStall();
    }
    return session.state == SESSION_PLAYING;
}

// The game's clock moves on; each checkpoint it passes sends the screen's checksum.
void advanceClock(std::int64_t toMs)
{
    session.nowMs = std::max(session.nowMs, toMs);
    while (session.nextCheckpointMs <= session.nowMs) {
        sendRecord(Record{.type = RECORD_CHECKSUM, .checksum = session.checksum});
        session.nextCheckpointMs += MS_PER_CHECKPOINT;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] The device
//-----------------------------------------------------------------------------

void sessionPresent(const Screen& screen)
{
    session.shown = screen;
    session.checksum = screenChecksum(screen);
    session.local.present(screen);
}

void sessionCleared()
{
    session.local.cleared();
}

void sessionScrolling(const Screen& screen)
{
    session.local.scrolling(screen);
}

void sessionBell()
{
    session.local.bell();
}

void sessionForget(const Screen& screen)
{
    session.local.forget(screen);
}

void sessionClose(const Screen& screen, bool sendModel)
{
    closeSession();
    session.local.close(screen, sendModel);
}

int readLeftKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (session.leftKeys.empty()) {
        return session.local.readKeys(keys, capacity, timeoutMs);
    }
    int count = 0;
    for (; count < capacity && !session.leftKeys.empty(); ++count) {
        keys[count] = session.leftKeys.front();
        session.leftKeys.pop_front();
    }
    return capacity == 0 ? 1 : count;
}

// Every key of the tick the first ready key belongs to (or only "there is one" when the
// capacity is 0), the clock moved on to that tick.
int handOverKeys(PcKey* keys, int capacity)
{
    const std::int64_t tick = session.keys.front().tick;
    advanceClock(tickMs(tick));
    if (capacity == 0) {
        return 1;
    }
    int count = 0;
    while (count < capacity && keyReady() && session.keys.front().tick == tick) {
        keys[count++] = session.keys.front().key;
        session.keys.pop_front();
    }
    return count;
}

int sessionReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (session.state == SESSION_LEFT) {
        return readLeftKeys(keys, capacity, timeoutMs);
    }
    const std::int64_t deadline =
        timeoutMs == READ_WAIT_FOREVER ? NO_DEADLINE : session.nowMs + timeoutMs;
    const bool playing = waitForStream([deadline] {
        return (keyReady() && tickMs(session.keys.front().tick) <= deadline) ||
               knownUntilMs() >= deadline;
    });
    if (!playing) {
        return session.state == SESSION_LEFT ? readLeftKeys(keys, capacity, 0) : READ_CLOSED;
    }
    if (keyReady() && tickMs(session.keys.front().tick) <= deadline) {
        return handOverKeys(keys, capacity);
    }
    advanceClock(deadline);
    return 0;
}

void sessionSleep(int milliseconds)
{
    if (session.state == SESSION_LEFT) {
        session.local.sleep(milliseconds);
        return;
    }
    const std::int64_t until = session.nowMs + milliseconds;
    if (waitForStream([until] { return knownUntilMs() >= until; })) {
        advanceClock(until);
    } else if (session.state == SESSION_LEFT) {
        session.local.sleep(static_cast<int>(until - session.nowMs));
    }
}

std::int64_t sessionNowMs()
{
    if (session.state == SESSION_LEFT) {
        return session.local.nowMs() + session.localOffsetMs;
    }
    return session.nowMs;
}

bool sessionTakeRepaint(int* columns, int* rows)
{
    return session.local.takeRepaint(columns, rows);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Before the game, and the end
//-----------------------------------------------------------------------------

void openSession(const SessionTransport& transport, const ConsoleDevice& local)
{
    session = SessionRecord{};
    session.transport = transport;
    session.local = local;
    session.state = SESSION_CONNECTING;
    session.finalTick = -1;
    session.nextCheckpointMs = MS_PER_CHECKPOINT;
    sendRecord(Record{.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
}

SessionState waitForGame(int timeoutMs)
{
    if (session.state == SESSION_CONNECTING || session.state == SESSION_WAITING) {
        receive(timeoutMs);
    }
    return session.state;
}

SessionState sessionState()
{
    return session.state;
}

EndReason sessionEndReason()
{
    return session.endReason;
}

std::uint32_t sessionSeed()
{
    return session.seed;
}

int sessionPlayer()
{
    return session.player;
}

int sessionDelay()
{
    return session.delay;
}

ConsoleDevice sessionDevice()
{
    return ConsoleDevice{sessionPresent, sessionCleared,    sessionScrolling, sessionBell,
                         sessionForget,  sessionClose,      sessionReadKeys,  sessionSleep,
                         sessionNowMs,   sessionTakeRepaint};
}

void closeSession()
{
    if (session.state == SESSION_ENDED || session.state == SESSION_LEFT) {
        return;
    }
    sendRecord(Record{.type = RECORD_LEAVE});
    session.transport.close();
    session.state = SESSION_ENDED;
    session.endReason = END_OTHER_LEFT;
}
