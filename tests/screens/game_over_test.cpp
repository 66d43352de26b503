// The game-over screen: penalties, the result texts, and the way on to the menu or a new game.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/food.h"
#include "engine/game_state.h"
#include "screens/expected_texts.h"
#include "screens/game_over.h"
#include "support/case_name.h"
#include "support/headless_game.h"
#include "support/screen_expect.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

// Runs gameOver against a headless console with scripted keys and a simulated clock, then compares
// the screen, the clock and the global gameState it leaves behind. Each test begins with
// startScores, adds the state and keys it needs, and only then calls gameOver, because that one
// call runs through the prompt and, after a death, the menu as well. Keys are used up in the order
// typed, so a script has to answer the prompts in turn. The constant is the wait a death adds
// before its prompt takes a key.
constexpr std::int64_t COUNTDOWN_MS = 2000;

// Scores are written after the headless game has started, so they stand whatever the start put
// there. The second score is set for one player too, which lets a case show that it is left alone.
void startScores(bool twoPlayers, int score1, int score2)
{
    startHeadlessGame();
    gameState.twoPlayers = twoPlayers;
    gameState.players[0].score = score1;
    gameState.players[1].score = score2;
}

void addGameOverHeading(ExpectedScreen& screen)
{
    addRows(screen, {"Game Over", "========="}, COLOR_YELLOW);
    // This blank row is white like the result lines, where the welcome heading ends in light grey;
    // expectScreen compares colours, so the two are not interchangeable.
    addRow(screen, "", COLOR_WHITE);
}

struct ResultCase {
    const char* name;
    bool twoPlayers;
    int score1;
    int score2;
    bool died;
    // Counts from 0, so 1 here is the snake the screen calls "Player 2".
    int player;
    // Both players take the penalty, whichever one the player field names.
    bool headOn;
    std::vector<std::string> lines; // what follows the heading, in white
    // A death costs 5 points with two players and nothing with one, and a score may fall below
    // zero.
    int score1After;
    int score2After;
};

void PrintTo(const ResultCase& test, std::ostream* out)
{
    *out << test.name;
}

class Result : public ::testing::TestWithParam<ResultCase>
{
};

// No key comes, so the prompt under the result is the last thing the game waits at.
TEST_P(Result, TakesThePenaltyAndNamesTheWinner)
{
    const ResultCase& test = GetParam();
    startScores(test.twoPlayers, test.score1, test.score2);

    gameOver(test.died, test.player, test.headOn);

    ExpectedScreen expected;
    addGameOverHeading(expected);
    addRows(expected, test.lines, COLOR_WHITE);
    addRow(expected, "", COLOR_WHITE);
    addPrompt(expected);
    // Stops the test here if no wait was captured, since front() on an empty list is undefined.
    ASSERT_FALSE(screensAtKeyWaits().empty());
    // After a death the menu follows and replaces the result, so the text is taken from the first
    // wait for a key and not from the final screen. This compares text only.
    EXPECT_EQ(screensAtKeyWaits().front(), screenWith(expected.text));
    if (!test.died) {
        expectScreen(expected); // the End key's result stays on screen, colours and all
    }
    // With no keys to start a new game, the scores still hold what the penalty left.
    EXPECT_EQ(gameState.players[0].score, test.score1After);
    EXPECT_EQ(gameState.players[1].score, test.score2After);
}

