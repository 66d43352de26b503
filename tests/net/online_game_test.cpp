// Two games in two processes and the server on 127.0.0.1, as a host and a guest play them:
// each types on its own (scripted) keyboard at real times, and both must show the same screen
// at every key wait; when the host leaves with X, the guest is told the other player left.
// The guest plays straight to the server, or through a relay that holds every byte for half a
// round trip each way: the game's steps keep their pace whatever the round trip. The relay may
// also cut the guest's connection, which comes back by itself into the same game. Bounded: each
// game lasts about eight seconds, and every wait has a limit.
#include "net/delaying_relay.h"
#include "net/two_sides.h"
#include "support/case_name.h"

#include "engine/game_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace
{

using namespace two_sides;

constexpr int DIRECT = -1; // no relay between the guest and the server
// The designed pace is a step every TICKS_PER_STEP ticks; a busy machine may stretch it a
// little, and a side waiting on the other's keys would stretch it a lot.
constexpr int STEP_MS_LOW = 200;
constexpr int STEP_MS_HIGH = 400;

// The guest answers the menu and pauses; the host starts play, goes on after the pause,
// ends the game and leaves at the game-over prompt. Play starts when the title's countdown
// runs out, about three seconds in; the steps are timed from then until the first turn, while
// nobody types.
const Scripts SCRIPTS = {{{900, {false, ' '}},
                          {5000, {true, ARROW_DOWN}},
                          {6300, {false, ' '}},
                          {6900, {false, 'e'}},
                          {7700, {false, 'x'}}},
                         {{300, {false, '1'}}, {5100, {true, ARROW_UP}}, {5700, {false, 'p'}}},
                         {3500, 4950}};

struct Route {
    const char* name;
    int roundTripMs;  // through the relay, or DIRECT
    int cutAfterMs;   // the guest's connection is cut this long after it is made
    int cutForMs = 0; // and its tries to come back are refused this long
};

constexpr int NO_CUT = -1;
// While the title counts down: the guest comes back by itself and the game goes on from there.
constexpr int CUT_AFTER_MS = 1500;
constexpr int CUT_FOR_MS = 1000;

const Route ROUTES[] = {{"Direct", DIRECT, NO_CUT},
                        {"RoundTrip0ms", 0, NO_CUT},
                        {"RoundTrip60ms", 60, NO_CUT},
                        {"RoundTrip200ms", 200, NO_CUT},
                        {"CutAndRejoin", 60, CUT_AFTER_MS, CUT_FOR_MS}};

// A case reads as its route in the test's name.
void PrintTo(const Route& route, std::ostream* out)
{
    *out << route.name;
}

Route route;

int relayPort(int serverPort)
{
    return delaying_relay::startRelay(serverPort, route.roundTripMs, route.cutAfterMs,
                                      route.cutForMs);
}

class OnlineGame : public ::testing::TestWithParam<Route>
{
};

TEST_P(OnlineGame, HostAndGuestSeeTheSameScreensAtTheirPaceUntilTheHostLeaves)
{
    route = GetParam();
    const PlayedGame game =
        playHostAndGuest(SCRIPTS, route.roundTripMs == DIRECT ? nullptr : relayPort);
    delaying_relay::stopRelay();
    if (route.cutAfterMs != NO_CUT) {
        EXPECT_EQ(delaying_relay::relay.relayed, 2) << "the guest came back once, after the cut";
    }
    ASSERT_TRUE(game.serverStarted);
    const std::vector<std::string>& host = game.host.screens;
    ASSERT_GE(host.size(), 4u) << game.host.ending << " / " << game.guest.ending << " "
                               << game.guest.screens.size();
    ASSERT_EQ(host.size(), game.guest.screens.size()) << game.guest.ending;
    for (std::size_t at = 0; at < host.size(); ++at) {
        EXPECT_EQ(host[at], game.guest.screens[at]) << "key wait " << at;
    }
    EXPECT_NE(host[2].find("Crawlix paused"), std::string::npos) << host[2];
    EXPECT_NE(host[3].find("Game Over"), std::string::npos) << host[3];
    EXPECT_EQ(game.host.ending, std::to_string(SESSION_LEFT) + ":" + std::to_string(0));
    EXPECT_EQ(game.guest.ending,
              std::to_string(SESSION_ENDED) + ":" + std::to_string(END_OTHER_LEFT));

    if (route.cutAfterMs == NO_CUT) { // a cut holds the game a while: the steps come later
        EXPECT_GE(game.guest.meanStepMs, STEP_MS_LOW);
        EXPECT_LE(game.guest.meanStepMs, STEP_MS_HIGH);
    }
    RecordProperty("guest_mean_step_ms", game.guest.meanStepMs);
    std::printf("%s: guest's mean step %d ms, host's %d ms\n", GetParam().name,
                game.guest.meanStepMs, game.host.meanStepMs);
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, OnlineGame, ::testing::ValuesIn(ROUTES), caseName<Route>);

} // namespace
