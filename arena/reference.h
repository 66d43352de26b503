// The arena's reference player: a strong searcher from outside the game, to measure the
// computer against. Alpha-beta over both players' moves, deepened one step at a time until its
// processor time for the decision runs out; a position is judged by who reaches the food
// first, the cells where food can fall that each head reaches first, and the room each has
// behind its articulation points; once the two are cut off it only fills its own space. It is
// bounded by the clock, so it is never built into the game.
#pragma once

// The direction the reference player steers `player` in, searching for `cpuMs` milliseconds
// of processor time.
char referenceDirection(int player, double cpuMs);
