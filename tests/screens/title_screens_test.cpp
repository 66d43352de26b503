// The welcome menu, the in-game help, and the About and farewell screens, as a player sees
// them after a given run of keys.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_state.h"
#include "engine/play_options.h"
#include "screens/expected_texts.h"
#include "screens/title_screens.h"
#include "support/case_name.h"
#include "support/headless_game.h"
#include "support/screen_expect.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using namespace std::string_literals;

constexpr std::int64_t COUNTDOWN_MS = 2000;

struct WelcomeCase {
    const char* name;
    bool twoPlayersBefore;
    std::string keys;   // everything typed, the legend's or farewell's key included
    std::string echoes; // the key echoed on each question line; '\0' for an extended key's 0
    bool result;
    bool twoPlayersAfter;
    bool farewell; // the players question was answered with 'x'
};

void PrintTo(const WelcomeCase& test, std::ostream* out)
{
    *out << test.name;
}

class WelcomeMenu : public ::testing::TestWithParam<WelcomeCase>
{
};

TEST_P(WelcomeMenu, AsksUntilAnsweredThenShowsTheLegendOrSaysFarewell)
{
    const WelcomeCase& test = GetParam();
    // Tall enough that rejected keys never scroll the heading away.
    startHeadlessGame(80, 40);
    gameState.twoPlayers = test.twoPlayersBefore;
    scriptInput(test.keys);

    EXPECT_EQ(showTitle(/*welcome=*/true), test.result);

    EXPECT_EQ(gameState.twoPlayers, test.twoPlayersAfter);
    ExpectedScreen expected;
    if (test.farewell) {
        addAbout(expected, /*farewell=*/true);
    } else {
        addWelcomeHeading(expected);
        for (std::size_t attempt = 0; attempt < test.echoes.size(); ++attempt) {
            addQuestion(expected, attempt == 0, test.echoes[attempt]);
        }
        addRow(expected, "", COLOR_LIGHT_GREY);
        addLegend(expected, test.twoPlayersAfter);
        addPrompt(expected);
        if (test.twoPlayersAfter) {
            addCountdownUnderPrompt(expected);
        }
    }
    expectScreen(expected);
    const bool countedDown = test.result && test.twoPlayersAfter;
    EXPECT_EQ(consoleClockMs(), countedDown ? COUNTDOWN_MS : 0);
    EXPECT_EQ(gameState.tickCount, 0);
    EXPECT_FALSE(keyboardLost()) << "every key typed was needed, and no more";
}

INSTANTIATE_TEST_SUITE_P(
    Title, WelcomeMenu,
    ::testing::Values(WelcomeCase{"One", true, "1 ", "1", true, false, false},
                      WelcomeCase{"Two", false, "2 ", "2", true, true, false},
                      // The arrow is two rejected keys: its 0, echoed as a blank, then 'H'.
                      WelcomeCase{"RejectedKeysThenOne", false, "qX\x1b[A1 ", "qX\0H1"s, true,
                                  false, false},
                      WelcomeCase{"RejectedKeyThenTwo", false, "32z", "32", true, true, false},
                      WelcomeCase{"Exit", false, "x ", "x", false, false, true},
                      WelcomeCase{"ExitAfterRejectedKeys", true, "5Xx ", "5Xx", false, true, true}),
    caseName<WelcomeCase>);

TEST(Title, EndOfInputAtTheQuestionEndsWithoutFarewell)
{
    startHeadlessGame();
    scriptInput("q");

    EXPECT_FALSE(showTitle(/*welcome=*/true));

    EXPECT_TRUE(keyboardLost());
    ExpectedScreen expected;
    addWelcomeHeading(expected);
    addQuestion(expected, /*firstAttempt=*/true, 'q');
    addRow(expected, "Invalid input! (1/2/X) ", COLOR_LIGHT_GREY);
    expectScreen(expected);
}

struct LegendKeyCase {
    const char* name;
    std::string keys; // '1' or '2', the legend's key, and the About screen's key if it shows
    bool result;
    bool about;    // the About screen was shown on the way into the game
    bool farewell; // the farewell screen was shown and the program ends
};

void PrintTo(const LegendKeyCase& test, std::ostream* out)
{
    *out << test.name;
}

class WelcomeLegendKey : public ::testing::TestWithParam<LegendKeyCase>
{
};

TEST_P(WelcomeLegendKey, OnlyLowerCaseIAndXDoSomething)
{
    const LegendKeyCase& test = GetParam();
    const bool twoPlayers = test.keys[0] == '2';
    startHeadlessGame();
    scriptInput(test.keys);

    EXPECT_EQ(showTitle(/*welcome=*/true), test.result);

    ExpectedScreen expected;
    if (test.about || test.farewell) {
        addAbout(expected, test.farewell);
    } else {
        addWelcomeHeading(expected);
        addQuestion(expected, /*firstAttempt=*/true, test.keys[0]);
        addRow(expected, "", COLOR_LIGHT_GREY);
        addLegend(expected, twoPlayers);
        addPrompt(expected);
    }
    // The countdown goes under whatever is on the screen, the About text included.
    if (test.result && twoPlayers) {
        addCountdownUnderPrompt(expected);
    }
    expectScreen(expected);
    EXPECT_FALSE(keyboardLost());
}

