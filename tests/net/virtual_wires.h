// One side's real session against a room and a scripted other side, on a virtual clock and
// virtual wires that add latency, jitter, freezes and cuts; and the one-keyboard game the same
// keys make. The rollback tests and the online benchmark play through it. Bounded: the world
// ends at WORLD_LIMIT_MS of virtual time.
#pragma once

#include "net/message_records.h"
#include "net/room.h"
#include "net/session.h"

#include "console/console.h"
#include "devices/headless/console_model.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "record/recorded_play.h"
#include "record/recorder.h"
#include "support/headless_game.h"

#include <algorithm>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace virtual_wires
{

constexpr std::uint32_t SEED = 20240601;
constexpr int ARROW_UP = 72;
constexpr int ARROW_LEFT = 75;
constexpr int ARROW_RIGHT = 77;
constexpr int ARROW_DOWN = 80;
// No game here lasts longer; past it the wires close and the session ends.
constexpr std::int64_t WORLD_LIMIT_MS = 400000;

// A key typed by one player in one tick of its own clock.
struct Typed {
    int tick;
    int side;
    PcKey key;
};

// A whole two-player game online: the guest answers the menu with "1" (online play is always
// for two), the host the legend; both steer with arrows and letters, the guest pauses and the
// host goes on, the host ends the game and the guest leaves (X) at the menu.
inline const std::vector<Typed> TWO_PLAYER_GAME = {
    {10, PLAYER_GUEST, {false, '1'}},       {40, PLAYER_HOST, {false, ' '}},
    {100, PLAYER_HOST, {true, ARROW_DOWN}}, {121, PLAYER_GUEST, {true, ARROW_UP}},
    {150, PLAYER_HOST, {false, 'D'}},       {170, PLAYER_GUEST, {false, 'a'}},
    {200, PLAYER_GUEST, {false, 'p'}},      {230, PLAYER_HOST, {false, ' '}},
    {260, PLAYER_HOST, {true, ARROW_UP}},   {281, PLAYER_GUEST, {true, ARROW_RIGHT}},
    {310, PLAYER_GUEST, {false, 's'}},      {360, PLAYER_HOST, {false, 'e'}},
    {420, PLAYER_HOST, {false, ' '}},       {460, PLAYER_GUEST, {false, 'x'}},
};

//-----------------------------------------------------------------------------
// The one-keyboard game
//-----------------------------------------------------------------------------

inline std::string terminalBytes(const PcKey& shared)
{
    const std::map<int, std::string> arrows = {{ARROW_UP, "\x1b[A"},
                                               {ARROW_LEFT, "\x1b[D"},
                                               {ARROW_DOWN, "\x1b[B"},
                                               {ARROW_RIGHT, "\x1b[C"}};
    return shared.extended ? arrows.at(shared.value)
                           : std::string(1, static_cast<char>(shared.value));
}

// Every tick's keys as the room orders them: the host's, then the guest's.
inline std::map<int, std::string> oneKeyboard(const std::vector<Typed>& typed)
{
    std::map<int, std::string> chunks;
    for (int side : {PLAYER_HOST, PLAYER_GUEST}) {
        for (const Typed& key : typed) {
            PcKey shared{};
            if (key.side == side && sharedKey(key.key, side, &shared)) {
                chunks[key.tick] += terminalBytes(shared);
            }
        }
    }
    return chunks;
}

// Where a head is shown: the screen's column and row, 0-based, or -1 when it is not.
struct HeadAt {
    int column;
    int row;
    bool operator==(const HeadAt&) const = default;
};

struct TimedScreen {
    std::int64_t atMs;
    std::string text;
    HeadAt heads[ROOM_SIDES]; // each player's head, found by its glyph and colour
};

inline HeadAt headOf(const Screen& screen, int player)
{
    const int colour = playerColor(player);
    for (int row = 0; row < std::min(screen.rows, MIN_ROWS); ++row) {
        for (int column = 0; column < std::min(screen.columns, MIN_COLUMNS); ++column) {
            const Cell& cell = screen.cells[row * screen.columns + column];
            if (cell.glyph == GLYPH_HEAD && cell.foreground == colour) {
                return HeadAt{column, row};
            }
        }
    }
    return HeadAt{-1, -1};
}

inline TimedScreen timedScreen(std::int64_t atMs, std::string text, const Screen& screen)
{
    return TimedScreen{atMs, std::move(text), {headOf(screen, 0), headOf(screen, 1)}};
}
inline std::vector<TimedScreen> oneKeyboardFrames;
inline ConsoleDevice oneKeyboardDevice;

inline void recordOneKeyboardFrame(const Screen& screen)
{
    oneKeyboardDevice.present(screen);
    oneKeyboardFrames.push_back(timedScreen(consoleClockMs(), screenText(), screen));
}

// The screens at the key waits, and every frame with its time.
inline std::vector<std::string> playOneKeyboard(const std::vector<Typed>& typed)
{
    startHeadlessGame();
    for (const auto& [tick, bytes] : oneKeyboard(typed)) {
        scriptInput(bytes, tickTime(tick));
    }
    oneKeyboardFrames.clear();
    oneKeyboardDevice = consoleDevice();
    ConsoleDevice recording = oneKeyboardDevice;
    recording.present = recordOneKeyboardFrame;
    replaceConsoleDevice(recording);
    runGameSeeded(SEED);
    return screensAtKeyWaits();
}

inline std::string frameAt(const std::vector<TimedScreen>& frames, std::int64_t atMs)
{
    std::string text;
    for (const TimedScreen& frame : frames) {
        if (frame.atMs <= atMs) {
            text = frame.text;
        }
    }
    return text;
}

//-----------------------------------------------------------------------------
// The world: the room, the other side, and the wires
//-----------------------------------------------------------------------------

struct Network {
    const char* name;
    int oneWayMs; // this side's wire, each way
    int jitterMs; // up to this much more, keeping the order of the bytes
};

// A case reads as its network in a test's name.
inline void PrintTo(const Network& network, std::ostream* out)
{
    *out << network.name;
}

struct Wire {
    std::deque<std::pair<std::int64_t, std::string>> toRoom;
    std::deque<std::pair<std::int64_t, std::string>> fromRoom;
    std::int64_t lastToRoom;
    std::int64_t lastFromRoom;
};

struct World {
    Network network;
    int tested; // the side the session plays
    std::vector<Typed> script;
    Room room;
    std::int64_t nowMs;
    unsigned jitterState;
    Wire wires[ROOM_SIDES];
    // The other side: a program that closes its ticks at the designed pace within its window.
    bool otherStarted;
    std::int64_t otherStartedAtMs;
    int otherWindow;
    std::int64_t otherClosed;
    std::int64_t otherFinal;
    std::int64_t otherNextCloseMs;
    bool otherGone;
    // Troubles on this side's wire.
    std::int64_t freezeFromMs;
    std::int64_t freezeToMs;
    std::int64_t cutAtMs;
    std::int64_t cutUntilMs;
    bool cutNoticed;
    std::int64_t otherCutAtMs;     // the other side's connection is lost for good here
    std::int64_t smallFromMs;      // this side's window is too small from here
    std::int64_t smallToMs;        // to here
    int smallReported;             // resizes reported so far (0, 1 or 2)
    std::int64_t otherSmallFromMs; // the other side's window is too small from here
    std::int64_t otherSmallToMs;   // to here
    bool otherHeld;                // the other side said its window is too small
    int lateFromTick;
    std::int64_t lateByMs;
    int corruptTick;
    std::int64_t streamTicks;         // final ticks the room sent this side
    std::deque<std::uint32_t> echoes; // the other side's checksums: this side's, as they agree
    // What this side did and saw.
    std::int64_t startedAtMs; // START reached this side
    std::size_t typed;        // the script's keys up to this one have been typed
    std::vector<TimedScreen> shown;
    std::vector<std::string> screens; // at the game's key waits
    std::vector<Cell> terminal;       // what the local terminal shows, frame after frame
    int terminalColumns;
    std::vector<std::string> terminalScreens; // the terminal's at the game's key waits
    std::vector<std::uint32_t> checksums;
    std::vector<std::int64_t> checksumTimes;
    int maxChecksumsAtOnce;
    ConsoleDevice local;
    ConsoleDevice played;
};
inline World world;

inline int jitter()
{
    world.jitterState = world.jitterState * 1103515245u + 12345u;
    return world.network.jitterMs == 0
               ? 0
               : static_cast<int>((world.jitterState >> 16) % (world.network.jitterMs + 1));
}

inline bool frozen(std::int64_t atMs)
{
    return atMs >= world.freezeFromMs && atMs < world.freezeToMs;
}

inline bool cut()
{
    return world.nowMs >= world.cutAtMs && world.nowMs < world.cutUntilMs;
}

// Turns the first arrow the room sends at or after the chosen tick into another, as a fault on
// the way would.
inline void corrupt(std::string& message)
{
    std::string altered;
    bool changed = false;
    for (Record record : messageRecords(message)) {
        if (record.type == RECORD_ADVANCE) {
            world.streamTicks += record.ticks;
        }
        if (!changed && world.corruptTick >= 0 && world.streamTicks >= world.corruptTick &&
            record.type == RECORD_KEY && record.key.extended) {
            record.key.value = record.key.value == ARROW_DOWN ? ARROW_UP : ARROW_DOWN;
            changed = true;
            world.corruptTick = -1;
        }
        encodeRecord(record, altered);
    }
    message = altered;
}

inline void sendFromRoom(int side, std::string message)
{
    if (message.empty()) {
        return;
    }
    if (side == world.tested) {
        corrupt(message);
    }
    Wire& wire = world.wires[side];
    const int delay = side == world.tested ? world.network.oneWayMs + jitter() : 0;
    wire.lastFromRoom = std::max(wire.lastFromRoom, world.nowMs + delay);
    wire.fromRoom.emplace_back(wire.lastFromRoom, std::move(message));
}

inline void flushRoom()
{
    for (int side = 0; side < ROOM_SIDES; ++side) {
        sendFromRoom(side, takeOutbox(world.room, side));
    }
}

inline void otherSends(const std::string& message)
{
    world.wires[1 - world.tested].toRoom.emplace_back(world.nowMs, message);
}

inline std::string recordBytes(const Record& record)
{
    std::string message;
    encodeRecord(record, message);
    return message;
}

inline void otherHears(const std::string& message)
{
    for (const Record& record : messageRecords(message)) {
        if (record.type == RECORD_PING) {
            otherSends(recordBytes({.type = RECORD_PONG, .sequence = record.sequence}));
        } else if (record.type == RECORD_START) {
            world.otherStarted = true;
            world.otherStartedAtMs = world.nowMs;
            world.otherWindow = record.window;
            world.otherNextCloseMs = world.nowMs;
        } else if (record.type == RECORD_ADVANCE) {
            world.otherFinal += record.ticks;
        }
    }
}

// While the other side's window is too small its clock holds, and it says so when that changes.
inline bool otherHolds()
{
    const bool small = world.otherSmallFromMs >= 0 && world.nowMs >= world.otherSmallFromMs &&
                       world.nowMs < world.otherSmallToMs;
    if (small != world.otherHeld) {
        world.otherHeld = small;
        otherSends(recordBytes({.type = RECORD_HOLD, .held = small}));
    }
    return small;
}

// The other side closes its ticks on its own clock, with the keys its player typed in each.
inline void otherClock()
{
    if (!world.otherStarted || world.otherGone || otherHolds()) {
        return;
    }
    while (world.nowMs >= world.otherNextCloseMs &&
           world.otherClosed < world.otherFinal + world.otherWindow) {
        std::string message;
        for (const Typed& key : world.script) {
            if (key.side != world.tested && key.tick == world.otherClosed) {
                const bool leaving = !key.key.extended && (key.key.value == 'x');
                encodeRecord(leaving ? Record{.type = RECORD_LEAVE}
                                     : Record{.type = RECORD_KEY, .key = key.key},
                             message);
                world.otherGone = world.otherGone || leaving;
            }
        }
        encodeRecord(Record{.type = RECORD_ADVANCE, .ticks = 1}, message);
        if (!world.echoes.empty()) {
            encodeRecord(Record{.type = RECORD_CHECKSUM, .checksum = world.echoes.front()},
                         message);
            world.echoes.pop_front();
        }
        otherSends(message);
        ++world.otherClosed;
        world.otherNextCloseMs += TICK_MS;
    }
    world.otherNextCloseMs = std::max(world.otherNextCloseMs, world.nowMs);
}

inline void deliverToRoom(int side)
{
    Wire& wire = world.wires[side];
    while (!wire.toRoom.empty() && wire.toRoom.front().first <= world.nowMs &&
           !(side == world.tested && frozen(world.nowMs))) {
        if (!receiveInRoom(world.room, side, wire.toRoom.front().second, world.nowMs)) {
            leaveRoom(world.room, side, /*lost=*/true);
        }
        wire.toRoom.pop_front();
        flushRoom();
    }
}

inline void deliverToOther()
{
    Wire& wire = world.wires[1 - world.tested];
    while (!wire.fromRoom.empty() && wire.fromRoom.front().first <= world.nowMs) {
        otherHears(wire.fromRoom.front().second);
        wire.fromRoom.pop_front();
    }
}

// Everything in the world up to `untilMs`, a millisecond at a time.
inline void runWorld(std::int64_t untilMs)
{
    for (; world.nowMs < untilMs;) {
        ++world.nowMs;
        if (world.nowMs == world.otherCutAtMs) {
            world.otherGone = true;
            leaveRoom(world.room, 1 - world.tested, /*lost=*/true);
            flushRoom();
        }
        if (world.nowMs == world.cutAtMs) {
            world.wires[world.tested] = Wire{};
            leaveRoom(world.room, world.tested, /*lost=*/true);
            flushRoom();
        }
        if (world.nowMs % TICK_MS == 0) {
            tickRoom(world.room);
            flushRoom();
        }
        otherClock();
        deliverToRoom(0);
        deliverToRoom(1);
        deliverToOther();
    }
}

inline bool messageDue()
{
    const Wire& wire = world.wires[world.tested];
    return !wire.fromRoom.empty() && wire.fromRoom.front().first <= world.nowMs &&
           !frozen(world.nowMs);
}

//-----------------------------------------------------------------------------
// This side's wire, keyboard and clock
//-----------------------------------------------------------------------------

inline void testedSend(const std::string& message)
{
    if (cut()) {
        return;
    }
    Wire& wire = world.wires[world.tested];
    wire.lastToRoom = std::max(wire.lastToRoom, world.nowMs + world.network.oneWayMs + jitter());
    wire.toRoom.emplace_back(wire.lastToRoom, message);
    int checksums = 0;
    for (const Record& record : messageRecords(message)) {
        if (record.type == RECORD_CHECKSUM) {
            world.checksums.push_back(record.checksum);
            world.echoes.push_back(record.checksum);
            world.checksumTimes.push_back(world.nowMs);
            ++checksums;
        }
    }
    world.maxChecksumsAtOnce = std::max(world.maxChecksumsAtOnce, checksums);
}

inline int testedReceive(std::string& message, int timeoutMs)
{
    const std::int64_t until = world.nowMs + timeoutMs;
    while (world.nowMs < until && !messageDue() && !cut() && world.nowMs < WORLD_LIMIT_MS) {
        runWorld(world.nowMs + 1);
    }
    if (world.nowMs >= WORLD_LIMIT_MS || (cut() && !world.cutNoticed)) {
        world.cutNoticed = true;
        return TRANSPORT_CLOSED;
    }
    if (!messageDue()) {
        return 0;
    }
    message = world.wires[world.tested].fromRoom.front().second;
    world.wires[world.tested].fromRoom.pop_front();
    return 1;
}

inline void testedClose() {}

inline bool testedReconnect()
{
    if (cut() || world.nowMs >= WORLD_LIMIT_MS) {
        return false;
    }
    world.cutNoticed = false;
    return joinRoom(world.room) == world.tested;
}

constexpr SessionTransport WIRE = {testedSend, testedReceive, testedClose, testedReconnect};

inline std::int64_t localNowMs()
{
    return world.nowMs;
}

inline void localSleep(int milliseconds)
{
    runWorld(world.nowMs + milliseconds);
}

// This side's player types each of its keys in the middle of its tick on this side's clock.
inline int localKeys(PcKey* keys, int capacity, int)
{
    int count = 0;
    for (; world.startedAtMs >= 0 && world.typed < world.script.size() && count < capacity;
         ++world.typed) {
        const Typed& key = world.script[world.typed];
        const std::int64_t late =
            world.lateFromTick >= 0 && key.tick >= world.lateFromTick ? world.lateByMs : 0;
        const std::int64_t atMs = world.startedAtMs + key.tick * TICK_MS - TICK_MS / 2 + late;
        if (atMs > world.nowMs) {
            break;
        }
        if (key.side == world.tested) {
            keys[count++] = key.key;
        }
    }
    if (count == 0 && sessionState() != SESSION_PLAYING) {
        return READ_CLOSED; // this player is done once the session is
    }
    return count;
}

// As screenText() reads the console's model: rows without their trailing blanks.
inline std::string frameText(const Screen& screen)
{
    std::string text;
    for (int row = 0; row < std::min(screen.rows, MIN_ROWS); ++row) {
        std::string line;
        for (int column = 0; column < std::min(screen.columns, MIN_COLUMNS); ++column) {
            line += static_cast<char>(screen.cells[row * screen.columns + column].glyph);
        }
        text += line.substr(0, line.find_last_not_of(' ') + 1) + (row + 1 < MIN_ROWS ? "\n" : "");
    }
    return text;
}

// What a terminal shows: each frame changes only the cells it says changed, as the terminal
// device draws them, so a frame that leaves out what it should redraw shows here.
inline void drawOnTerminal(const Screen& screen)
{
    world.terminal.resize(static_cast<std::size_t>(screen.columns * screen.rows),
                          Cell{' ', COLOR_LIGHT_GREY, COLOR_BLACK});
    world.terminalColumns = screen.columns;
    for (int at = std::max(0, screen.dirtyFirst); at <= screen.dirtyLast; ++at) {
        world.terminal[static_cast<std::size_t>(at)] = screen.cells[at];
    }
}

inline std::string terminalText()
{
    const int rows = world.terminalColumns == 0
                         ? 0
                         : static_cast<int>(world.terminal.size()) / world.terminalColumns;
    return frameText(Screen{world.terminal.data(), world.terminalColumns, rows, 0, 0, 0, -1});
}

inline void localPresent(const Screen& screen)
{
    world.shown.push_back(timedScreen(world.nowMs - world.startedAtMs, frameText(screen), screen));
    drawOnTerminal(screen);
    world.local.present(screen);
}

inline bool localTakeRepaint(int* columns, int* rows)
{
    const bool small =
        world.smallReported == 0 && world.smallFromMs >= 0 && world.nowMs >= world.smallFromMs;
    const bool big = world.smallReported == 1 && world.nowMs >= world.smallToMs;
    if (!small && !big) {
        return false;
    }
    ++world.smallReported;
    *columns = small ? MIN_COLUMNS - 10 : MIN_COLUMNS;
    *rows = small ? MIN_ROWS - 5 : MIN_ROWS;
    return true;
}

inline int recordingReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER && sessionState() == SESSION_PLAYING) {
        world.screens.push_back(screenText());
        world.terminalScreens.push_back(terminalText());
    }
    return world.played.readKeys(keys, capacity, timeoutMs);
}

