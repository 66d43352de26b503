// The game's entry and its only loop: ticks into steps, keys into steering and commands.
#pragma once

#include "console/console_device.h"
#include "engine/game_state.h"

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

// The one table of steering keys: the direction `key` steers and whose snake (0 for player 1's
// arrows, 1 for player 2's W/A/S/D in either case); false when it steers none.
bool keySteers(PcKey key, int* player, char* direction);
// The key that steers `player` in `direction`.
PcKey steeringKey(int player, char direction);

// Online play shows the game ahead of the keys both sides have: from the state saved when the
// loop began waiting for a tick in play, it runs the loop's ticks again with the keys it knows
// so far, and again when the rest come. Nothing it shows may be taken back, so a prediction
// stops before a command key and before a step in which a head dies.
//
// True while the loop waits for its next tick in play (the only place its ticks can be run
// again from), and how many such waits have begun.
bool playLoopWaiting();
unsigned playLoopWaits();
// One pass of the loop, as it would run, on the console as it stands; false when it stopped
// before something that cannot be taken back (the state is then half-way and only fit to be
// thrown away) or the game left play. `unknownPlayer` (0 or 1), whose keys are not known yet, is
// guessed to keep its direction unless that would kill it.
bool predictTick(int unknownPlayer);

// Everything of the game a tick can change besides the console: the record, the generator's
// word and where the loop stands.
struct PlaySave {
    GameState game;
    std::uint32_t random;
    bool loopWaiting;
    unsigned loopWaits;
};
void savePlay(PlaySave& save);
void restorePlay(const PlaySave& save);
