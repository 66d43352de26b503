// The text console the game draws on and reads keys from: an 80x25-or-larger grid of
// code page 437 cells in the 16-colour PC palette, 1-based, column 1 row 1 at the top left.
// The console keeps its own model of the screen and serves whichever device it was opened on:
// one device per platform (devices/), or the headless device of devices/headless in tests.
#pragma once

#include <cstdint>

// PC palette indices, as the game names its colours.
constexpr int COLOR_BLACK = 0;
constexpr int COLOR_GREEN = 2;
constexpr int COLOR_LIGHT_GREY = 7;
constexpr int COLOR_LIGHT_BLUE = 9;
constexpr int COLOR_LIGHT_GREEN = 10;
constexpr int COLOR_LIGHT_RED = 12;
constexpr int COLOR_LIGHT_MAGENTA = 13;
constexpr int COLOR_YELLOW = 14;
constexpr int COLOR_WHITE = 15;
// The terminal's own default colour: what the start-up attribute is made of.
constexpr int COLOR_DEFAULT = -1;

constexpr int MIN_COLUMNS = 80;
constexpr int MIN_ROWS = 25;

// readKey() returns this when the keyboard can no longer be read.
constexpr int KEY_LOST = -1;

// ---------------------------------------------------------------------------------------------
// Operations the game uses.
// ---------------------------------------------------------------------------------------------
void clearScreen();
void moveCursor(int column, int row);
int cursorColumn();
int cursorRow();
void setColor(int foreground, int background);
void putText(const char* text);
void putChar(unsigned char glyph);
void putNumber(int value);
void newLine();
bool keyWaiting();
int readKey();
int readKeyEcho();
void pauseMs(int milliseconds);
// As many as `ticks` pauses of `tickMs` in a row, ending after the first tick in which a key
// came, the window changed or the keyboard went: returns how many ticks passed (at least 1).
// Ticks with nothing to do then cost one wake-up between them all instead of one each.
int pauseTicks(int tickMs, int ticks);
std::uint32_t calendarSeconds();

// True once readKey() has returned KEY_LOST; from then on waits return at once so the
// program can wind down promptly.
bool keyboardLost();
// What the program says on standard error once the console is closed, when keyboardLost().
constexpr const char* KEYBOARD_LOST_TEXT =
    "crawlix: the keyboard can no longer be read (end of input or hang-up)\n";

// ---------------------------------------------------------------------------------------------
// Starting and stopping.
// ---------------------------------------------------------------------------------------------
// Opens the console of the platform the program was built for (devices/). When it cannot be
// used (not a terminal, smaller than 80x25) it prints one line on standard error, touches
// nothing and returns false.
bool startPlatformConsole();
// Flushes, resets the colours, shows the cursor, ends on a fresh line and restores the
// terminal's mode. Safe to call twice, and from exit paths.
void stopConsole();
