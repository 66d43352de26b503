// Games recorded as they are played, one or two players on one keyboard and against the
// computer, at the play options that change the game: played back, each shows the same frames
// at the same ticks of the game's clock, the last one included.
#include "record/recorded_play.h"

#include "console/console.h"
#include "devices/headless/console_model.h"
#include "devices/headless/headless.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace recorded_play;

constexpr std::uint32_t SEED = 20240601;
constexpr const char* UP = "\x1b[A";
constexpr const char* DOWN = "\x1b[B";
constexpr const char* RIGHT = "\x1b[C";
constexpr const char* LEFT = "\x1b[D";

struct Typed {
    std::int64_t atMs;
    const char* bytes;
};

struct PlayedCase {
    const char* name;
    PlayOptions options;
    std::vector<Typed> keys; // the keyboard is gone after the last
    const char* shownAtEnd;  // a text the last frame shows
};

void PrintTo(const PlayedCase& test, std::ostream* out)
{
    *out << test.name;
}

// Steering, a pause, the help screen and a redraw; two players' keys typed in one read; the
// two-player legend's countdown; a game that ends with the keyboard gone.
const PlayedCase PLAYED[] = {
    {"OnePlayer",
     PlayOptions{},
     {{0, "1"},
      {0, " "},
      {900, DOWN},
      {2100, LEFT},
      {2600, "p"},
      {3900, " "},
      {4400, DOWN},
      {4700, RIGHT},
      {5000, "H"},
      {6200, " "},
      {8000, "r"},
      {9100, DOWN}},
     "Score: 1"},
    {"TwoPlayersFastBuffered",
     PlayOptions{TICKS_PER_STEP_FAST, true, COMPUTER_OFF},
     {{0, "2"},
      {0, " "},
      {2600, DOWN},
      {2600, "w"},
      {3300, "\x1b[Da"},
      {4000, DOWN},
      {4020, RIGHT},
      {4800, "s"},
      {5500, "e"},
      {7700, " "},
      {8000, "2"},
      {8000, " "},
      {10500, "d"},
      {10600, UP}},
     "Player 2: 0"},
    {"AgainstTheComputer",
     PlayOptions{TICKS_PER_STEP, false, COMPUTER_HARD},
     {{0, "2"},
      {0, " "},
      {3000, DOWN},
      {4200, LEFT},
      {5000, "w"},
      {6300, DOWN},
      {6800, RIGHT},
      {9500, "r"}},
     "Player 2:"},
};

class Recorded : public ::testing::TestWithParam<PlayedCase>
{
};

TEST_P(Recorded, PlaysBackFrameForFrame)
{
    startHeadlessGame();
    playOptions = GetParam().options;
    for (const Typed& typed : GetParam().keys) {
        scriptInput(typed.bytes, typed.atMs);
    }
    const std::vector<Frame> played = playRecorded(SEED);
    const std::string lastScreen = screenText();
    EXPECT_NE(lastScreen.find(GetParam().shownAtEnd), std::string::npos) << lastScreen;

    const std::vector<Frame> replayed = playBack(recordedBytes);
    EXPECT_EQ(screenText(), lastScreen);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(replayed, played);
}

INSTANTIATE_TEST_SUITE_P(Games, Recorded, ::testing::ValuesIn(PLAYED), caseName<PlayedCase>);

// A recording cut short (a crash, a full disk) plays the same frames up to where it stops, and
// the replay says it came to the cut.
TEST(RecordedCutShort, PlaysToWhereItStops)
{
    startHeadlessGame();
    for (const Typed& typed : PLAYED[0].keys) {
        scriptInput(typed.bytes, typed.atMs);
    }
    const std::vector<Frame> played = playRecorded(SEED);
    const std::string cut = recordedBytes.substr(0, recordedBytes.size() / 2);
    Recording recording;
    ASSERT_EQ(
        readRecording(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), recording),
        RECORDING_GOOD);
    EXPECT_FALSE(recording.complete);

    const std::vector<Frame> replayed = playBack(cut);
    EXPECT_TRUE(replayReachedCut());
    const std::int64_t cutMs = recording.ticks * TICK_MS;
    std::size_t compared = 0;
    for (; compared < replayed.size() && replayed[compared].atMs < cutMs; ++compared) {
        ASSERT_LT(compared, played.size());
        EXPECT_EQ(replayed[compared], played[compared]) << "frame " << compared;
    }
    EXPECT_GT(compared, played.size() / 4);
}

// The line after a cut names where it stopped, in minutes and seconds of play.
TEST(RecordedCutShort, SaysWhereItStopped)
{
    constexpr std::int64_t MS_PER_SECOND = 1000;
    constexpr std::int64_t TICKS_PER_SECOND = MS_PER_SECOND / TICK_MS;
    const struct {
        std::int64_t seconds;
        const char* at;
    } cases[] = {{0, "0:00"}, {9, "0:09"}, {61, "1:01"}, {600, "10:00"}};
    for (const auto& cut : cases) {
        Recording recording;
        recording.ticks = cut.seconds * TICKS_PER_SECOND;
        EXPECT_EQ(replayCutText(recording),
                  std::string("crawlix: the recording was cut short; it was played to where it "
                              "stops, ") +
                      cut.at + " in\n");
    }
}

} // namespace
