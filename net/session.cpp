// The session device. The game's clock is the stream's: a tick is known once an ADVANCE made it
// final, and the game never runs past the last final tick, so both sides play one game. Reading
// keys and sleeping answer from the stream exactly as the headless device answers from its
// script (a key at the deadline counts, a read takes every key of a tick).
//
// This side's own clock runs beside it at the designed pace and may run a window of ticks ahead
// of the final ones. While the game waits in play, the screen shows it at this side's clock: the
// play loop runs again from the state saved when it began waiting, with the final keys, this
// player's keys of the ticks not yet final and none of the other's. Screens, deaths and
// commands happen only on final ticks: a prediction stops before them.
//
// [SECTION] Session record
// [SECTION] Sending: this side's ticks and keys
// [SECTION] The stream
// [SECTION] The prediction
// [SECTION] Notices
// [SECTION] Waiting for the stream
// [SECTION] The device
// [SECTION] Before the game, and the end
#include "net/session.h"

#include "console/console.h"
#include "console/console_record.h"
#include "console/decimal.h"
#include "engine/game_loop.h"
#include "net/room.h"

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

// Ticks closed without a key go out in pairs: half the messages, for a twentieth of a second
// later before the other side's game has them (its screen runs ahead of them anyway).
constexpr int QUIET_TICKS_PER_MESSAGE = 2;
// Local keys and the network are looked at this often while the device waits.
constexpr int LOCAL_POLL_MS = 5;
// This side's clock held for longer than this shows who is missing.
constexpr int STALL_NOTICE_MS = 500;
constexpr int LOCAL_KEYS_AT_ONCE = 16;
constexpr std::int64_t NO_DEADLINE = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MS_PER_CHECKPOINT = static_cast<std::int64_t>(CHECKSUM_TICKS) * TICK_MS;
constexpr int MS_PER_SECOND = 1000;
// A prediction runs at most this many passes of the loop (each at least one tick).
constexpr int PREDICTION_PASSES = 2 * ROOM_MAX_WINDOW + 2 * TICKS_PER_STEP;
// Keys of this side not yet final: a program that stops at its window never holds more.
constexpr std::size_t OWN_KEYS_LIMIT =
    static_cast<std::size_t>(ROOM_LEAD_LIMIT) * ROOM_KEYS_PER_TICK;
// Final keys not yet read by the game: the server sends at most ROOM_KEYS_PER_TICK a side a
// tick, and a game at a prompt reads them as fast as they come.
constexpr std::size_t STREAM_KEYS_LIMIT = 4096;
// Coming back after a lost connection: the first try at once, then each wait twice the last.
constexpr int REJOIN_FIRST_WAIT_MS = 250;
constexpr int REJOIN_LONGEST_WAIT_MS = 4000;
constexpr int REJOIN_WINDOW_MS = ROOM_REJOIN_TICKS * TICK_MS;
constexpr std::size_t NOTICE_CAPACITY = 80;

struct SessionRecord {
    SessionTransport transport;
    ConsoleDevice local;
    SessionState state;
    EndReason endReason;           // why it ended, once SESSION_ENDED
    int player;                    // from START
    int window;                    // from START
    std::uint32_t seed;            // from START
    std::uint32_t token;           // from START
    std::int64_t finalTicks;       // ticks made final by the server
    std::deque<StampedKey> keys;   // final keys not yet handed to the game, oldest first
    std::int64_t nowMs;            // the game's clock: final ticks, in ms
    std::int64_t nextCheckpointMs; // the game time of the next checksum
    std::vector<Cell> confirmed;   // the game's screen as last presented
    Screen confirmedScreen;        // its size and cursor
    std::uint32_t checksum;        // of that screen

    std::int64_t closed;        // this side's ticks closed (its open tick is this one)
    std::int64_t nextCloseMs;   // local time at which the open tick closes
    std::string unsent;         // this side's records not yet sent
    int unsentTicks;            // ticks closed in them, written as the last record
    bool unsentUrgent;          // a key or a checksum among them: they go at once
    std::deque<StampedKey> own; // this player's keys of ticks not yet final, as shared
    std::int64_t heldSinceMs;   // local time this side's clock was first held, or -1
    bool tooSmall;              // the local window is too small: this side holds
    bool otherTooSmall;         // the other side's is: that side holds

