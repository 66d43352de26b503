// One step of one player's head: the point for moving, then what the new cell means.
#pragma once

// Returns true while play goes on, false when the program is to end.
bool stepPlayer(int player);
