// Held keys and pastes in a whole game, on a keyboard that hands keys over as a terminal does:
// one key is handled per tick, so repeats faster than that must not pile up behind it.
#include "support/fake_keyboard.h"

#include "console/console.h"
#include "devices/headless/console_model.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr std::uint32_t SEED = 7;
constexpr const char* ARROW_UP = "\x1b[A";
constexpr const char* ARROW_RIGHT = "\x1b[C";
constexpr int STEP_MS = TICK_MS * TICKS_PER_STEP;
// A typical key repeat is 25 to 33 keys a second; this is faster still.
constexpr int REPEAT_MS = 25;
constexpr int HELD_MS = 3000;
// Where a one-player game puts the head, heading right.
constexpr int START_COLUMN = 40;
constexpr int START_ROW = 10;

void startOnePlayerGame()
{
    gameState = GameState{};
    openFakeKeyboard();
    arriveAt(0, "1"); // the players question
    arriveAt(0, " "); // the legend
}

TEST(HeldKeys, AnotherArrowAfterAHeldOneTurnsAtTheFirstStepAfterIt)
{
    startOnePlayerGame();
    const int heldFrom = 2 * TICK_MS;
    for (int at = heldFrom; at <= heldFrom + HELD_MS; at += REPEAT_MS) {
        arriveAt(at, ARROW_RIGHT); // the way the head goes already: it changes nothing
    }
    const int upAt = heldFrom + HELD_MS + REPEAT_MS;
    arriveAt(upAt, ARROW_UP);
    const int stepsBefore = upAt / STEP_MS;
    // A key after the first step that follows the Up keeps the game going that far.
    arriveAt((stepsBefore + 1) * STEP_MS + 1, "q");
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);

    const int column = START_COLUMN + stepsBefore;
    const Player& player = gameState.players[0];
    EXPECT_EQ(player.direction, UP);
    EXPECT_EQ(player.column, column);
    EXPECT_EQ(player.row, START_ROW - 1);
    EXPECT_EQ(cellGlyph(column + BOARD_SCREEN_OFFSET, START_ROW - 1 + BOARD_SCREEN_OFFSET),
              GLYPH_HEAD);
    EXPECT_EQ(cellGlyph(column + BOARD_SCREEN_OFFSET, START_ROW + BOARD_SCREEN_OFFSET),
              GLYPH_TRAIL);
}

int linesShowing(const std::string& screen, const std::string& text)
{
    int count = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos;
         at = screen.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// On the scripted console, whose every blocking read keeps the screen the player looks at.
TEST(HeldKeys, APasteAtThePlayersQuestionIsRejectedOnce)
{
    startHeadlessGame();
    constexpr int PASTED = 10000;
    scriptInput(std::string(PASTED, 'q'), 0);
    scriptInput("1", TICK_MS); // then the keyboard is gone at the legend
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);
    ASSERT_FALSE(screensAtKeyWaits().empty());
    const std::string legend = screensAtKeyWaits().back();
    EXPECT_NE(legend.find("1 or 2 players, or exit? (1/2/X) q\nInvalid input! (1/2/X) 1\n"),
              std::string::npos)
        << legend;
    EXPECT_EQ(linesShowing(legend, "Invalid input!"), 1);
    EXPECT_EQ(linesShowing(legend, "Press any key to continue..."), 1);
}

} // namespace
