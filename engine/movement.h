// One step of one player's head: the point for moving, then what the new cell means.
#pragma once

// Returns true while play goes on, false when the program is to end.
bool stepPlayer(int player);
// True when this head's next step, as it is steered now, ends in a death: off the field, into a
// trail or into a head. Changes nothing.
bool nextStepDies(int player);

// Steering, by a key or by the computer. As designed, a turn is checked against the stored
// direction, not the last move: two quick turns can send a head back onto its own trail.
// With buffered turns, a turn typed after another before the head moved waits for the step
// after, checked against the direction the head will have by then; a later one replaces it.
void steer(int player, char direction);
