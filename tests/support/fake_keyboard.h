// A terminal of bytes for the console that the test plays, on a virtual clock: keys either
// arrive at set times (a read takes every byte arrived by then, and waiting moves the clock
// on to the next arrival or the end of the wait), or the test answers every time the game
// reads, looking at the console's model as the player would. Every byte written is kept, and
// the device counts what the console asks of it, so tests can tell how often a real terminal
// would be asked.
#pragma once

#include "console/console.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct FakeKeyboardCalls {
    int waits;  // reads of no bytes: waiting for keys without taking them
    int reads;  // reads that take bytes, whether any came or not
    int sleeps; // sleeps
};

// A test that answers the game's reads. With no atPrompt the keys come from arriveAt instead.
struct FakeKeyboardAnswers {
    // The game blocks for a key: the bytes to type, or "" when the keyboard is gone.
    std::function<std::string()> atPrompt;
    // The game polls between ticks: bytes typed meanwhile, often "". May be left empty.
    std::function<std::string()> whilePlaying;
    // Every sleep, with its length: the play loop sleeps TICK_MS at the start of each tick.
    std::function<void(int milliseconds)> onSleep;
};

// Opens the console on the fake at virtual time 0, nothing arrived yet. Erasing fills cells
// with the background colour when told to, as the real program does on such a terminal.
void openFakeKeyboard(const FakeKeyboardAnswers& answers = {}, int columns = MIN_COLUMNS,
                      int rows = MIN_ROWS, bool eraseFillsBackground = false);
// Bytes that arrive at atMs (in order of time). Once all have been read, the keyboard is gone.
void arriveAt(std::int64_t atMs, std::string_view bytes);
// From now on every read finds the keyboard gone, as at end of input.
void loseFakeKeyboard();
std::int64_t fakeClockMs();
const FakeKeyboardCalls& fakeKeyboardCalls();
void clearFakeKeyboardCalls();
// The bytes written since the last call.
std::string takeFakeOutput();
