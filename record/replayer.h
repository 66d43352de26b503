// Playing a recording back: a device that hands the game the recorded keys at their ticks, at
// the recorded pace, over the local device that shows it. The viewer's P pauses and X ends; no
// other key reaches the game.
#pragma once

#include "console/console_device.h"
#include "record/recording.h"

#include <cstdint>
#include <string>

// The device that plays `recording` over `local`.
ConsoleDevice replayDevice(const ConsoleDevice& local, const Recording& recording);

// The recording played on the console that is open, with its play options and seed; the
// program's exit status: 0 however it ended.
int runReplay(const Recording& recording);

// The replay came to the end of a recording that was cut short.
bool replayReachedCut();
// One line saying so, with where it stopped.
std::string replayCutText(const Recording& recording);
