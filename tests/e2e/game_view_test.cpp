// The real program on an 80x25 pseudo-terminal, read through a terminal emulator as a player
// reads the screen: the text, its colours and where the cursor is, from the welcome menu
// through a game, a death, a two-player start and the farewell.
#include "e2e/expected_screens.h"
#include "e2e/played_terminal.h"

#include "console/console.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace
{

class E2eGame : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(startPlayedTerminal(&played)); }
    void TearDown() override { stopPlayedTerminal(&played); }

    // Waits until the whole screen is `expected` (cells and cursor); on failure says how the
    // last screen seen differs.
    void expectScreen(const ScreenSnapshot& expected, const char* what)
    {
        bool shown = waitForScreen(&played, [&] {
            return snapshotDifferences(expected, snapshotTerminal(played.screen), true).empty();
        });
        EXPECT_TRUE(shown) << what << ":\n"
                           << snapshotDifferences(expected, snapshotTerminal(played.screen), true)
                           << shownScreenText(played.screen);
    }

    PlayedTerminal played;
};

TEST_F(E2eGame, PlayerSeesEveryScreenFromWelcomeToFarewell)
{
    expectScreen(welcomeScreen(), "welcome menu");
    EXPECT_FALSE(played.screen.cursorVisible) << "the cursor is hidden while the game runs";

    typeKeys(&played, "1");
    expectScreen(welcomeLegendScreen(/*twoPlayers=*/false), "one-player legend");

    // The pause key is typed with the legend's answer, so it is read on the first tick, long
    // before the first step: the board is still exactly as a new game sets it up.
    typeKeys(&played, " p");
    ScreenSnapshot paused = freshPlayingScreen(/*twoPlayers=*/false);
    paintPause(&paused);
    expectScreen(paused, "fresh one-player board under the pause banner");

    // Straight up from row 10: the head leaves the board on the eleventh step.
    typeKeys(&played, std::string(" ") + KEY_UP);
    expectScreen(gameOverScreen("You died with 0 points.", /*counted=*/true),
                 "game over after running into the top border");

    typeKeys(&played, " ");
    expectScreen(welcomeScreen(), "welcome menu after the game");
    typeKeys(&played, "2");
    expectScreen(welcomeLegendScreen(/*twoPlayers=*/true), "two-player legend");
    typeKeys(&played, " p");
    // The menu was reached from player 1's fatal step, and that step's pass goes on into the
    // new game: player 2 takes its step on the fresh board before the pause key is read.
    ScreenSnapshot pausedTwo = freshPlayingScreen(/*twoPlayers=*/true);
    paint(&pausedTwo, boardScreenColumn(PLAYER2_START_COLUMN - 1), boardScreenRow(START_ROW),
          "\x94o", COLOR_LIGHT_MAGENTA, COLOR_BLACK);
    paintPause(&pausedTwo);
    expectScreen(pausedTwo, "fresh two-player board under the pause banner");

    typeKeys(&played, " x");
    expectScreen(gameOverScreen("Tie. Both players got 0 points.", /*counted=*/false),
                 "standings after the Exit key");
    typeKeys(&played, " ");
    expectScreen(farewellScreen(), "farewell");
    typeKeys(&played, " ");

    ASSERT_TRUE(waitForEnd(&played));
    ASSERT_TRUE(WIFEXITED(played.session.status));
    EXPECT_EQ(WEXITSTATUS(played.session.status), 0);
    ScreenSnapshot left = farewellScreen();
    left.cursorColumn = 1; // the shell's prompt gets a line of its own
    ++left.cursorRow;
    EXPECT_EQ(snapshotDifferences(left, snapshotTerminal(played.screen), true), "");
    EXPECT_TRUE(played.screen.cursorVisible);
    EXPECT_TRUE(penIsDefault(played.screen));
}

} // namespace
