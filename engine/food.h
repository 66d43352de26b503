// When and where the food item appears, and the random numbers for both.
#pragma once

#include <cstdint>

void seedRandom(std::uint32_t seed);
int nextRandom();
int randomRange(int low, int high);
void updateFood(bool place);
