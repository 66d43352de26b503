// The replay device. Its stream holds the whole recording; the ticks it lets the game know grow
// with the local clock, 50 ms each, except while paused or held for a small window. Nothing the
// viewer types reaches the game: P holds the clock (a line on the last row says so), X ends the
// stream, and the screen stays as it stood.
#include "record/replayer.h"

#include "console/console.h"
#include "console/decimal.h"
#include "engine/game_loop.h"
#include "engine/play_options.h"
#include "record/tick_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr int LOCAL_KEYS_AT_ONCE = 16;
// The viewer's keys are looked at this often while paused.
constexpr int PAUSED_POLL_MS = 50;
constexpr const char* PAUSED_NOTICE = " Replay paused: P goes on, X ends ";
constexpr int MS_PER_SECOND = 1000;
constexpr int SECONDS_PER_MINUTE = 60;
constexpr int TWO_DIGITS = 10;

struct ReplayRecord {
    ConsoleDevice local;
    TickStream stream;
    std::int64_t recordedTicks; // the ticks the recording covers
    bool complete;              // it ends with its end mark
    std::int64_t closedCall;    // and then the game's call that found the keyboard gone
    std::int64_t closedAtMs;    // and the game's clock after it
    std::int64_t calls;         // the game's reads and sleeps so far, but those of a hold
    std::int64_t playedMs;      // local time played so far, not counting pauses and holds
    std::int64_t lastLocalMs;   // the local clock when playedMs was last brought up to it
    bool paused;                // P
    bool stopped;               // X, or the viewer's keyboard is gone
    bool tooSmall;              // the console holds the game for a small window
    bool reachedCut;            // the game asked past the end of a recording cut short
    std::vector<Cell> shown;    // what the local device was last shown
    Screen shownScreen;
};

ReplayRecord replay;

void pace()
{
    const std::int64_t now = replay.local.nowMs();
    if (!replay.paused && !replay.tooSmall) {
        replay.playedMs += now - replay.lastLocalMs;
    }
    replay.lastLocalMs = now;
    replay.stream.knownTicks = std::min(replay.recordedTicks, replay.playedMs / TICK_MS);
    replay.stream.ended = replay.stream.knownTicks == replay.recordedTicks;
}

// The last screen the game showed, with the pause's line over its last row while paused.
void showScreen()
{
    if (replay.shown.empty()) {
        return;
    }
    Screen screen = replay.shownScreen;
    std::vector<Cell> cells = replay.shown;
    if (replay.paused) {
        const int row = std::min(screen.rows, MIN_ROWS) - 1;
        const int length = static_cast<int>(std::strlen(PAUSED_NOTICE));
        for (int at = 0; at < length && at < screen.columns; ++at) {
            cells[static_cast<std::size_t>(row * screen.columns + at)] =
                Cell{static_cast<unsigned char>(PAUSED_NOTICE[at]), COLOR_BLACK, COLOR_LIGHT_GREY};
        }
    }
    screen.cells = cells.data();
    screen.dirtyFirst = 0;
    screen.dirtyLast = screen.columns * screen.rows - 1;
    replay.local.present(screen);
}

void takeViewerKey(const PcKey& key)
{
    const int letter = key.extended ? 0 : key.value;
    if (letter == 'p' || letter == 'P') {
        replay.paused = !replay.paused;
        showScreen();
    } else if (letter == 'x' || letter == 'X') {
        replay.stopped = true;
    }
}

void readViewerKeys(int timeoutMs)
{
    PcKey typed[LOCAL_KEYS_AT_ONCE];
    const int count = replay.local.readKeys(typed, LOCAL_KEYS_AT_ONCE, timeoutMs);
    if (count == READ_CLOSED) {
        replay.stopped = true;
        return;
    }
    for (int at = 0; at < count; ++at) {
        takeViewerKey(typed[at]);
    }
}

// Until a wait ending at `deadline` can be answered, or the viewer ends the replay.
void waitForTicks(std::int64_t deadline)
{
    pace();
    readViewerKeys(0);
    while (!replay.stopped && !streamAnswers(replay.stream, deadline)) {
        const int untilTick = TICK_MS - static_cast<int>(replay.playedMs % TICK_MS);
        readViewerKeys(replay.paused ? PAUSED_POLL_MS : untilTick);
        pace();
    }
}

