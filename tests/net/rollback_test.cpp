// One side's real session against a room and a scripted other side, on a virtual clock and
// virtual wires that add latency, jitter, freezes and cuts. The game both sides play is the
// one-keyboard game with every key on the tick its own player typed it in; this side shows it
// at its own clock, its own turns at once, and never shows what is then taken back.
#include "net/message_records.h"
#include "net/room.h"
#include "net/session.h"

#include "console/console.h"
#include "devices/headless/console_model.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "support/case_name.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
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

// The guest answers the menu with "1" (online play is always for two), the host the legend;
// both steer with arrows and letters, the guest pauses and the host goes on, the host ends the
// game and the guest leaves (X) at the menu. Play starts when the legend is answered.
const std::vector<Typed> GAME = {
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

std::string terminalBytes(const PcKey& shared)
{
    const std::map<int, std::string> arrows = {{ARROW_UP, "\x1b[A"},
                                               {ARROW_LEFT, "\x1b[D"},
                                               {ARROW_DOWN, "\x1b[B"},
                                               {ARROW_RIGHT, "\x1b[C"}};
    return shared.extended ? arrows.at(shared.value)
                           : std::string(1, static_cast<char>(shared.value));
}

// Every tick's keys as the room orders them: the host's, then the guest's.
std::map<int, std::string> oneKeyboard(const std::vector<Typed>& typed)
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

struct TimedScreen {
    std::int64_t atMs;
    std::string text;
};
std::vector<TimedScreen> oneKeyboardFrames;
ConsoleDevice oneKeyboardDevice;

void recordOneKeyboardFrame(const Screen& screen)
{
    oneKeyboardDevice.present(screen);
    oneKeyboardFrames.push_back(TimedScreen{consoleClockMs(), screenText()});
}

// The screens at the key waits, and every frame with its time.
std::vector<std::string> playOneKeyboard(const std::vector<Typed>& typed)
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

std::string frameAt(const std::vector<TimedScreen>& frames, std::int64_t atMs)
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

void PrintTo(const Network& network, std::ostream* out)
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
    std::int64_t otherCutAtMs; // the other side's connection is lost for good here
    std::int64_t smallFromMs;  // this side's window is too small from here
    std::int64_t smallToMs;    // to here
    int smallReported;         // resizes reported so far (0, 1 or 2)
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
    std::vector<std::uint32_t> checksums;
    std::vector<std::int64_t> checksumTimes;
    int maxChecksumsAtOnce;
    ConsoleDevice local;
    ConsoleDevice played;
};
World world;

int jitter()
{
    world.jitterState = world.jitterState * 1103515245u + 12345u;
    return world.network.jitterMs == 0
               ? 0
               : static_cast<int>((world.jitterState >> 16) % (world.network.jitterMs + 1));
}

bool frozen(std::int64_t atMs)
{
    return atMs >= world.freezeFromMs && atMs < world.freezeToMs;
}

bool cut()
{
    return world.nowMs >= world.cutAtMs && world.nowMs < world.cutUntilMs;
}

// Turns the first arrow the room sends at or after the chosen tick into another, as a fault on
// the way would.
void corrupt(std::string& message)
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

void sendFromRoom(int side, std::string message)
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

void flushRoom()
{
    for (int side = 0; side < ROOM_SIDES; ++side) {
        sendFromRoom(side, takeOutbox(world.room, side));
    }
}

void otherSends(const std::string& message)
{
    world.wires[1 - world.tested].toRoom.emplace_back(world.nowMs, message);
}

std::string recordBytes(const Record& record)
{
    std::string message;
    encodeRecord(record, message);
    return message;
}

void otherHears(const std::string& message)
{
    for (const Record& record : messageRecords(message)) {
        if (record.type == RECORD_PING) {
            otherSends(recordBytes({.type = RECORD_PONG, .sequence = record.sequence}));
        } else if (record.type == RECORD_START) {
            world.otherStarted = true;
            world.otherWindow = record.window;
            world.otherNextCloseMs = world.nowMs;
        } else if (record.type == RECORD_ADVANCE) {
            world.otherFinal += record.ticks;
        }
    }
}

