// The text console the game draws on and reads keys from: an 80x25-or-larger grid of
// code page 437 cells in the 16-colour PC palette, 1-based, column 1 row 1 at the top left.
// The console keeps its own model of the screen and serves either a real POSIX terminal or a
// headless device (scripted keyboard, virtual clock) so the whole game runs inside tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
std::uint32_t calendarSeconds();

// True once readKey() has returned KEY_LOST; from then on waits return at once so the
// program can wind down promptly.
bool keyboardLost();

// ---------------------------------------------------------------------------------------------
// Starting and stopping.
// ---------------------------------------------------------------------------------------------
// Opens the real terminal on standard input and output. When it cannot be used (not a
// terminal, smaller than 80x25) it prints one line on standard error, touches nothing and
// returns false.
bool startTerminalConsole();
// Flushes, resets the colours, shows the cursor, ends on a fresh line and restores the
// terminal's mode. Safe to call twice, and from exit paths.
void stopConsole();

// A console on no terminal at all: every write is captured, keys come from the script and
// time is virtual (pauseMs advances it without sleeping).
void startHeadlessConsole(int columns = MIN_COLUMNS, int rows = MIN_ROWS);
// Queues one read's worth of input bytes, arriving at virtual time atMs. Input runs out
// after the last chunk: that is end of input, and readKey() returns KEY_LOST.
void scriptInput(std::string_view bytes, std::int64_t atMs = 0);
// The headless terminal changes size at virtual time atMs, as a window resize would.
void scriptResize(int columns, int rows, std::int64_t atMs = 0);
std::int64_t consoleClockMs();

// ---------------------------------------------------------------------------------------------
// Reading the model (tests, benchmark).
// ---------------------------------------------------------------------------------------------
int screenColumns();
int screenRows();
unsigned char cellGlyph(int column, int row);
int cellForeground(int column, int row);
int cellBackground(int column, int row);
// A row's glyph bytes, trailing blanks removed.
std::string rowText(int row);
// The whole screen: every row's text joined by '\n'.
std::string screenText();
// Headless only: the screen as it stood each time the game blocked waiting for a key, which
// is when a player looks at it (screens that close before a test can read them included).
const std::vector<std::string>& screensAtKeyWaits();
// Every byte that went (or would have gone) to the terminal, and how many write calls.
const std::string& capturedOutput();
void clearCapturedOutput();
long consoleWriteCount();
