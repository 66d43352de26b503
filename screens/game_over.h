// The end of a game: penalty, result, and after a death the way back into a new game.
#pragma once

// Returns true to go on playing, false to end the program.
bool gameOver(bool died, int player, bool headOn);

// The first half of gameOver: clears the screen, takes the death penalty in the two-player
// game and writes who died and how the scores stand, leaving the cursor for the prompt.
void showResult(bool died, int player, bool headOn);
