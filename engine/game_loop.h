// The game's entry and its only loop: ticks into steps, keys into steering and commands.
#pragma once

#include <cstdint>

constexpr int TICK_MS = 50;
constexpr int TICKS_PER_STEP = 5;

// Exit status when the keyboard could no longer be read.
constexpr int EXIT_KEYBOARD_LOST = 1;

// Runs the whole game on the console already started; returns the program's exit status:
// 0 when the player exits, EXIT_KEYBOARD_LOST when the keyboard went away.
int runGame();
// runGame with the random numbers seeded from `seed` instead of the calendar, so a game can
// be replayed: the same seed and the same keys at the same times give the same game.
int runGameSeeded(std::uint32_t seed);

// One step: the computer's decision for player 2 when it plays, every head's move and the
// food countdown. Returns false when the program is to end. The loop calls it when a step
// falls due; the arena and the benchmark drive games through it directly.
bool takeStep();
