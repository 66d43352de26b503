// The arena: whole two-player games between two steering players (the computer at a level,
// or a fixed baseline), played headless on the virtual clock from the game's own start, with
// the time each computer decision took. The arena program and the benchmark share it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum ArenaPlayer {
    ARENA_EASY,
    ARENA_NORMAL,
    ARENA_HARD,
    ARENA_RANDOM,
    ARENA_AREA,
    ARENA_REFERENCE
};

// The reference player's processor time per decision.
constexpr double DEFAULT_REFERENCE_MS = 20.0;
void setReferenceMs(double ms);

// False when `name` is none of easy, normal, hard, random, area or reference.
bool arenaPlayerNamed(std::string_view name, ArenaPlayer& player);
const char* arenaPlayerName(ArenaPlayer player);

struct ArenaGame {
    int score[2]; // the game's own scores when it ended
    int steps;    // steps played
    // Each player's: it steered into a wall, a trail or a head while a move it could take led
    // to a free cell, a death it chose.
    bool choseDeath[2];
    // Who took the first food, NO_FIRST_FOOD when the game ended before anyone did: between
    // two players who never die on purpose, the first food decides most games.
    int firstFoodTaker;
};

constexpr int NO_FIRST_FOOD = -1;

// Times of the computer's decisions in milliseconds, player 1's and player 2's: as the clock
// on the wall saw them, and the processor time they took, which on a busy machine leaves out
// the time other programs had the processor. `retimedMs` is the processor time again, but a
// decision that took more than ARENA_RETIME_ABOVE_MS of it is made again from the same
// position (the computer's decision depends on the position alone) and its least kept: the
// position's own cost, without what a busy machine adds even to the processor time (its
// interrupts, caches emptied by other programs).
struct ArenaTimes {
    std::vector<double> decisionMs[2];
    std::vector<double> decisionCpuMs[2];
    std::vector<double> retimedMs[2];
    int changedOnRetiming = 0; // decisions that came out otherwise the second time: none, ever
};

constexpr double ARENA_RETIME_ABOVE_MS = 2.0;
constexpr int ARENA_RETIMES = 3;

// Game `game`'s seed in a run seeded with `seed`. The game's generator draws its first numbers
// almost in step for neighbouring seeds, so consecutive seeds would put the food in much the
// same places: each game's seed is mixed.
std::uint32_t arenaGameSeed(unsigned long seed, int game);

// One game from the game's two-player start, the food seeded with `seed`.
ArenaGame playArenaGame(ArenaPlayer first, ArenaPlayer second, std::uint32_t seed,
                        ArenaTimes& times);

double medianOf(std::vector<double> values);
double worstOf(const std::vector<double>& values);
