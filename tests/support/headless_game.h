// What every test of the game starts from: a fresh game record on a fresh 80x25 headless
// console, and ways to read the screen as a player sees it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Resets the game record and the play options (the game as designed) and opens a new headless
// console of the given size.
void startHeadlessGame(int columns = 80, int rows = 25);

// Virtual time of the n-th 50 ms tick of a game started at time `startMs`.
std::int64_t tickTime(int tick, std::int64_t startMs = 0);