INSTANTIATE_TEST_SUITE_P(
    Title, WelcomeLegendKey,
    ::testing::Values(LegendKeyCase{"AboutThenPlayOne", "1i ", true, true, false},
                      LegendKeyCase{"AboutThenPlayTwo", "2i ", true, true, false},
                      LegendKeyCase{"Exit", "1x ", false, false, true},
                      LegendKeyCase{"ExitFromTwo", "2x ", false, false, true},
                      LegendKeyCase{"UpperCaseIPlays", "1I", true, false, false},
                      LegendKeyCase{"UpperCaseXPlays", "2X", true, false, false}),
    caseName<LegendKeyCase>);

class Help : public ::testing::TestWithParam<bool>
{
};

TEST_P(Help, ShowsTheLegendForTheModeAndNeverEndsTheProgram)
{
    const bool twoPlayers = GetParam();
    startHeadlessGame();
    gameState.twoPlayers = twoPlayers;
    scriptInput("x");

    EXPECT_TRUE(showTitle(/*welcome=*/false));

    EXPECT_EQ(gameState.twoPlayers, twoPlayers);
    ExpectedScreen expected;
    addRows(expected, {"Crawlix Help", "============"}, COLOR_YELLOW);
    addRow(expected, "", COLOR_LIGHT_GREY);
    addLegend(expected, twoPlayers);
    addPrompt(expected);
    if (twoPlayers) {
        addCountdownUnderPrompt(expected);
    }
    expectScreen(expected);
    EXPECT_EQ(consoleClockMs(), twoPlayers ? COUNTDOWN_MS : 0);
    EXPECT_FALSE(keyboardLost());
}

INSTANTIATE_TEST_SUITE_P(Title, Help, ::testing::Values(false, true), [](const auto& testCase) {
    return std::string(testCase.param ? "TwoPlayers" : "OnePlayer");
});

// Against the computer, the line that names player 2's keys says who steers snake 2 instead,
// in the same place and colours; the one-player legend is as it always is.
TEST(Title, HelpAgainstTheComputerSaysItSteersSnakeTwo)
{
    for (const bool twoPlayers : {false, true}) {
        SCOPED_TRACE(twoPlayers ? "two players" : "one player");
        startHeadlessGame();
        playOptions.computer = COMPUTER_NORMAL;
        gameState.twoPlayers = twoPlayers;
        scriptInput(" ");

        showTitle(/*welcome=*/false);

        playOptions = PlayOptions{};
        ExpectedScreen expected;
        addRows(expected, {"Crawlix Help", "============"}, COLOR_YELLOW);
        addRow(expected, "", COLOR_LIGHT_GREY);
        addLegend(expected, twoPlayers, /*computer=*/true);
        addPrompt(expected);
        if (twoPlayers) {
            addCountdownUnderPrompt(expected);
        }
        expectScreen(expected);
    }
}

// The legend's columns as the player sees them: whatever precedes a tab, the text after it
// starts in column 9 or 17.
TEST(Title, LegendTabsLineUpTheColumns)
{
    startHeadlessGame();
    gameState.twoPlayers = true;
    scriptInput(" ");
    showTitle(/*welcome=*/false);

    const struct {
        int row;
        int column;
        const char* text;
    } columns[] = {{6, 9, ":Steer snake 1"}, {7, 9, ":Steer snake 2"}, {8, 9, ":Pause"},
                   {13, 9, ":Exit"},         {17, 17, ":+1 point"},    {18, 17, ":+10 points"},
                   {19, 17, ":-5 points"}};
    for (const auto& expected : columns) {
        EXPECT_EQ(rowText(expected.row).find(expected.text),
                  static_cast<std::size_t>(expected.column - 1))
            << expected.text;
    }
}

class About : public ::testing::TestWithParam<bool>
{
};

TEST_P(About, ShowsTheCreditsAndWaitsForAKey)
{
    const bool farewell = GetParam();
    startHeadlessGame();
    gameState.tickCount = 3;
    scriptInput("q");

    showAbout(farewell);

    ExpectedScreen expected;
    addAbout(expected, farewell);
    expectScreen(expected);
    EXPECT_EQ(gameState.tickCount, 0);
    EXPECT_FALSE(keyboardLost());
}

INSTANTIATE_TEST_SUITE_P(Title, About, ::testing::Values(false, true), [](const auto& testCase) {
    return std::string(testCase.param ? "Farewell" : "About");
});

} // namespace
