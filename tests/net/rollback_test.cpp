// One side's real session against a room and a scripted other side, on a virtual clock and
// virtual wires that add latency, jitter, freezes and cuts. The game both sides play is the
// one-keyboard game with every key on the tick its own player typed it in; this side shows it
// at its own clock, its own turns at once, and never shows what is then taken back.
#include "net/virtual_wires.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace virtual_wires;

const std::vector<Typed>& GAME = TWO_PLAYER_GAME;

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
        ASSERT_TRUE(playAs(side, GAME, GetParam()));
        EXPECT_EQ(world.screens, expected) << "as player " << side + 1;
        // ...and the player's terminal shows them whole, predictions and corrections between.
        EXPECT_EQ(world.terminalScreens, expected) << "as player " << side + 1;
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
        ASSERT_TRUE(playAs(side, GAME, GetParam()));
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
    {"OtherWindowTooSmall",
     {.otherSmallFromMs = TROUBLE_AT_MS,
      .otherSmallForMs = 4000,
      .lateFromTick = LEAVING_TICK,
      .lateByMs = 6000},
     "Waiting for player 1: its window is too small..."},
};

void PrintTo(const Trouble& trouble, std::ostream* out)
{
    *out << trouble.name;
}

class Troubled : public ::testing::TestWithParam<Trouble>
{
};

// The game holds while the guest's connection is frozen, cut or its window too small, or the
// host's window is, says why, and then goes on as if nothing happened: the same game, no step
// lost or jumped.
TEST_P(Troubled, TheGameHoldsAndGoesOnUnchanged)
{
    const std::vector<std::string> expected = playOneKeyboard(GAME);
    const Network network = {"OneWay100ms", 100, 20};
    ASSERT_TRUE(playAs(PLAYER_GUEST, GAME, network, GetParam().troubles));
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
    ASSERT_TRUE(playAs(PLAYER_HOST, GAME, NETWORKS[2], Troubles{.otherCutAtMs = TROUBLE_AT_MS}));
    EXPECT_EQ(sessionState(), SESSION_ENDED);
    EXPECT_EQ(sessionEndReason(), END_OTHER_LOST);
    EXPECT_TRUE(shownAnywhere("Waiting for player 2 to come back... 60 s (X leaves)"));
    EXPECT_TRUE(shownAnywhere("Waiting for player 2 to come back... 1 s (X leaves)"));
    const std::int64_t endedMs = world.nowMs - world.startedAtMs;
    EXPECT_GE(endedMs, TROUBLE_AT_MS + ROOM_REJOIN_TICKS * TICK_MS);
    EXPECT_LT(endedMs, TROUBLE_AT_MS + ROOM_REJOIN_TICKS * TICK_MS + 2000);
}

// The other player steers away from a trail two ticks before its snake would hit it. On a long
// round trip this side learns of the turn only after that step was due: it never shows the death
// it would have to take back.
TEST(Rollback, APredictedDeathIsNeverShown)
{
    // Player 2 heads left from its start into player 1's trail. It turns up two ticks before the
    // step that would kill it, and right later. Player 1 turns away from its own wall early.
    std::vector<Typed> dodge = {
        {10, PLAYER_GUEST, {false, '1'}},       {40, PLAYER_HOST, {false, ' '}},
        {100, PLAYER_HOST, {true, ARROW_DOWN}}, {130, PLAYER_HOST, {true, ARROW_LEFT}},
        {300, PLAYER_HOST, {false, 'e'}},       {340, PLAYER_HOST, {false, ' '}},
        {380, PLAYER_GUEST, {false, 'x'}},
    };
    playOneKeyboard(dodge);
    const auto death = std::find_if(
        oneKeyboardFrames.begin(), oneKeyboardFrames.end(), [](const TimedScreen& frame) {
            return frame.text.find("Player 2 died") != std::string::npos;
        });
    ASSERT_NE(death, oneKeyboardFrames.end());
    const int fatalStep = static_cast<int>(death->atMs / TICK_MS);
    dodge.insert(dodge.begin() + 4, {{fatalStep - 2, PLAYER_GUEST, {false, 'w'}},
                                     {fatalStep + 2 * TICKS_PER_STEP, PLAYER_GUEST, {false, 'd'}}});
    const std::vector<std::string> expected = playOneKeyboard(dodge);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_NE(expected[2].find("Both players got"), std::string::npos) << expected[2];
    ASSERT_TRUE(playAs(PLAYER_HOST, dodge, NETWORKS[4]));
    EXPECT_EQ(world.screens, expected);
    for (const TimedScreen& frame : world.shown) {
        EXPECT_EQ(frame.text.find("died"), std::string::npos) << frame.text;
    }
    // Nor does this side hold its own steps for the turn: the other snake is guessed to turn
    // rather than die, so each step near the trail shows when one keyboard shows it.
    constexpr std::int64_t STEP_MS = TICKS_PER_STEP * TICK_MS;
    HeadAt before{-1, -1};
    for (const TimedScreen& step : oneKeyboardFrames) {
        const HeadAt head = step.heads[PLAYER_HOST];
        const bool nearTheTrail = std::abs(step.atMs - fatalStep * TICK_MS) <= 4 * STEP_MS;
        if (nearTheTrail && head.column >= 0 && !(head == before)) {
            const auto shown =
                std::find_if(world.shown.begin(), world.shown.end(), [&](const TimedScreen& frame) {
                    return frame.atMs >= step.atMs - STEP_MS && frame.heads[PLAYER_HOST] == head;
                });
            ASSERT_NE(shown, world.shown.end());
            EXPECT_LE(shown->atMs, step.atMs + TICK_MS) << "a step held back at " << step.atMs;
        }
        before = head;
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
    ASSERT_TRUE(playAs(PLAYER_GUEST, longPause, NETWORKS[3]));
    EXPECT_EQ(world.screens, expected);
    EXPECT_EQ(sessionState(), SESSION_LEFT);
    EXPECT_LE(world.maxChecksumsAtOnce, 1);
    EXPECT_GE(world.checksums.size(), 80u);
}

// A key altered on the way makes this side's game another: its checksums differ from the other
// side's, and the room ends the session for both as out of step.
TEST(Rollback, AKeyAlteredOnTheWayEndsTheSessionAsOutOfStep)
{
    ASSERT_TRUE(playAs(PLAYER_HOST, GAME, NETWORKS[2]));
    const std::vector<std::uint32_t> host = world.checksums;
    ASSERT_TRUE(playAs(PLAYER_GUEST, GAME, NETWORKS[2], Troubles{.corruptTick = 100}));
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
    ASSERT_TRUE(playAs(PLAYER_GUEST, script, NETWORKS[2]));
    EXPECT_EQ(sessionState(), SESSION_ENDED);
    EXPECT_EQ(sessionEndReason(), END_OTHER_LEFT);
    ASSERT_FALSE(world.screens.empty());
    EXPECT_NE(world.screens.back().find(GetParam().lastScreen), std::string::npos)
        << world.screens.back();
}

INSTANTIATE_TEST_SUITE_P(Rollback, HostLeaves, ::testing::ValuesIn(DEPARTURES),
                         caseName<Departure>);

} // namespace