// The winner is decided after the penalty: 8 to 3 with player 1 dead becomes 3 to 3, a tie, and 12
// to 9 becomes 7 to 9, a win for player 2. Below zero the higher score still wins, as -1 does
// against 2 - 5 = -3. The single player's 13 stays 13.
INSTANTIATE_TEST_SUITE_P(
    GameOver, Result,
    ::testing::Values(
        ResultCase{
            "OnePlayerDied", false, 13, 50, true, 0, false, {"You died with 13 points."}, 13, 50},
        ResultCase{"OnePlayerEnded", false, 0, 0, false, 0, false, {"You got 0 points."}, 0, 0},
        ResultCase{
            "PlayerOneDiedAndLost",
            true,
            12,
            9,
            true,
            0,
            false,
            {"Player 1 died.", "", "Player 2 won with 9 point(s).", "Player 1 got 7 point(s)."},
            7,
            9},
        ResultCase{
            "PlayerTwoDiedAndStillWon",
            true,
            3,
            20,
            true,
            1,
            false,
            {"Player 2 died.", "", "Player 2 won with 15 point(s).", "Player 1 got 3 point(s)."},
            3,
            15},
        ResultCase{"DeathMakesATie",
                   true,
                   8,
                   3,
                   true,
                   0,
                   false,
                   {"Player 1 died.", "", "Tie. Both players got 3 points."},
                   3,
                   3},
        ResultCase{"HeadOnWithEqualScores",
                   true,
                   4,
                   4,
                   true,
                   1,
                   true,
                   {"Headon collision! Both players died.", "", "Tie. Both players got -1 points."},
                   -1,
                   -1},
        ResultCase{"HeadOnWithUnequalScores",
                   true,
                   10,
                   3,
                   true,
                   1,
                   true,
                   {"Headon collision! Both players died.", "", "Player 1 won with 5 point(s).",
                    "Player 2 got -2 point(s)."},
                   5,
                   -2},
        ResultCase{
            "NegativeScores",
            true,
            -1,
            2,
            true,
            1,
            false,
            {"Player 2 died.", "", "Player 1 won with -1 point(s).", "Player 2 got -3 point(s)."},
            -1,
            -3},
        ResultCase{"EndKeyWithoutPenalty",
                   true,
                   5,
                   8,
                   false,
                   0,
                   false,
                   {"Player 2 won with 8 point(s).", "Player 1 got 5 point(s)."},
                   5,
                   8},
        ResultCase{
            "EndKeyTie", true, 6, 6, false, 0, false, {"Tie. Both players got 6 points."}, 6, 6}),
    caseName<ResultCase>);

TEST(GameOver, EndKeyWaitsForAKeyWithoutCountdown)
{
    startScores(/*twoPlayers=*/true, 5, 8);
    // An odd value that must come back unchanged: ending by key does not arm the food again, as a
    // death does.
    gameState.foodCountdown = 33;
    gameState.tickCount = 2;
    scriptInput("\x1b[A");

    EXPECT_TRUE(gameOver(/*died=*/false, 0, /*headOn=*/false));

    ExpectedScreen expected;
    addGameOverHeading(expected);
    addRows(expected, {"Player 2 won with 8 point(s).", "Player 1 got 5 point(s).", ""},
            COLOR_WHITE);
    addPrompt(expected);
    expectScreen(expected);
    EXPECT_EQ(consoleClockMs(), 0);
    EXPECT_EQ(gameState.foodCountdown, 33);
    // The prompt restarts the step count, which was 2 before the call.
    EXPECT_EQ(gameState.tickCount, 0);
    // An arrow at the prompt leaves its scan code for whoever reads next.
    EXPECT_EQ(readKey(), 72);
}

struct NewGameCase {
    const char* name;
    std::string keys; // the game-over key, the players answer, the legend's key
    bool twoPlayers;
    int foodCountdown;
    std::int64_t clockMs;
    std::vector<std::string> scoreLines;
};

void PrintTo(const NewGameCase& test, std::ostream* out)
{
    *out << test.name;
}

class AfterDeath : public ::testing::TestWithParam<NewGameCase>
{
};

