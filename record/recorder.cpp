// The recording's writer and what feeds it: the clock of ticks, the session's messages, and the
// recording device that counts the game's calls.
//
// [SECTION] Writing
// [SECTION] The clock of ticks
// [SECTION] The session's messages
// [SECTION] The recording device
#include "record/recorder.h"

#include "console/console.h"
#include "engine/game_loop.h"
#include "engine/play_options.h"
#include "net/protocol.h"
#include "record/tick_stream.h"

#include <algorithm>
#include <string>

//-----------------------------------------------------------------------------
// [SECTION] Writing
//-----------------------------------------------------------------------------

namespace
{

// Quiet ticks are written at least this often (a second of play).
constexpr std::int64_t QUIET_TICKS_PER_BATCH = 20;

struct RecorderRecord {
    RecordingSink sink;
    bool recording; // between startRecording and the end mark
    RecordingWriter writer;
    std::int64_t sentTicks; // ticks in the batches sent

    ConsoleDevice played; // under the recording device
    bool (*live)();
    std::int64_t calls; // the game's reads and sleeps so far, but those of a hold
    bool tooSmall;      // the console holds the game for a small window

    SessionTransport transport; // under recordingTransport
    bool sessionStarted;        // its START has come
};

RecorderRecord recorder;

void sendBatch()
{
    const std::string bytes = takeRecordingBytes(recorder.writer);
    recorder.sentTicks = recorder.writer.ticks;
    if (!bytes.empty()) {
        recorder.sink(bytes.data(), bytes.size());
    }
}

void recordKey(const PcKey& key)
{
    if (recorder.recording) {
        writeRecordingKey(recorder.writer, key);
        sendBatch();
    }
}

void recordTicks(std::int64_t count)
{
    if (!recorder.recording) {
        return;
    }
    writeRecordingTicks(recorder.writer, count);
    if (recorder.writer.ticks - recorder.sentTicks >= QUIET_TICKS_PER_BATCH) {
        sendBatch();
    }
}

void endRecording(std::int64_t closedCall, std::int64_t closedAtMs)
{
    if (!recorder.recording) {
        return;
    }
    recorder.recording = false;
    writeRecordingEnd(recorder.writer, closedCall, closedAtMs);
    sendBatch();
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] The clock of ticks
//-----------------------------------------------------------------------------

namespace
{

constexpr int LOCAL_KEYS_AT_ONCE = 16;

struct TickClockRecord {
    ConsoleDevice local;
    TickStream stream;
    std::int64_t nextCloseMs; // local time at which the open tick is over
    bool tooSmall;            // the window is too small: the console holds the game, time stands
};

TickClockRecord tickClock;

void closeTick()
{
    ++tickClock.stream.knownTicks;
    recordTicks(1);
}

// Ticks close at the designed pace on the local clock; none while the game is held.
void closeTicks()
{
    const std::int64_t now = tickClock.local.nowMs();
    if (tickClock.tooSmall || tickClock.stream.ended) {
        tickClock.nextCloseMs = std::max(tickClock.nextCloseMs, now + TICK_MS);
        return;
    }
    while (now >= tickClock.nextCloseMs) {
        closeTick();
        tickClock.nextCloseMs += TICK_MS;
    }
}

// What the keyboard has, waiting at most timeoutMs: each key in the open tick. A keyboard that
// is gone ends the stream after the open tick, whose keys are then all there.
void readLocalKeys(int timeoutMs)
{
    PcKey typed[LOCAL_KEYS_AT_ONCE];
    const int count = tickClock.local.readKeys(typed, LOCAL_KEYS_AT_ONCE, timeoutMs);
    if (count == READ_CLOSED) {
        closeTick();
        tickClock.stream.ended = true;
        return;
    }
    for (int at = 0; at < count; ++at) {
        tickClock.stream.keys.push_back(TickKey{tickClock.stream.knownTicks, typed[at]});
        recordKey(typed[at]);
    }
}

// Until a wait ending at `deadline` can be answered.
void waitForTicks(std::int64_t deadline)
{
    closeTicks();
    if (!tickClock.stream.ended) {
        readLocalKeys(0);
    }
    while (!streamAnswers(tickClock.stream, deadline)) {
        const auto untilClose = tickClock.nextCloseMs - tickClock.local.nowMs();
        readLocalKeys(static_cast<int>(std::max<std::int64_t>(0, untilClose)));
        closeTicks();
    }
}

void clockPresent(const Screen& screen)
{
    tickClock.local.present(screen);
}

void clockCleared()
{
    tickClock.local.cleared();
}

void clockScrolling(const Screen& screen)
{
    tickClock.local.scrolling(screen);
}

void clockBell()
{
    tickClock.local.bell();
}

void clockForget(const Screen& screen)
{
    tickClock.local.forget(screen);
}

void clockClose(const Screen& screen, bool sendModel)
{
    tickClock.local.close(screen, sendModel);
}

// While the game is held for a small window the console only throws keys away: they go
// straight from the keyboard, and belong to no tick.
int clockReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (tickClock.tooSmall) {
        return tickClock.local.readKeys(keys, capacity, timeoutMs);
    }
    const std::int64_t deadline = streamDeadline(tickClock.stream, timeoutMs);
    waitForTicks(deadline);
    return answerStream(tickClock.stream, keys, capacity, deadline);
}

// Past the end of the stream the clock stands, as an online session's does.
void clockSleep(int milliseconds)
{
    const std::int64_t until = tickClock.stream.nowMs + milliseconds;
    waitForTicks(until);
    if (!tickClock.stream.ended || until < tickClock.stream.knownTicks * TICK_MS) {
        sleepStream(tickClock.stream, until);
    }
}

std::int64_t clockNowMs()
{
    return tickClock.stream.nowMs;
}

bool clockTakeRepaint(int* columns, int* rows)
{
    const bool repaint = tickClock.local.takeRepaint(columns, rows);
    if (repaint) {
        closeTicks();
        tickClock.tooSmall = *columns < MIN_COLUMNS || *rows < MIN_ROWS;
    }
    return repaint;
}

} // namespace

