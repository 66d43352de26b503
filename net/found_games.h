// The screen that lists the games found on the local network and asks which one to join.
#pragma once

#include "net/discovery.h"

#include <vector>

// What chooseFoundGame returns when the player chose none (X, or the keyboard went away).
constexpr int NO_GAME_CHOSEN = -1;

// Shows `games` (one to DISCOVERY_MAX_FOUND of them) numbered from 1 and asks until a number
// or X is typed; the index chosen, or NO_GAME_CHOSEN.
int chooseFoundGame(const std::vector<FoundGame>& games);
