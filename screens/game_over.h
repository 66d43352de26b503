// The end of a game: penalty, result, and after a death the way back into a new game.
#pragma once

// Returns true to go on playing, false to end the program.
bool gameOver(bool died, int player, bool headOn);
