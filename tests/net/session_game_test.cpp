// The online game as a player's console shows it around the session: the waiting screen says
// which snake is the player's own, and X at a prompt (the pause here) leaves the session and
// does nothing more: the game does not go on with nobody at the other snake, and the player is
// back at its own welcome menu, as after a session that ended.
#include "net/session_game.h"
#include "net/virtual_wires.h"

#include "engine/game_state.h"
#include "support/case_name.h"
#include "support/screen_expect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace virtual_wires;

//-----------------------------------------------------------------------------
// The waiting screen
//-----------------------------------------------------------------------------

bool waitingSaid;

void quietSend(const std::string&) {}

// The server says the player is in the room, and nothing more.
int waitingReceive(std::string& message, int timeoutMs)
{
    if (!waitingSaid) {
        waitingSaid = true;
        message = recordBytes({.type = RECORD_WAITING});
        return 1;
    }
    consoleDevice().sleep(timeoutMs);
    return 0;
}

void quietClose() {}

// The player stops waiting with X as soon as it looks.
int typeX(PcKey* keys, int capacity, int)
{
    if (capacity > 0) {
        keys[0] = PcKey{false, 'x'};
    }
    return 1;
}

struct SeatCase {
    const char* name;
    int seat;
};

const SeatCase SEAT_CASES[] = {
    {"host", PLAYER_HOST},
    {"guest", PLAYER_GUEST},
    {"room", SEAT_FIRST_TO_JOIN},
};

class WaitingScreen : public ::testing::TestWithParam<SeatCase>
{
};

// "player 1 (red)" in its snake's colour, on the row so far.
void addPlayer(ExpectedScreen& screen, int player)
{
    addToRow(screen, player == PLAYER_HOST ? "player 1 (red)" : "player 2 (magenta)",
             playerColor(player));
}

TEST_P(WaitingScreen, SaysWhichSnakeIsThePlayersOwn)
{
    startHeadlessGame();
    ConsoleDevice local = consoleDevice();
    local.readKeys = typeX;
    replaceConsoleDevice(local);
    waitingSaid = false;
    playSession(SessionTransport{quietSend, waitingReceive, quietClose, nullptr},
                {"Joined somewhere.", "Waiting for the game to start."}, GetParam().seat);

    ExpectedScreen screen;
    addRows(screen, {"Crawlix online", "=============="}, COLOR_YELLOW);
    addRows(screen, {"", "Joined somewhere.", "Waiting for the game to start.", ""},
            COLOR_LIGHT_GREY);
    if (GetParam().seat == SEAT_FIRST_TO_JOIN) {
        addRow(screen, "The first to join is ", COLOR_LIGHT_GREY);
        addPlayer(screen, PLAYER_HOST);
        addToRow(screen, ", the other ", COLOR_LIGHT_GREY);
        addPlayer(screen, PLAYER_GUEST);
        addToRow(screen, ".", COLOR_LIGHT_GREY);
        addRow(screen, "The arrows or W/A/S/D steer your snake.", COLOR_LIGHT_GREY);
    } else {
        addRow(screen, "You are ", COLOR_LIGHT_GREY);
        addPlayer(screen, GetParam().seat);
        addToRow(screen, ": the arrows or W/A/S/D steer your snake.", COLOR_LIGHT_GREY);
    }
    addRows(screen, {"", "Press X to stop waiting..."}, COLOR_LIGHT_GREY);
    expectScreen(screen);
}

INSTANTIATE_TEST_SUITE_P(Session, WaitingScreen, ::testing::ValuesIn(SEAT_CASES),
                         caseName<SeatCase>);

//-----------------------------------------------------------------------------
// X at the pause
//-----------------------------------------------------------------------------

// The guest answers the menu, the host the legend; the host pauses, and leaves at the pause.
const std::vector<Typed> PAUSE_THEN_LEAVE = {
    {10, PLAYER_GUEST, {false, '1'}},
    {40, PLAYER_HOST, {false, ' '}},
    {150, PLAYER_HOST, {false, 'p'}},
    {200, PLAYER_HOST, {false, 'x'}},
};

std::vector<std::string> waitsAfterLeaving; // the screen at each key wait once the player left

// The script's keys while the session plays; once the player left, its first key wait is where
// the test looks, and the keyboard goes there.
int scriptedPlayer(PcKey* keys, int capacity, int timeoutMs)
{
    switch (sessionState()) {
    case SESSION_CONNECTING:
    case SESSION_WAITING:
        return 0;
    case SESSION_PLAYING:
        if (world.startedAtMs < 0) {
            world.startedAtMs = world.nowMs;
        }
        return localKeys(keys, capacity, timeoutMs);
    default:
        if (timeoutMs != READ_WAIT_FOREVER) {
            return 0;
        }
        waitsAfterLeaving.push_back(screenText());
        return READ_CLOSED;
    }
}

TEST(SessionGame, XAtThePauseLeavesAndBringsThePlayerBackToItsOwnWelcomeMenu)
{
    startHeadlessGame();
    world = World{};
    world.network = Network{"Direct", 0, 0};
    world.tested = PLAYER_HOST;
    world.script = PAUSE_THEN_LEAVE;
    world.room = openRoom(SEED);
    world.startedAtMs = -1;
    world.freezeFromMs = world.freezeToMs = world.cutAtMs = world.cutUntilMs = -1;
    world.otherCutAtMs = world.smallFromMs = world.smallToMs = world.lateFromTick = -1;
    world.corruptTick = -1;
    world.local = consoleDevice();
    ConsoleDevice local = world.local;
    local.present = localPresent;
    local.readKeys = scriptedPlayer;
    local.sleep = localSleep;
    local.nowMs = localNowMs;
    replaceConsoleDevice(local);
    joinRoom(world.room);
    joinRoom(world.room);
    otherSends(recordBytes({.type = RECORD_HELLO, .version = PROTOCOL_VERSION}));
    waitsAfterLeaving.clear();

    playSession(WIRE, {"Waiting."}, PLAYER_HOST);

    EXPECT_EQ(sessionState(), SESSION_LEFT);
    ASSERT_FALSE(waitsAfterLeaving.empty());
    EXPECT_NE(waitsAfterLeaving.front().find("Welcome to Crawlix"), std::string::npos)
        << waitsAfterLeaving.front();
    bool pauseShown = false;
    for (const TimedScreen& frame : world.shown) {
        pauseShown = pauseShown || frame.text.find("Crawlix paused") != std::string::npos;
    }
    EXPECT_TRUE(pauseShown);
}

} // namespace
