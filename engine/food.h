// When and where the food item appears, and the random numbers for both.
#pragma once

#include <cstdint>

void seedRandom(std::uint32_t seed);
// The generator's whole state, to be saved with the game and put back (online play runs ticks
// again from a saved state).
std::uint32_t randomWord();
void setRandomWord(std::uint32_t word);
int nextRandom();
int randomRange(int low, int high);
void updateFood(bool place);
