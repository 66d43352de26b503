// The console in this process on a device that plays like a person: whenever the game waits
// for a key, the test looks at the console's model (what the player sees at that moment) and
// says what to type. Time is virtual, and every byte written is kept for a terminal emulator.
#pragma once

#include <functional>
#include <string>

struct AnsweringKeyboard {
    // The game blocks for a key: the bytes to type, or "" when the keyboard is gone.
    std::function<std::string()> atPrompt;
    // The game polls between ticks: bytes typed meanwhile, often "". May be left empty.
    std::function<std::string()> whilePlaying;
    // Every sleep, with its length: the play loop sleeps TICK_MS at the start of each tick.
    std::function<void(int milliseconds)> onSleep;
};

// Resets the game record and opens the console over the answering device, which erases in
// the background colour when told to, as the real program does on such a terminal.
void startAnsweringConsole(const AnsweringKeyboard& keyboard, int columns = 80, int rows = 25,
                           bool eraseFillsBackground = false);
// The bytes written since the last call.
std::string takeAnsweringOutput();
