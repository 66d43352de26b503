// The headless device: a console on no terminal at all, for tests and the benchmark. Every
// write is captured, keys come from a script and time is virtual (pauseMs advances it without
// sleeping). The model of the screen is read through devices/headless/console_model.h.
#pragma once

#include "console/console.h"
#include "devices/headless/console_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The headless terminal fills erased cells with the current background colour, as most
// terminals do, unless told it erases in its own colours as some do.
void startHeadlessConsole(int columns = MIN_COLUMNS, int rows = MIN_ROWS,
                          bool eraseFillsBackground = true);
// Queues one read's worth of input bytes, arriving at virtual time atMs. Input runs out
// after the last chunk: that is end of input, and readKey() returns KEY_LOST.
void scriptInput(std::string_view bytes, std::int64_t atMs = 0);
// The headless terminal changes size at virtual time atMs, as a window resize would.
void scriptResize(int columns, int rows, std::int64_t atMs = 0);
std::int64_t consoleClockMs();

// The screen as it stood each time the game blocked waiting for a key, which is when a player
// looks at it (screens that close before a test can read them included).
const std::vector<std::string>& screensAtKeyWaits();
// Every byte the console wrote.
const std::string& capturedOutput();
void clearCapturedOutput();