// Once ended the game is shown nothing more: the screen stays as it stood.
void replayPresent(const Screen& screen)
{
    if (replay.stopped) {
        return;
    }
    replay.shown.assign(screen.cells, screen.cells + screen.columns * screen.rows);
    replay.shownScreen = screen;
    replay.shownScreen.cells = replay.shown.data();
    if (replay.paused) {
        showScreen();
    } else {
        replay.local.present(screen);
    }
}

void replayCleared()
{
    if (!replay.stopped) {
        replay.local.cleared();
    }
}

void replayScrolling(const Screen& screen)
{
    if (!replay.stopped) {
        replay.local.scrolling(screen);
    }
}

void replayBell()
{
    if (!replay.stopped) {
        replay.local.bell();
    }
}

void replayForget(const Screen& screen)
{
    replay.local.forget(screen);
}

void replayClose(const Screen& screen, bool sendModel)
{
    const bool keepShown = replay.stopped && !replay.shown.empty();
    replay.local.close(keepShown ? replay.shownScreen : screen, sendModel);
}

// The recorded game's keyboard was found gone at this call, or the viewer ended the replay.
bool closedNow()
{
    const bool ended = replay.complete && replay.calls >= replay.closedCall;
    if (ended && replay.calls == replay.closedCall) {
        sleepStream(replay.stream, replay.closedAtMs);
    }
    ++replay.calls;
    return replay.stopped || ended;
}

// While the console holds the game for a small window it only throws keys away.
int replayReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (replay.tooSmall) {
        return replay.local.readKeys(keys, capacity, timeoutMs);
    }
    if (closedNow()) {
        return READ_CLOSED;
    }
    const std::int64_t deadline = streamDeadline(replay.stream, timeoutMs);
    waitForTicks(deadline);
    if (replay.stopped) {
        return READ_CLOSED;
    }
    const int answer = answerStream(replay.stream, keys, capacity, deadline);
    replay.reachedCut = replay.reachedCut || (answer == READ_CLOSED && !replay.complete);
    return answer;
}

// After the end nothing is waited for and the clock stands, as the game's device had it.
void replaySleep(int milliseconds)
{
    const std::int64_t until = replay.stream.nowMs + milliseconds;
    if (!closedNow()) {
        waitForTicks(until);
        sleepStream(replay.stream, until);
    }
}

std::int64_t replayNowMs()
{
    return replay.stream.nowMs;
}

bool replayTakeRepaint(int* columns, int* rows)
{
    const bool repaint = replay.local.takeRepaint(columns, rows);
    if (repaint) {
        pace();
        replay.tooSmall = *columns < MIN_COLUMNS || *rows < MIN_ROWS;
    }
    return repaint;
}

} // namespace

ConsoleDevice replayDevice(const ConsoleDevice& local, const Recording& recording)
{
    replay = ReplayRecord{};
    replay.local = local;
    replay.stream.keys.assign(recording.keys.begin(), recording.keys.end());
    replay.recordedTicks = recording.ticks;
    replay.complete = recording.complete;
    replay.closedCall = recording.closedCall;
    replay.closedAtMs = recording.closedAtMs;
    replay.lastLocalMs = local.nowMs();
    return ConsoleDevice{replayPresent, replayCleared,    replayScrolling, replayBell,
                         replayForget,  replayClose,      replayReadKeys,  replaySleep,
                         replayNowMs,   replayTakeRepaint};
}

int runReplay(const Recording& recording)
{
    const RecordingHeader& header = recording.header;
    playOptions =
        PlayOptions{header.ticksPerStep, header.bufferedTurns, computerLevel(header.computer)};
    replaceConsoleDevice(replayDevice(consoleDevice(), recording));
    runGameSeeded(header.seed);
    return 0;
}

bool replayReachedCut()
{
    return replay.reachedCut;
}

std::string replayCutText(const Recording& recording)
{
    const std::int64_t seconds = recording.ticks * TICK_MS / MS_PER_SECOND;
    const std::int64_t minutes = seconds / SECONDS_PER_MINUTE;
    const std::int64_t rest = seconds % SECONDS_PER_MINUTE;
    return "crawlix: the recording was cut short; it was played to where it stops, " +
           decimalText(minutes) + (rest < TWO_DIGITS ? ":0" : ":") + decimalText(rest) + " in\n";
}