    unsigned waitCount;             // the loop's wait the saved state belongs to
    bool inPlay;                    // the game waits for a tick in play: the prediction shows
    PlaySave waitStart;             // the game when that wait began
    ConsoleRecord waitStartConsole; // and the console
    std::int64_t waitStartMs;       // and the game's clock
    bool predictionStale;           // something the prediction depends on changed
    bool showingPrediction;         // the local device shows a prediction, not the game
    ConsoleRecord predicted;        // the console at the end of the last prediction
    std::vector<Cell> shown;        // what the local device was last shown

    bool otherAway;                // the other player's connection was lost
    std::int64_t otherAwayUntilMs; // local time its place is kept until
    bool reconnecting;             // this side's connection was lost: coming back
    bool rejoinSent;               // connected again, REJOIN sent: waiting for RESUME
    std::int64_t rejoinUntilMs;    // local time after which coming back is given up
    std::int64_t nextRejoinMs;     // local time of the next try
    int rejoinWaitMs;              // the wait before the try after
    bool noticeShown;              // a notice is over the screen
    char notice[NOTICE_CAPACITY];  // and its text

    std::int64_t localOffsetMs; // after leaving: the game's clock minus the local device's
    std::deque<PcKey> leftKeys; // after leaving: keys to hand over before the local ones
    bool waitingForKey;         // the game waits for any key, at a prompt (a pause, a screen)
    bool leftAtPrompt;          // X came then: the game plays no further

    bool watching;               // a watcher: it plays the stream and sends only its leaving
    std::int64_t watchFromTicks; // the ticks final when it came: played without being drawn
    bool caughtUp;               // the game reached them: it is drawn from now on
    bool watcherLeft;            // the watcher pressed X
};

SessionRecord session;

// A view of keys and known ticks that the game reads as its keyboard and clock: the stream's
// final ones, or a prediction's.
struct KeySource {
    std::deque<StampedKey>* keys;
    std::int64_t knownTicks;
    std::int64_t* nowMs;
};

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

// Records in as few messages as the size limit allows, each cut between two records.
void sendRecords(const std::string& records)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(records.data());
    std::size_t from = 0;
    std::size_t at = 0;
    Record record{};
    while (at < records.size()) {
        const std::size_t taken = decodeRecord(bytes + at, records.size() - at, record);
        if (at + taken - from > MAX_MESSAGE_BYTES) {
            session.transport.send(records.substr(from, at - from));
            from = at;
        }
        at += taken;
    }
    if (at > from) {
        session.transport.send(records.substr(from, at - from));
    }
}

std::int64_t tickMs(std::int64_t tick)
{
    return tick * TICK_MS;
}

//-----------------------------------------------------------------------------
// [SECTION] Sending: this side's ticks and keys
//-----------------------------------------------------------------------------

void present(const Screen& screen);

// X is this player's own: it leaves the session, and the game, now local, gets it as always in
// play. At a prompt (a pause, a screen) X would only be "any key", and the game would go on
// with nobody at the other snake: there the game ends instead (see sessionLeftAtPrompt).
// The local device goes back to showing the game itself.
void leave(const PcKey& key, bool atPrompt)
{
    sendRecord(Record{.type = RECORD_LEAVE});
    session.transport.close();
    session.state = SESSION_LEFT;
    session.localOffsetMs = session.nowMs - session.local.nowMs();
    session.leftAtPrompt = atPrompt;
    if (!atPrompt) {
        session.leftKeys.push_back(key);
    }
    session.inPlay = false;
    session.noticeShown = false;
    if (!session.confirmed.empty()) {
        present(session.confirmedScreen);
    }
}

bool leavingKey(const PcKey& key)
{
    return !key.extended && (key.value == 'x' || key.value == 'X');
}

// A key typed here belongs to this side's open tick. Keys the server would drop go nowhere.
void takeOwnKey(const PcKey& key)
{
    PcKey shared{};
    if (!sharedKey(key, session.player, &shared) || session.own.size() >= OWN_KEYS_LIMIT) {
        return;
    }
    encodeRecord(Record{.type = RECORD_KEY, .key = key}, session.unsent);
    session.unsentTicks = 0;
    session.unsentUrgent = true;
    session.own.push_back(StampedKey{session.closed, shared});
    session.predictionStale = true;
}