// The other side closes its ticks on its own clock, with the keys its player typed in each.
void otherClock()
{
    if (!world.otherStarted || world.otherGone) {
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

void deliverToRoom(int side)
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

void deliverToOther()
{
    Wire& wire = world.wires[1 - world.tested];
    while (!wire.fromRoom.empty() && wire.fromRoom.front().first <= world.nowMs) {
        otherHears(wire.fromRoom.front().second);
        wire.fromRoom.pop_front();
    }
}

// Everything in the world up to `untilMs`, a millisecond at a time.
void runWorld(std::int64_t untilMs)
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

bool messageDue()
{
    const Wire& wire = world.wires[world.tested];
    return !wire.fromRoom.empty() && wire.fromRoom.front().first <= world.nowMs &&
           !frozen(world.nowMs);
}

//-----------------------------------------------------------------------------
// This side's wire, keyboard and clock
//-----------------------------------------------------------------------------

void testedSend(const std::string& message)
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

int testedReceive(std::string& message, int timeoutMs)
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

void testedClose() {}

bool testedReconnect()
{
    if (cut() || world.nowMs >= WORLD_LIMIT_MS) {
        return false;
    }
    world.cutNoticed = false;
    return joinRoom(world.room) == world.tested;
}

constexpr SessionTransport WIRE = {testedSend, testedReceive, testedClose, testedReconnect};

std::int64_t localNowMs()
{
    return world.nowMs;
}

void localSleep(int milliseconds)
{
    runWorld(world.nowMs + milliseconds);
}

// This side's player types each of its keys in the middle of its tick on this side's clock.
int localKeys(PcKey* keys, int capacity, int)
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
std::string frameText(const Screen& screen)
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

void localPresent(const Screen& screen)
{
    world.shown.push_back(TimedScreen{world.nowMs - world.startedAtMs, frameText(screen)});
    world.local.present(screen);
}

bool localTakeRepaint(int* columns, int* rows)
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

int recordingReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER && sessionState() == SESSION_PLAYING) {
        world.screens.push_back(screenText());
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
    int lateFromTick = -1;     // this side types its keys of these ticks
    std::int64_t lateByMs = 0; // this much later (after a hold, to keep the game)
    int corruptTick = -1;      // the first key the room sends at or after it turns
};

// Plays the script as `tested`, the other side scripted, through the network.
void playAs(int tested, const std::vector<Typed>& script, const Network& network,
            const Troubles& troubles = Troubles{})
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
    ASSERT_EQ(joinRoom(world.room), 0);
    ASSERT_EQ(joinRoom(world.room), 1);
    otherSends(recordBytes({.type = RECORD_HELLO, .version = PROTOCOL_VERSION}));
    openSession(WIRE, local);
    while (waitForGame(TICK_MS) == SESSION_CONNECTING || sessionState() == SESSION_WAITING) {
        ASSERT_LT(world.nowMs, WORLD_LIMIT_MS);
    }
    ASSERT_EQ(sessionState(), SESSION_PLAYING);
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
    world.played = sessionDevice();
    ConsoleDevice recording = world.played;
    recording.readKeys = recordingReadKeys;
    replaceConsoleDevice(recording);
    runGameSeeded(sessionSeed());
}

const Network NETWORKS[] = {
    {"Direct", 0, 0},
    {"OneWay30ms", 30, 0},
    {"OneWay100ms", 100, 0},
    {"OneWay100msJitter50", 100, 50},
    {"OneWay200msJitter100", 200, 100},
};

// A player's own turns are promised as on one keyboard up to this much each way, jitter included.
constexpr int PROMISED_ONE_WAY_MS = 150;

class Networks : public ::testing::TestWithParam<Network>
{
};