struct Troubles {
    std::int64_t freezeFromMs = -1; // after the game started, on this side's wire
    std::int64_t freezeMs = 0;
    std::int64_t cutAtMs = -1;
    std::int64_t cutForMs = 0;
    std::int64_t otherCutAtMs = -1; // the other side is lost for good
    std::int64_t smallFromMs = -1;  // this side's window is too small
    std::int64_t smallForMs = 0;
    std::int64_t otherSmallFromMs = -1; // the other side's window is too small
    std::int64_t otherSmallForMs = 0;
    int lateFromTick = -1;     // this side types its keys of these ticks
    std::int64_t lateByMs = 0; // this much later (after a hold, to keep the game)
    int corruptTick = -1;      // the first key the room sends at or after it turns
};

inline bool sessionStillPlays()
{
    return sessionState() == SESSION_PLAYING;
}

// Plays the script as `tested`, the other side scripted, through the network; false when the
// game did not start. `recorded`: a recording is made of it into recorded_play::recordedBytes,
// and its frames kept in recorded_play::frames.
inline bool playAs(int tested, const std::vector<Typed>& script, const Network& network,
                   const Troubles& troubles = Troubles{}, bool recorded = false)
{
    startHeadlessGame();
    world = World{};
    world.network = network;
    world.tested = tested;
    world.script = script;
    world.room = openRoom(SEED);
    world.jitterState = static_cast<unsigned>(tested + 1);
    world.startedAtMs = -1;
    world.freezeFromMs = world.freezeToMs = world.cutAtMs = world.cutUntilMs = -1;
    world.otherCutAtMs = world.smallFromMs = world.smallToMs = -1;
    world.otherSmallFromMs = world.otherSmallToMs = -1;
    world.lateFromTick = troubles.lateFromTick;
    world.lateByMs = troubles.lateByMs;
    world.corruptTick = troubles.corruptTick;
    world.local = consoleDevice();
    ConsoleDevice local = world.local;
    local.present = localPresent;
    local.readKeys = localKeys;
    local.sleep = localSleep;
    local.nowMs = localNowMs;
    local.takeRepaint = localTakeRepaint;

    // The other side comes first when it is the host.
    joinRoom(world.room);
    joinRoom(world.room);
    otherSends(recordBytes({.type = RECORD_HELLO, .version = PROTOCOL_VERSION}));
    if (recorded) {
        recorded_play::recordedBytes.clear();
        setRecordingSink(recorded_play::keepBytes);
    }
    openSession(recorded ? recordingTransport(WIRE) : WIRE, local);
    while ((waitForGame(TICK_MS) == SESSION_CONNECTING || sessionState() == SESSION_WAITING) &&
           world.nowMs < WORLD_LIMIT_MS) {
    }
    if (sessionState() != SESSION_PLAYING) {
        return false;
    }
    world.startedAtMs = world.nowMs;
    const std::int64_t start = world.startedAtMs;
    if (troubles.freezeFromMs >= 0) {
        world.freezeFromMs = start + troubles.freezeFromMs;
        world.freezeToMs = world.freezeFromMs + troubles.freezeMs;
    }
    if (troubles.cutAtMs >= 0) {
        world.cutAtMs = start + troubles.cutAtMs;
        world.cutUntilMs = world.cutAtMs + troubles.cutForMs;
    }
    if (troubles.otherCutAtMs >= 0) {
        world.otherCutAtMs = start + troubles.otherCutAtMs;
    }
    if (troubles.smallFromMs >= 0) {
        world.smallFromMs = start + troubles.smallFromMs;
        world.smallToMs = world.smallFromMs + troubles.smallForMs;
    }
    if (troubles.otherSmallFromMs >= 0) {
        world.otherSmallFromMs = start + troubles.otherSmallFromMs;
        world.otherSmallToMs = world.otherSmallFromMs + troubles.otherSmallForMs;
    }
    world.played = sessionDevice();
    ConsoleDevice recording = world.played;
    recording.readKeys = recordingReadKeys;
    replaceConsoleDevice(recorded ? recordingDevice(recording, sessionStillPlays) : recording);
    if (recorded) {
        recorded_play::keepFrames();
    }
    runGameSeeded(sessionSeed());
    if (recorded) {
        stopRecording();
        setRecordingSink(nullptr);
    }
    return true;
}

} // namespace virtual_wires