// A watcher's keys never reach the game: X stops watching, R paints the screen again.
void takeWatcherKey(const PcKey& key)
{
    if (leavingKey(key)) {
        sendRecord(Record{.type = RECORD_LEAVE});
        session.watcherLeft = true;
        endSession(END_GAME_OVER);
    } else if (!key.extended && (key.value == 'r' || key.value == 'R') && session.caughtUp &&
               !session.confirmed.empty()) {
        session.local.forget(session.confirmedScreen);
        present(session.confirmedScreen);
    }
}

void readOwnKeys()
{
    PcKey typed[LOCAL_KEYS_AT_ONCE];
    const int count = session.local.readKeys(typed, LOCAL_KEYS_AT_ONCE, 0);
    if (session.watching) {
        for (int at = 0; at < count && session.state == SESSION_PLAYING; ++at) {
            takeWatcherKey(typed[at]);
        }
        if (count == READ_CLOSED) {
            endSession(END_GAME_OVER);
        }
        return;
    }
    if (count == READ_CLOSED) {
        // The program is ending: the other side is told it left.
        leave(PcKey{false, 'x'}, /*atPrompt=*/false);
        return;
    }
    for (int at = 0; at < count && session.state == SESSION_PLAYING; ++at) {
        if (leavingKey(typed[at])) {
            leave(typed[at], /*atPrompt=*/session.waitingForKey);
        } else if (!session.tooSmall) {
            takeOwnKey(typed[at]);
        }
    }
}

// One more tick closed: its ADVANCE, or one more tick of the ADVANCE just before it.
void closeOwnTick()
{
    if (session.unsentTicks > 0 && session.unsentTicks < MAX_ADVANCE_TICKS) {
        session.unsent.pop_back();
    } else {
        session.unsentTicks = 0;
    }
    encodeRecord(Record{.type = RECORD_ADVANCE, .ticks = ++session.unsentTicks}, session.unsent);
}

bool clockHeld()
{
    return session.closed >= session.finalTicks + session.window || session.tooSmall ||
           session.reconnecting;
}