ConsoleDevice tickClockDevice(const ConsoleDevice& local)
{
    tickClock = TickClockRecord{};
    tickClock.local = local;
    tickClock.nextCloseMs = local.nowMs() + TICK_MS;
    return ConsoleDevice{clockPresent, clockCleared,  clockScrolling, clockBell,  clockForget,
                         clockClose,   clockReadKeys, clockSleep,     clockNowMs, clockTakeRepaint};
}

//-----------------------------------------------------------------------------
// [SECTION] The session's messages
//-----------------------------------------------------------------------------

namespace
{

// The records of one message from the server as the session takes them: from START on, the
// final ticks and their keys are the game's stream.
void takeServerMessage(const std::string& message)
{
    if (!validMessage(message)) {
        return; // the session ends on it: the recording device sees that
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    Record record{};
    for (std::size_t at = 0; at < message.size();) {
        at += decodeRecord(bytes + at, message.size() - at, record);
        if (record.type == RECORD_START && !recorder.sessionStarted) {
            recorder.sessionStarted = true;
            startRecording(recordingHeader(record.seed));
        } else if (record.type == RECORD_ADVANCE && recorder.sessionStarted) {
            recordTicks(record.ticks);
        } else if (record.type == RECORD_KEY && recorder.sessionStarted) {
            recordKey(record.key);
        }
    }
}

void tappedSend(const std::string& message)
{
    recorder.transport.send(message);
}

int tappedReceive(std::string& message, int timeoutMs)
{
    const int got = recorder.transport.receive(message, timeoutMs);
    if (got == 1) {
        takeServerMessage(message);
    }
    return got;
}

void tappedClose()
{
    recorder.transport.close();
}

bool tappedReconnect()
{
    return recorder.transport.reconnect();
}

} // namespace

SessionTransport recordingTransport(const SessionTransport& transport)
{
    recorder.transport = transport;
    recorder.sessionStarted = false;
    return SessionTransport{tappedSend, tappedReceive, tappedClose,
                            transport.reconnect == nullptr ? nullptr : tappedReconnect};
}

//-----------------------------------------------------------------------------
// [SECTION] The recording device
//-----------------------------------------------------------------------------

namespace
{

// A call of the game's: the keyboard found gone (or the stream no longer played) ends the
// recording at it. Calls while the console holds the game for a small window are no game's.
void countCall(int answer)
{
    if (recorder.tooSmall) {
        return;
    }
    const bool over = answer == READ_CLOSED || (recorder.live != nullptr && !recorder.live());
    if (over) {
        endRecording(recorder.calls, recorder.played.nowMs());
    }
    ++recorder.calls;
}

void recordedPresent(const Screen& screen)
{
    recorder.played.present(screen);
}

void recordedCleared()
{
    recorder.played.cleared();
}

void recordedScrolling(const Screen& screen)
{
    recorder.played.scrolling(screen);
}

void recordedBell()
{
    recorder.played.bell();
}

void recordedForget(const Screen& screen)
{
    recorder.played.forget(screen);
}

void recordedClose(const Screen& screen, bool sendModel)
{
    stopRecording();
    recorder.played.close(screen, sendModel);
}

int recordedReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    const int answer = recorder.played.readKeys(keys, capacity, timeoutMs);
    countCall(answer);
    return answer;
}

void recordedSleep(int milliseconds)
{
    recorder.played.sleep(milliseconds);
    countCall(0);
}

std::int64_t recordedNowMs()
{
    return recorder.played.nowMs();
}

bool recordedTakeRepaint(int* columns, int* rows)
{
    const bool repaint = recorder.played.takeRepaint(columns, rows);
    if (repaint) {
        recorder.tooSmall = *columns < MIN_COLUMNS || *rows < MIN_ROWS;
    }
    return repaint;
}

} // namespace

void setRecordingSink(RecordingSink sink)
{
    recorder.sink = sink;
}

bool recordingWanted()
{
    return recorder.sink != nullptr;
}

RecordingHeader recordingHeader(std::uint32_t seed)
{
    return RecordingHeader{playOptions.ticksPerStep, playOptions.bufferedTurns,
                           static_cast<int>(playOptions.computer), seed};
}

void startRecording(const RecordingHeader& header)
{
    std::string bytes;
    encodeRecordingHeader(header, bytes);
    recorder.sink(bytes.data(), bytes.size());
    recorder.writer = RecordingWriter{};
    recorder.sentTicks = 0;
    recorder.recording = true;
}

ConsoleDevice recordingDevice(const ConsoleDevice& played, bool (*live)())
{
    recorder.played = played;
    recorder.live = live;
    recorder.calls = 0;
    recorder.tooSmall = false;
    return ConsoleDevice{recordedPresent, recordedCleared,    recordedScrolling, recordedBell,
                         recordedForget,  recordedClose,      recordedReadKeys,  recordedSleep,
                         recordedNowMs,   recordedTakeRepaint};
}

// A game that ended by itself never calls again: the end mark names the next call.
void stopRecording()
{
    endRecording(recorder.calls, recorder.played.nowMs == nullptr ? 0 : recorder.played.nowMs());
}

int runRecordedGame()
{
    const std::uint32_t seed = calendarSeconds();
    startRecording(recordingHeader(seed));
    replaceConsoleDevice(recordingDevice(tickClockDevice(consoleDevice()), nullptr));
    const int status = runGameSeeded(seed);
    stopRecording();
    return status;
}
