// The computer opponent: once per step it picks a direction for a player's snake from the
// game as it stands, by looking ahead over both players' moves within a fixed count of
// positions, so the same game always gets the same moves.
#pragma once

#include "engine/play_options.h"

// True when the computer steers player 2: it was chosen and two are playing.
bool computerPlays();

// The direction the computer at `level` would steer `player` in before the next step; never
// the opposite of the stored direction, so steering always takes it.
char computerDirection(int player, ComputerLevel level);
