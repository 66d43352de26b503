// An online game recorded from either side, over a network with latency and jitter: played back
// with nobody at the keyboard, it shows the frames the game showed on that side, at the same
// ticks, up to the end the other player's leaving made.
#include "net/virtual_wires.h"
#include "record/recorded_play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace virtual_wires;

// The guest answers the menu, the host the legend; both steer, the guest pauses and the host
// goes on; then the other side of the one recording leaves.
std::vector<Typed> game(int tested)
{
    return {{10, PLAYER_GUEST, {false, '1'}},       {40, PLAYER_HOST, {false, ' '}},
            {100, PLAYER_HOST, {true, ARROW_DOWN}}, {121, PLAYER_GUEST, {true, ARROW_UP}},
            {150, PLAYER_HOST, {false, 'D'}},       {170, PLAYER_GUEST, {false, 'a'}},
            {200, PLAYER_GUEST, {false, 'p'}},      {230, PLAYER_HOST, {false, ' '}},
            {260, PLAYER_HOST, {true, ARROW_UP}},   {281, PLAYER_GUEST, {true, ARROW_RIGHT}},
            {330, 1 - tested, {false, 'x'}}};
}

class RecordedOnline : public ::testing::TestWithParam<int>
{
};

TEST_P(RecordedOnline, PlaysBackFrameForFrame)
{
    const int tested = GetParam();
    ASSERT_TRUE(playAs(tested, game(tested), Network{"OneWay60msJitter30", 60, 30}, Troubles{},
                       /*recorded=*/true));
    const std::vector<recorded_play::Frame> played = recorded_play::frames;
    const std::string lastScreen = screenText();
    bool paused = false;
    for (const std::string& screen : world.screens) {
        paused = paused || screen.find("Crawlix paused") != std::string::npos;
    }
    EXPECT_TRUE(paused);

    const std::vector<recorded_play::Frame> replayed =
        recorded_play::playBack(recorded_play::recordedBytes);
    EXPECT_EQ(screenText(), lastScreen);
    EXPECT_EQ(replayed, played);
}

INSTANTIATE_TEST_SUITE_P(Sides, RecordedOnline, ::testing::Values(PLAYER_HOST, PLAYER_GUEST),
                         [](const ::testing::TestParamInfo<int>& side) {
                             return std::string(side.param == PLAYER_HOST ? "Host" : "Guest");
                         });

} // namespace