// The open tick closes on this side's clock, at the designed pace, unless that would take it
// further than its window ahead of the final ticks. After a hold (or a late wake-up) the clock
// goes on from now, never several ticks at once.
void runOwnClock()
{
    const std::int64_t now = session.local.nowMs();
    while (now >= session.nextCloseMs && !clockHeld()) {
        closeOwnTick();
        ++session.closed;
        session.nextCloseMs += TICK_MS;
        session.predictionStale = true;
    }
    if (clockHeld()) {
        session.nextCloseMs = std::max(session.nextCloseMs, now);
        session.heldSinceMs = session.heldSinceMs < 0 ? now : session.heldSinceMs;
    } else {
        session.heldSinceMs = -1;
    }
    session.nextCloseMs = std::max(session.nextCloseMs, now - TICK_MS);
    const bool due = session.unsentUrgent || session.unsentTicks >= QUIET_TICKS_PER_MESSAGE;
    if (due && !session.unsent.empty() && !session.reconnecting) {
        sendRecords(session.unsent);
        session.unsent.clear();
        session.unsentTicks = 0;
        session.unsentUrgent = false;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] The stream
//-----------------------------------------------------------------------------

// A watcher's game: the ticks final when it came are played at once, undrawn.
void startWatching(const Record& watch)
{
    if (watch.version != PROTOCOL_VERSION) {
        endSession(END_VERSION_MISMATCH);
        return;
    }
    session.state = SESSION_PLAYING;
    session.seed = watch.seed;
    session.watchFromTicks = watch.count;
    session.caughtUp = watch.count == 0;
}

void startPlaying(const Record& start)
{
    if (start.version != PROTOCOL_VERSION) {
        endSession(END_VERSION_MISMATCH);
        return;
    }
    session.state = SESSION_PLAYING;
    session.player = start.player;
    session.window = start.window;
    session.seed = start.seed;
    session.token = start.token;
    session.nextCloseMs = session.local.nowMs();
}

// The ticks made final: this side's keys in them are no longer a prediction.
void makeFinal(int ticks)
{
    session.finalTicks += ticks;
    while (!session.own.empty() && session.own.front().tick < session.finalTicks) {
        session.own.pop_front();
    }
    session.predictionStale = true;
}

void takeStreamKey(const PcKey& key)
{
    if (session.keys.size() >= STREAM_KEYS_LIMIT) {
        endSession(END_BAD_MESSAGE); // no server sends keys faster than a game can read them
        return;
    }
    session.keys.push_back(StampedKey{session.finalTicks, key});
}

// Back after a lost connection: the server has `count` of this side's ticks, so the rest are
// sent again with their keys.
void resume(std::uint32_t count)
{
    session.reconnecting = false;
    session.rejoinSent = false;
    std::string again;
    auto key = session.own.begin();
    for (std::int64_t tick = std::max<std::int64_t>(count, session.finalTicks);
         tick < session.closed; ++tick) {
        for (; key != session.own.end() && key->tick <= tick; ++key) {
            if (key->tick == tick) {
                encodeRecord(Record{.type = RECORD_KEY, .key = key->key}, again);
            }
        }
        encodeRecord(Record{.type = RECORD_ADVANCE, .ticks = 1}, again);
    }
    session.unsent = again + session.unsent;
    session.unsentUrgent = true;
}

void otherAway(int seconds)
{
    session.otherAway = seconds > 0;
    session.otherAwayUntilMs = session.local.nowMs() + static_cast<std::int64_t>(seconds) * 1000;
}

// One record from the server; false when it is not one the server sends at this point.
bool takeRecord(const Record& record)
{
    const bool playing = session.state == SESSION_PLAYING;
    switch (record.type) {
    case RECORD_WAITING:
        if (playing) {
            endSession(END_SERVER_GONE); // back on a server that no longer keeps the game
        } else if (session.state == SESSION_CONNECTING) {
            session.state = SESSION_WAITING;
        }
        return true;
    case RECORD_PING:
        sendRecord(Record{.type = RECORD_PONG, .sequence = record.sequence});
        return !playing;
    case RECORD_START:
        if (!playing && !session.watching) {
            startPlaying(record);
        }
        return !playing && !session.watching;
    case RECORD_WATCH:
        if (!playing && session.watching) {
            startWatching(record);
        }
        return !playing && session.watching;
    case RECORD_ADVANCE:
        makeFinal(record.ticks);
        return playing;
    case RECORD_KEY:
        takeStreamKey(record.key);
        return playing;
    case RECORD_RESUME:
        resume(record.count);
        return playing;
    case RECORD_HOLD:
        session.otherTooSmall = record.held;
        return playing;
    case RECORD_AWAY:
    case RECORD_BACK:
        otherAway(record.type == RECORD_AWAY ? std::max(1, record.seconds) : 0);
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

// A lost connection in play is a pause: this side tries to come back, with waits that grow,
// until the server's window for it closes.
void connectionLost()
{
    if (session.state != SESSION_PLAYING || session.transport.reconnect == nullptr ||
        session.watching) {
        endSession(END_SERVER_GONE);
        return;
    }
    const std::int64_t now = session.local.nowMs();
    session.rejoinSent = false;
    if (!session.reconnecting) {
        session.reconnecting = true;
        session.rejoinUntilMs = now + REJOIN_WINDOW_MS;
        session.nextRejoinMs = now;
        session.rejoinWaitMs = REJOIN_FIRST_WAIT_MS;
    }
}

void tryRejoin()
{
    const std::int64_t now = session.local.nowMs();
    if (now >= session.rejoinUntilMs) {
        endSession(END_SERVER_GONE);
        return;
    }
    if (now < session.nextRejoinMs) {
        return;
    }
    if (session.transport.reconnect()) {
        session.rejoinSent = true;
        sendRecord(Record{.type = RECORD_REJOIN,
                          .version = PROTOCOL_VERSION,
                          .token = session.token,
                          .count = static_cast<std::uint32_t>(session.finalTicks)});
    }
    session.nextRejoinMs = session.local.nowMs() + session.rejoinWaitMs;
    session.rejoinWaitMs = std::min(2 * session.rejoinWaitMs, REJOIN_LONGEST_WAIT_MS);
}

// Takes the next message the server sent, if one comes within timeoutMs.
void receive(int timeoutMs)
{
    std::string message;
    const int got = session.transport.receive(message, timeoutMs);
    if (got == TRANSPORT_CLOSED) {
        connectionLost();
    } else if (got == 1) {
        takeMessage(message);
    }
}

//-----------------------------------------------------------------------------
// Reading keys and time from a source: the stream, or a prediction
//-----------------------------------------------------------------------------

std::int64_t knownUntilMs(const KeySource& source)
{
    return tickMs(source.knownTicks) - 1;
}

// The next key the game may have: one in a known tick.
bool keyReady(const KeySource& source)
{
    return !source.keys->empty() && source.keys->front().tick < source.knownTicks;
}

bool keyBy(const KeySource& source, std::int64_t deadline)
{
    return keyReady(source) && tickMs(source.keys->front().tick) <= deadline;
}

// A wait of the game ending at `deadline` can end now: a key by then, or all of it known.
bool waitAnswered(const KeySource& source, std::int64_t deadline)
{
    return keyBy(source, deadline) || knownUntilMs(source) >= deadline;
}

// Every key of the tick the first ready key belongs to (or only "there is one" when the
// capacity is 0); the clock is that tick's.
int handOverKeys(const KeySource& source, PcKey* keys, int capacity)
{
    const std::int64_t tick = source.keys->front().tick;
    *source.nowMs = std::max(*source.nowMs, tickMs(tick));
    if (capacity == 0) {
        return 1;
    }
    int count = 0;
    while (count < capacity && keyReady(source) && source.keys->front().tick == tick) {
        keys[count++] = source.keys->front().key;
        source.keys->pop_front();
    }
    return count;
}

// The answer to a wait already answered.
int answerWait(const KeySource& source, PcKey* keys, int capacity, std::int64_t deadline)
{
    if (keyBy(source, deadline)) {
        return handOverKeys(source, keys, capacity);
    }
    *source.nowMs = std::max(*source.nowMs, deadline);
    return 0;
}

KeySource streamSource()
{
    return KeySource{&session.keys, session.finalTicks, &session.nowMs};
}

//-----------------------------------------------------------------------------
// [SECTION] The prediction
//-----------------------------------------------------------------------------

struct Prediction {
    std::deque<StampedKey> keys;
    std::int64_t nowMs;
    std::int64_t knownTicks;
    bool ranOut; // the loop wanted a tick this side has not closed yet
};
Prediction prediction;

KeySource predictionSource()
{
    return KeySource{&prediction.keys, prediction.knownTicks, &prediction.nowMs};
}

void predictedNothing(const Screen&) {}
void predictedCleared() {}
void predictedBell() {}
void predictedClose(const Screen&, bool) {}

// Everything this side knows is there at once; a wait past it ends the prediction.
int predictedReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    const KeySource source = predictionSource();
    const std::int64_t deadline =
        timeoutMs == READ_WAIT_FOREVER ? NO_DEADLINE : prediction.nowMs + timeoutMs;
    if (!waitAnswered(source, deadline)) {
        prediction.ranOut = true;
        return READ_CLOSED;
    }
    return answerWait(source, keys, capacity, deadline);
}

void predictedSleep(int milliseconds)
{
    const std::int64_t until = prediction.nowMs + milliseconds;
    prediction.ranOut = prediction.ranOut || until > knownUntilMs(predictionSource());
    prediction.nowMs = until;
}

std::int64_t predictedNowMs()
{
    return prediction.nowMs;
}

bool predictedTakeRepaint(int*, int*)
{
    return false;
}

constexpr ConsoleDevice PREDICTION_DEVICE = {
    predictedNothing, predictedCleared,  predictedNothing, predictedBell,  predictedNothing,
    predictedClose,   predictedReadKeys, predictedSleep,   predictedNowMs, predictedTakeRepaint};

// The game's keys from the wait's start on: the final ones it has not read, then this player's
// of the ticks after them. The other player is predicted to type nothing.
void gatherPredictedKeys()
{
    prediction.keys.assign(session.keys.begin(), session.keys.end());
    for (const StampedKey& key : session.own) {
        if (key.tick >= session.finalTicks) {
            prediction.keys.push_back(key);
        }
    }
    prediction.nowMs = session.waitStartMs;
    prediction.knownTicks = session.closed;
    prediction.ranOut = false;
}

// The other player's index in the game (0 for player 1, as this side's own).
int otherIndex()
{
    return 1 - session.player;
}

// Runs the loop from the wait's start up to this side's clock, and keeps the console as the
// last whole pass left it. The game itself is put back as it was: it is still waiting.
void predict()
{
    static ConsoleRecord current;
    static PlaySave currentPlay;
    saveConsole(current);
    savePlay(currentPlay);
    const ConsoleDevice device = consoleDevice();

    gatherPredictedKeys();
    replaceConsoleDevice(PREDICTION_DEVICE);
    restoreConsole(session.waitStartConsole);
    restorePlay(session.waitStart);
    saveConsole(session.predicted);
    for (int pass = 0; pass < PREDICTION_PASSES && predictTick(otherIndex()) && !prediction.ranOut;
         ++pass) {
        saveConsole(session.predicted);
    }

    replaceConsoleDevice(device);
    restoreConsole(current);
    restorePlay(currentPlay);
    session.predictionStale = false;
}

Screen predictedScreen()
{
    const ConsoleRecord& record = session.predicted;
    return Screen{record.cells.data(),
                  record.columns,
                  record.rows,
                  record.column,
                  record.row,
                  0,
                  static_cast<int>(record.cells.size()) - 1};
}

// The game began a wait in play: its state now is where predictions start from.
void noteLoopWait()
{
    session.inPlay = session.state == SESSION_PLAYING && playLoopWaiting() && !session.watching;
    if (!session.inPlay || session.waitCount == playLoopWaits()) {
        return;
    }
    session.waitCount = playLoopWaits();
    savePlay(session.waitStart);
    saveConsole(session.waitStartConsole);
    session.waitStartMs = session.nowMs;
    session.predictionStale = true;
}

//-----------------------------------------------------------------------------
// [SECTION] Notices
//-----------------------------------------------------------------------------

// The local device is shown `screen` in full (it compares and sends only what differs), with
// the notice over its last row of the game's 80x25 while there is one.
void present(const Screen& screen)
{
    const std::size_t total = static_cast<std::size_t>(screen.columns * screen.rows);
    session.shown.assign(screen.cells, screen.cells + total);
    if (session.noticeShown) {
        const int row = std::min(screen.rows, MIN_ROWS) - 1;
        const std::size_t length = std::strlen(session.notice);
        for (std::size_t at = 0; at < length && static_cast<int>(at) < screen.columns; ++at) {
            session.shown[static_cast<std::size_t>(row * screen.columns) + at] =
                Cell{static_cast<unsigned char>(session.notice[at]), COLOR_BLACK, COLOR_LIGHT_GREY};
        }
    }
    Screen whole = screen;
    whole.cells = session.shown.data();
    whole.dirtyFirst = 0;
    whole.dirtyLast = static_cast<int>(total) - 1;
    session.local.present(whole);
}

int secondsLeft(std::int64_t untilMs)
{
    const std::int64_t left = untilMs - session.local.nowMs();
    return static_cast<int>(std::max<std::int64_t>(0, (left + MS_PER_SECOND - 1) / MS_PER_SECOND));
}

// What holds the game, in a line, or false when nothing worth saying does.
bool noticeText(char* text)
{
    const std::string other = decimalText(2 - session.player); // the other player's number
    std::string line;
    if (session.reconnecting) {
        line = " Connection lost: coming back... " +
               decimalText(secondsLeft(session.rejoinUntilMs)) + " s (X leaves) ";
    } else if (session.otherAway) {
        line = " Waiting for player " + other + " to come back... " +
               decimalText(secondsLeft(session.otherAwayUntilMs)) + " s (X leaves) ";
    } else if (session.heldSinceMs >= 0 &&
               session.local.nowMs() - session.heldSinceMs > STALL_NOTICE_MS) {
        line = session.tooSmall ? std::string(" Your window is too small. ")
               : session.otherTooSmall
                   ? " Waiting for player " + other + ": its window is too small... "
                   : " Waiting for player " + other + "... ";
    } else {
        return false;
    }
    const std::size_t length = line.copy(text, NOTICE_CAPACITY - 1);
    text[length] = '\0';
    return true;
}

// The local device shows the prediction while the game waits in play, otherwise the game's own
// screen; and the notice over it while something holds the game.
void showScreen()
{
    char text[NOTICE_CAPACITY] = "";
    const bool notice = noticeText(text);
    const bool noticeChanged =
        notice != session.noticeShown || std::strcmp(text, session.notice) != 0;
    const bool predicting = session.inPlay;
    const bool predicted = predicting && session.predictionStale;
    if (predicted) {
        predict();
    }
    if (!predicted && !noticeChanged && predicting == session.showingPrediction) {
        return;
    }
    if (!predicting && session.confirmed.empty()) {
        return; // nothing drawn yet
    }
    session.noticeShown = notice;
    std::memcpy(session.notice, text, NOTICE_CAPACITY);
    session.showingPrediction = predicting;
    present(predicting ? predictedScreen() : session.confirmedScreen);
}

//-----------------------------------------------------------------------------
// [SECTION] Waiting for the stream
//-----------------------------------------------------------------------------

// One look at everything while the game waits: this player's keys, its clock, the server and
// the screen.
void serviceSession()
{
    readOwnKeys();
    if (session.state != SESSION_PLAYING) {
        return;
    }
    if (session.watching) {
        receive(LOCAL_POLL_MS);
        return;
    }
    runOwnClock();
    if (session.reconnecting && !session.rejoinSent) {
        tryRejoin();
    }
    if (session.reconnecting && !session.rejoinSent) {
        session.local.sleep(LOCAL_POLL_MS);
    } else if (session.state == SESSION_PLAYING) {
        receive(LOCAL_POLL_MS);
    }
    if (session.otherAway && session.local.nowMs() >= session.otherAwayUntilMs) {
        session.otherAway = false; // the server's END follows
    }
    if (session.state == SESSION_PLAYING && !session.tooSmall) {
        showScreen(); // while too small, the console's notice is up
    }
}

// A watcher's game has reached the present once its clock passed the ticks that were final
// when it came: it shows the game as it stands, and every frame from then on.
void catchUp()
{
    if (!session.caughtUp && session.nowMs + 1 >= tickMs(session.watchFromTicks)) {
        session.caughtUp = true;
        if (!session.confirmed.empty()) {
            present(session.confirmedScreen);
        }
    }
}

// The game's clock moves on; each checkpoint it passes sends the screen's checksum, so they go
// out one a second as the final ticks come, never in a burst.
void advanceClock(std::int64_t toMs)
{
    session.nowMs = std::max(session.nowMs, toMs);
    if (session.watching) {
        catchUp();
        readOwnKeys(); // X stops watching at once, even while the stream comes faster than live
        return;
    }
    while (session.nextCheckpointMs <= session.nowMs) {
        encodeRecord(Record{.type = RECORD_CHECKSUM, .checksum = session.checksum}, session.unsent);
        session.unsentTicks = 0;
        session.unsentUrgent = true;
        session.nextCheckpointMs += MS_PER_CHECKPOINT;
    }
}

// Waits until the stream answers a wait of the game ending at `deadline` or the session is
// over. Meanwhile the game's clock follows the final ticks: the game is blocked, so nothing it
// shows changes. True when the session still plays.
bool waitForStream(std::int64_t deadline)
{
    noteLoopWait();
    for (;;) {
        const KeySource now = streamSource();
        advanceClock(
            std::min(deadline, keyReady(now) ? tickMs(now.keys->front().tick) : knownUntilMs(now)));
        if (session.state != SESSION_PLAYING || waitAnswered(now, deadline)) {
            break;
        }
        serviceSession();
    }
    return session.state == SESSION_PLAYING;
}

// While the window is too small the console holds the game and reads keys only to drop them:
// the stream's keys stay for the game, and this side's clock stands still, which holds the
// other side too.
int holdWhileTooSmall(int timeoutMs)
{
    const std::int64_t until = session.local.nowMs() + std::max(timeoutMs, LOCAL_POLL_MS);
    do {
        serviceSession();
    } while (session.state == SESSION_PLAYING && session.tooSmall && session.local.nowMs() < until);
    return session.state == SESSION_PLAYING ? 0 : READ_CLOSED;
}

//-----------------------------------------------------------------------------
// [SECTION] The device
//-----------------------------------------------------------------------------

void sessionPresent(const Screen& screen)
{
    const std::size_t total = static_cast<std::size_t>(screen.columns * screen.rows);
    session.confirmed.assign(screen.cells, screen.cells + total);
    session.confirmedScreen = screen;
    session.confirmedScreen.cells = session.confirmed.data();
    session.checksum = screenChecksum(screen);
    if (session.watching) {
        if (session.caughtUp) {
            present(session.confirmedScreen);
        }
        return;
    }
    if (session.state == SESSION_LEFT) {
        if (!session.leftAtPrompt) {
            session.local.present(screen);
        }
        return;
    }
    if (playLoopWaiting() && session.state == SESSION_PLAYING) {
        return; // the prediction from this state is shown at the wait
    }
    if (session.showingPrediction && screen.dirtyFirst > screen.dirtyLast) {
        return; // the game looks for a key in play: nothing new to show
    }
    // In full: what the game drew while its frames were held back for the prediction (or none
    // was shown yet) must reach the local device too; it sends only the cells that differ.
    session.inPlay = false;
    session.showingPrediction = false;
    present(session.confirmedScreen);
}

// While a watcher catches up, nothing reaches its screen: what it shows then is drawn whole.
bool drawing()
{
    return !session.watching || session.caughtUp;
}

void sessionCleared()
{
    if (drawing()) {
        session.local.cleared();
    }
}

void sessionScrolling(const Screen& screen)
{
    if (drawing()) {
        session.local.scrolling(screen);
    }
}

void sessionBell()
{
    if (drawing()) {
        session.local.bell();
    }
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
    if (session.leftAtPrompt) {
        return READ_CLOSED;
    }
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

int sessionReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (session.state == SESSION_LEFT) {
        return readLeftKeys(keys, capacity, timeoutMs);
    }
    if (session.tooSmall) {
        return holdWhileTooSmall(timeoutMs);
    }
    const std::int64_t deadline =
        timeoutMs == READ_WAIT_FOREVER ? NO_DEADLINE : session.nowMs + timeoutMs;
    session.waitingForKey = timeoutMs == READ_WAIT_FOREVER;
    const bool streamOn = waitForStream(deadline);
    session.waitingForKey = false;
    if (!streamOn) {
        return session.state == SESSION_LEFT ? readLeftKeys(keys, capacity, 0) : READ_CLOSED;
    }
    return answerWait(streamSource(), keys, capacity, deadline);
}

void sessionSleep(int milliseconds)
{
    if (session.state == SESSION_LEFT) {
        session.local.sleep(milliseconds);
        return;
    }
    const std::int64_t until = session.nowMs + milliseconds;
    if (waitForStream(until)) {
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

// A window too small holds this side's clock (and so the other side's game) until it grows;
// the console holds the game meanwhile.
bool sessionTakeRepaint(int* columns, int* rows)
{
    const bool repaint = session.local.takeRepaint(columns, rows);
    if (repaint) {
        const bool tooSmall = *columns < MIN_COLUMNS || *rows < MIN_ROWS;
        if (tooSmall != session.tooSmall && session.state == SESSION_PLAYING) {
            sendRecord(Record{.type = RECORD_HOLD, .held = tooSmall});
        }
        session.tooSmall = tooSmall;
        session.showingPrediction = false;
        session.waitCount = playLoopWaits() - 1; // the game's wait starts over after it
    }
    return repaint;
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
    session.nextCheckpointMs = MS_PER_CHECKPOINT;
    session.heldSinceMs = -1;
    sendRecord(Record{.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
}

void openWatchSession(const SessionTransport& transport, const ConsoleDevice& local)
{
    openSession(transport, local);
    session.watching = true;
}

bool sessionWatcherLeft()
{
    return session.watcherLeft;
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

bool sessionLeftAtPrompt()
{
    return session.state == SESSION_LEFT && session.leftAtPrompt;
}

int sessionPlayer()
{
    return session.player;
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