TEST_P(AfterDeath, TheMenuLeadsIntoAFreshGame)
{
    const NewGameCase& test = GetParam();
    // Starts with two players in both cases, so the one-player case also proves that the menu's
    // answer changes the mode.
    startScores(/*twoPlayers=*/true, 12, 9);
    // A leftover piece of trail, which the new game has to clear from the board.
    boardCell(3, 3) = CELL_TRAIL2;
    seedRandom(2024); // then draws 22601
    scriptInput(test.keys);

    EXPECT_TRUE(gameOver(/*died=*/true, 0, /*headOn=*/false));

    EXPECT_EQ(gameState.twoPlayers, test.twoPlayers);
    EXPECT_EQ(gameState.players[0].score, 0);
    EXPECT_EQ(gameState.players[0].column, 40);
    EXPECT_EQ(gameState.foodCountdown, test.foodCountdown);
    EXPECT_EQ(boardCell(3, 3), CELL_EMPTY);
    EXPECT_EQ(consoleClockMs(), test.clockMs);
    EXPECT_EQ(rowText(1), "");
    // The top wall is two cells wider than the board, one for each side wall, and is drawn as
    // paper colour without any text.
    EXPECT_EQ(paperRow(1), std::string(BOARD_COLUMNS + 2, '9'));
    for (std::size_t line = 0; line < test.scoreLines.size(); ++line) {
        // Score lines begin on row 24, directly one under another, so player 2's is on row 25.
        EXPECT_EQ(rowText(24 + static_cast<int>(line)), test.scoreLines[line]);
    }
    EXPECT_FALSE(keyboardLost());
}

// The food is armed for the mode chosen: 100 + 101 × 22601 / 32768 = 169 for one player,
// 50 + 51 × 22601 / 32768 = 85 for two. Two players also sit through the legend's countdown.
INSTANTIATE_TEST_SUITE_P(
    GameOver, AfterDeath,
    ::testing::Values(
        NewGameCase{"OnePlayer", " 1 ", false, 169, COUNTDOWN_MS, {"Score: 0"}},
        NewGameCase{
            "TwoPlayers", " 2 ", true, 85, 2 * COUNTDOWN_MS, {"Player 1: 0", "Player 2: 0"}}),
    caseName<NewGameCase>);

TEST(GameOver, ExitAtTheMenuKeepsTheFarewellAndThePenalty)
{
    startScores(/*twoPlayers=*/true, 3, 6);
    // Cleared first, so the 85 expected below can only have been set during this call.
    gameState.foodCountdown = 0;
    seedRandom(2024);
    // The first space answers the game-over prompt, x leaves the menu, and the last space answers
    // the farewell.
    scriptInput(" x ");

    EXPECT_FALSE(gameOver(/*died=*/true, 1, /*headOn=*/false));

    ExpectedScreen expected;
    addAbout(expected, /*farewell=*/true);
    expectScreen(expected);
    EXPECT_EQ(gameState.players[0].score, 3);
    // Player index 1 died, so 6 - 5 = 1, and leaving by the menu does not reset it.
    EXPECT_EQ(gameState.players[1].score, 1);
    EXPECT_EQ(gameState.foodCountdown, 85) << "armed even on the way out";
    // Only the wait after the death has passed; the farewell adds none.
    EXPECT_EQ(consoleClockMs(), COUNTDOWN_MS);
}

// The arrow answers the game-over prompt; its second half is the first answer to the
// players question, echoed as 'H' and rejected. Then the input ends.
TEST(GameOver, ArrowAtThePromptIsTheMenusFirstRejectedKey)
{
    startScores(/*twoPlayers=*/false, 20, 0);
    scriptInput("\x1b[A");

    EXPECT_FALSE(gameOver(/*died=*/true, 0, /*headOn=*/false));

    ExpectedScreen expected;
    addWelcomeHeading(expected);
    addQuestion(expected, /*firstAttempt=*/true, 'H');
    // Added without addQuestion, which would append an echoed key: the input ends at this second
    // question, so nothing is echoed.
    addRow(expected, "Invalid input! (1/2/X) ", COLOR_LIGHT_GREY);
    expectScreen(expected);
    // A single player pays no penalty, and no new game began to set the score to 0.
    EXPECT_EQ(gameState.players[0].score, 20);
    EXPECT_TRUE(keyboardLost());
}

} // namespace
