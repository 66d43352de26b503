// What a player may choose before the game starts (the command line, the page's controls).
// Every default is the game as designed: with none chosen, play is byte for byte the same.
#pragma once

#include "engine/game_loop.h"

// Who steers player 2 in the two-player game: a person at the keyboard, or the computer at
// one of its strengths.
enum ComputerLevel { COMPUTER_OFF, COMPUTER_EASY, COMPUTER_NORMAL, COMPUTER_HARD };

// A level passed on as its number (the page's control, a replay's record); any other number
// leaves player 2 to a person.
constexpr ComputerLevel computerLevel(int number)
{
    return number >= COMPUTER_EASY && number <= COMPUTER_HARD ? static_cast<ComputerLevel>(number)
                                                              : COMPUTER_OFF;
}

constexpr int TICKS_PER_STEP_SLOW = 7;
constexpr int TICKS_PER_STEP_FAST = 3;

struct PlayOptions {
    int ticksPerStep = TICKS_PER_STEP;       // 50 ms ticks per step: 7 slow, 5 normal, 3 fast
    bool bufferedTurns = false;              // a second turn in one step waits for the next step
    ComputerLevel computer = COMPUTER_OFF;   // set: the computer steers player 2
};

// Set once before runGame (main, the page, tests); read by the loop and the screens.
extern PlayOptions playOptions;