// Both sides see the one-keyboard game at every key wait, and send the same checksums.
TEST_P(Networks, BothSidesPlayTheOneKeyboardGame)
{
    const std::vector<std::string> expected = playOneKeyboard(GAME);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_NE(expected[2].find("Crawlix paused"), std::string::npos) << expected[2];
    EXPECT_NE(expected[3].find("Both players got"), std::string::npos) << expected[3];

    std::vector<std::uint32_t> checksums[ROOM_SIDES];
    for (int side : {PLAYER_HOST, PLAYER_GUEST}) {
        playAs(side, GAME, GetParam());
        EXPECT_EQ(world.screens, expected) << "as player " << side + 1;
        EXPECT_LE(world.maxChecksumsAtOnce, 1);
        checksums[side] = world.checksums;
    }
    const std::size_t common = std::min(checksums[0].size(), checksums[1].size());
    EXPECT_GE(common, 15u);
    for (std::size_t at = 0; at < common; ++at) {
        EXPECT_EQ(checksums[0][at], checksums[1][at]) << "checksum " << at;
    }
}

// A player's own turn shows at the tick it was typed in, as on one keyboard, up to a round trip
// of a quarter of a second and its jitter: the screen this side shows half a tick after each of
// its turns (and a step or two later) is the one-keyboard game's at that time. (On a longer
// round trip this side may wait at times, before the other's death or command it cannot yet
// rule out.)
TEST_P(Networks, OwnTurnsShowAsOnOneKeyboard)
{
    if (GetParam().oneWayMs + GetParam().jitterMs > PROMISED_ONE_WAY_MS) {
        GTEST_SKIP() << "beyond the round trip a player's own turns are promised for";
    }
    playOneKeyboard(GAME);
    const std::vector<TimedScreen> expected = oneKeyboardFrames;
    for (int side : {PLAYER_HOST, PLAYER_GUEST}) {
        playAs(side, GAME, GetParam());
        for (const Typed& key : GAME) {
            int player = 0;
            char direction = 0;
            if (key.side != side || !keySteers(key.key, &player, &direction)) {
                continue;
            }
            for (int later : {0, TICKS_PER_STEP, 2 * TICKS_PER_STEP}) {
                const std::int64_t atMs = (key.tick + later) * TICK_MS + TICK_MS / 2;
                EXPECT_EQ(frameAt(world.shown, atMs), frameAt(expected, atMs))
                    << "player " << side + 1 << ", turn at tick " << key.tick << ", " << later
                    << " ticks later";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rollback, Networks, ::testing::ValuesIn(NETWORKS), caseName<Network>);

bool shownAnywhere(const char* text)
{
    return std::any_of(world.shown.begin(), world.shown.end(), [text](const TimedScreen& frame) {
        return frame.text.find(text) != std::string::npos;
    });
}

// Troubles on the guest's wire in the middle of play, after the guest's last key but the X it
// leaves with at the menu, which it types late enough to find the menu.
struct Trouble {
    const char* name;
    Troubles troubles;
    const char* notice; // what the guest's screen says meanwhile
};

constexpr std::int64_t TROUBLE_AT_MS = 320 * TICK_MS;
constexpr int LEAVING_TICK = 460;

const Trouble TROUBLES[] = {
    {"Freeze10s",
     {.freezeFromMs = TROUBLE_AT_MS,
      .freezeMs = 10000,
      .lateFromTick = LEAVING_TICK,
      .lateByMs = 12000},
     "Waiting for player 1..."},
    {"CutAndRejoin",
     {.cutAtMs = TROUBLE_AT_MS, .cutForMs = 3000, .lateFromTick = LEAVING_TICK, .lateByMs = 6000},
     "Connection lost: coming back..."},
    {"WindowTooSmall",
     {.smallFromMs = TROUBLE_AT_MS,
      .smallForMs = 4000,
      .lateFromTick = LEAVING_TICK,
      .lateByMs = 6000},
     nullptr},
};

void PrintTo(const Trouble& trouble, std::ostream* out)
{
    *out << trouble.name;
}

class Troubled : public ::testing::TestWithParam<Trouble>
{
};

// The game holds while the guest's connection is frozen, cut or its window too small, says so,
// and then goes on as if nothing happened: the same game, no step lost or jumped.
TEST_P(Troubled, TheGameHoldsAndGoesOnUnchanged)
{
    const std::vector<std::string> expected = playOneKeyboard(GAME);
    const Network network = {"OneWay100ms", 100, 20};
    playAs(PLAYER_GUEST, GAME, network, GetParam().troubles);
    EXPECT_EQ(world.screens, expected);
    EXPECT_EQ(sessionState(), SESSION_LEFT) << sessionEndReason();
    EXPECT_LE(world.maxChecksumsAtOnce, 1);
    if (GetParam().notice != nullptr) {
        EXPECT_TRUE(shownAnywhere(GetParam().notice));
    }
}

INSTANTIATE_TEST_SUITE_P(Rollback, Troubled, ::testing::ValuesIn(TROUBLES), caseName<Trouble>);

// The other player's connection is lost for good: this side shows the wait with a countdown,
// and when the window to come back closes, the session ends with the one-line reason.
TEST(Rollback, TheRejoinWindowClosesWithTheLostPlayersReason)
{
    playAs(PLAYER_HOST, GAME, NETWORKS[2], Troubles{.otherCutAtMs = TROUBLE_AT_MS});
    EXPECT_EQ(sessionState(), SESSION_ENDED);
    EXPECT_EQ(sessionEndReason(), END_OTHER_LOST);
    EXPECT_TRUE(shownAnywhere("Waiting for player 2 to come back... 60 s (X leaves)"));
    EXPECT_TRUE(shownAnywhere("Waiting for player 2 to come back... 1 s (X leaves)"));
    const std::int64_t endedMs = world.nowMs - world.startedAtMs;
    EXPECT_GE(endedMs, TROUBLE_AT_MS + ROOM_REJOIN_TICKS * TICK_MS);
    EXPECT_LT(endedMs, TROUBLE_AT_MS + ROOM_REJOIN_TICKS * TICK_MS + 2000);
}

// The other player steers away from the wall a tick before its snake would hit it. On a long
// round trip this side learns of the turn only after that step was due: it waits for the turn
// rather than show a death it would have to take back.
TEST(Rollback, APredictedDeathIsNeverShown)
{
    // Player 2 starts 35 cells from the left wall heading left: its 36th step would kill it.
    // Player 1 turns away from its own wall early, and player 2 from the top one later.
    const int fatalStep = 40 + 36 * TICKS_PER_STEP;
    const std::vector<Typed> dodge = {
        {10, PLAYER_GUEST, {false, '1'}},
        {40, PLAYER_HOST, {false, ' '}},
        {100, PLAYER_HOST, {true, ARROW_DOWN}},
        {130, PLAYER_HOST, {true, ARROW_LEFT}},
        {fatalStep - 2, PLAYER_GUEST, {false, 'w'}},
        {250, PLAYER_GUEST, {false, 'd'}},
        {300, PLAYER_HOST, {false, 'e'}},
        {340, PLAYER_HOST, {false, ' '}},
        {380, PLAYER_GUEST, {false, 'x'}},
    };
    const std::vector<std::string> expected = playOneKeyboard(dodge);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_NE(expected[2].find("Both players got"), std::string::npos) << expected[2];
    playAs(PLAYER_HOST, dodge, NETWORKS[4]);
    EXPECT_EQ(world.screens, expected);
    for (const TimedScreen& frame : world.shown) {
        EXPECT_EQ(frame.text.find("died"), std::string::npos) << frame.text;
    }
}

// A pause of more than a minute is an honest wait: the session goes on, a checksum at a time.
TEST(Rollback, APauseOfMoreThanAMinuteEndsNothing)
{
    std::vector<Typed> longPause = GAME;
    for (Typed& key : longPause) {
        key.tick += key.tick >= 230 ? 1400 : 0; // the pause is answered 70 s later
    }
    const std::vector<std::string> expected = playOneKeyboard(longPause);
    playAs(PLAYER_GUEST, longPause, NETWORKS[3]);
    EXPECT_EQ(world.screens, expected);
    EXPECT_EQ(sessionState(), SESSION_LEFT);
    EXPECT_LE(world.maxChecksumsAtOnce, 1);
    EXPECT_GE(world.checksums.size(), 80u);
}

// A key altered on the way makes this side's game another: its checksums differ from the other
// side's, and the room ends the session for both as out of step.
TEST(Rollback, AKeyAlteredOnTheWayEndsTheSessionAsOutOfStep)
{
    playAs(PLAYER_HOST, GAME, NETWORKS[2]);
    const std::vector<std::uint32_t> host = world.checksums;
    playAs(PLAYER_GUEST, GAME, NETWORKS[2], Troubles{.corruptTick = 100});
    const std::vector<std::uint32_t> guest = world.checksums;

    Room judge = openRoom(SEED);
    joinRoom(judge);
    joinRoom(judge);
    for (int side = 0; side < ROOM_SIDES; ++side) {
        receiveInRoom(judge, side, recordBytes({.type = RECORD_HELLO, .version = PROTOCOL_VERSION}),
                      0);
    }
    for (int side = 0; side < ROOM_SIDES; ++side) {
        for (const Record& record : messageRecords(takeOutbox(judge, side))) {
            if (record.type == RECORD_PING) {
                receiveInRoom(judge, side,
                              recordBytes({.type = RECORD_PONG, .sequence = record.sequence}), 0);
            }
        }
    }
    for (int round = 1; round < ROOM_PINGS; ++round) {
        for (int side = 0; side < ROOM_SIDES; ++side) {
            for (const Record& record : messageRecords(takeOutbox(judge, side))) {
                if (record.type == RECORD_PING) {
                    receiveInRoom(judge, side,
                                  recordBytes({.type = RECORD_PONG, .sequence = record.sequence}),
                                  0);
                }
            }
        }
    }
    ASSERT_TRUE(judge.started);
    for (std::size_t at = 0; at < std::min(host.size(), guest.size()) && !judge.ended; ++at) {
        receiveInRoom(judge, PLAYER_HOST,
                      recordBytes({.type = RECORD_CHECKSUM, .checksum = host[at]}), 0);
        receiveInRoom(judge, PLAYER_GUEST,
                      recordBytes({.type = RECORD_CHECKSUM, .checksum = guest[at]}), 0);
    }
    EXPECT_TRUE(judge.ended);
    for (int side = 0; side < ROOM_SIDES; ++side) {
        const std::vector<Record> told = messageRecords(takeOutbox(judge, side));
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().type, RECORD_END);
        EXPECT_EQ(told.back().reason, END_OUT_OF_STEP);
    }
}

// The host leaves (LEAVE) at a moment of the game: the guest's game stops there and it is told
// why.
struct Departure {
    const char* name;
    int tick;
    const char* lastScreen; // what the guest's last key wait showed
};

const Departure DEPARTURES[] = {
    {"Legend", 20, "Steer snake 2"},
    {"Play", 120, "Steer snake 2"},
    {"Pause", 215, "Crawlix paused"},
    {"GameOver", 380, "Both players got"},
};

void PrintTo(const Departure& departure, std::ostream* out)
{
    *out << departure.name;
}

class HostLeaves : public ::testing::TestWithParam<Departure>
{
};

TEST_P(HostLeaves, TheGuestsGameStopsThereAndItIsToldWhy)
{
    std::vector<Typed> script;
    for (const Typed& key : GAME) {
        if (key.tick < GetParam().tick) {
            script.push_back(key);
        }
    }
    script.push_back(Typed{GetParam().tick, PLAYER_HOST, {false, 'x'}});
    playAs(PLAYER_GUEST, script, NETWORKS[2]);
    EXPECT_EQ(sessionState(), SESSION_ENDED);
    EXPECT_EQ(sessionEndReason(), END_OTHER_LEFT);
    ASSERT_FALSE(world.screens.empty());
    EXPECT_NE(world.screens.back().find(GetParam().lastScreen), std::string::npos)
        << world.screens.back();
}

INSTANTIATE_TEST_SUITE_P(Rollback, HostLeaves, ::testing::ValuesIn(DEPARTURES),
                         caseName<Departure>);

} // namespace
