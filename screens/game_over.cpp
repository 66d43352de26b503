// The game-over screen: the death penalty, who died, who won or that it is a tie, and after a
// death the way back through the welcome menu into a new game. The End and Exit keys come here
// too, to show the standings before the menu or the farewell.
#include "screens/game_over.h"

#include "console/console.h"
#include "engine/food.h"
#include "engine/game_state.h"
#include "screens/prompt_line.h"
#include "screens/title_screens.h"

namespace
{

// A death shows its result for a countdown before the prompt; the End and Exit keys, chosen
// on purpose, go straight to the prompt.
constexpr int RESULT_GRACE_SECONDS = 2;

void showDeath(int player, bool headOn)
{
    gameState.players[player].score -= DEATH_PENALTY;
    if (headOn) {
        gameState.players[1 - player].score -= DEATH_PENALTY;
        putText("Headon collision! Both players died.");
    } else {
        putText("Player ");
        putNumber(player + 1);
        putText(" died.");
    }
    putText("\n\n");
}

// The higher score wins, whoever died.
void showStandings()
{
    const int first = gameState.players[0].score;
    const int second = gameState.players[1].score;
    if (first == second) {
        putText("Tie. Both players got ");
        putNumber(first);
        putText(" points.\n\n");
        return;
    }
    const int winner = first > second ? 0 : 1;
    const int loser = 1 - winner;
    putText("Player ");
    putNumber(winner + 1);
    putText(" won with ");
    putNumber(gameState.players[winner].score);
    putText(" point(s).\n");
    putText("Player ");
    putNumber(loser + 1);
    putText(" got ");
    putNumber(gameState.players[loser].score);
    putText(" point(s).\n\n");
}

// A lone player loses nothing by dying.
void showLoneScore(bool died)
{
    putText(died ? "You died with " : "You got ");
    putNumber(gameState.players[0].score);
    putText(" points.\n\n");
}

// The food is armed whatever the menu answers, so the loop's countdown after this step can
// never put food down on the way out.
bool playAgain()
{
    promptLine(/*paused=*/false, RESULT_GRACE_SECONDS, /*askKey=*/true);
    const bool playing = showTitle(/*welcome=*/true);
    updateFood(/*place=*/false);
    if (playing) {
        refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    }
    return playing;
}

// Clears the screen, takes the death penalty in the two-player game and writes who died and
// how the scores stand, leaving the cursor for the prompt.
void showResult(bool died, int player, bool headOn)
{
    clearScreen();
    setColor(COLOR_YELLOW, COLOR_BLACK);
    putText("Game Over\n=========\n\n");
    setColor(COLOR_WHITE, COLOR_BLACK);
    if (!gameState.twoPlayers) {
        showLoneScore(died);
    } else {
        if (died) {
            showDeath(player, headOn);
        }
        showStandings();
    }
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
}

} // namespace

bool gameOver(bool died, int player, bool headOn)
{
    showResult(died, player, headOn);
    if (!died) {
        promptLine(/*paused=*/false, 0, /*askKey=*/true);
        return true;
    }
    return playAgain();
}
