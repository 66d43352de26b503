// A Windows console that exists only in memory, standing behind the Windows device: a screen
// buffer of cells with a window on it, modes, a cursor, timed input events, a clock that
// waiting and sleeping advance, and a record of what the device did.
#pragma once

#include "devices/windows/windows_console.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct TimedEvent {
    std::int64_t atMs;   // fake time the event is there to be read
    INPUT_RECORD record; // for a WINDOW_BUFFER_SIZE_EVENT the window takes that size first
};

struct FakeConsole {
    int bufferColumns;
    int bufferRows;
    std::vector<CHAR_INFO> buffer; // row by row
    SMALL_RECT window;             // the part of the buffer on show
    WORD attribute;                // what SetConsoleTextAttribute set last
    bool inputIsConsole;           // false: a file, pipe or NUL
    bool outputIsConsole;
    DWORD inputMode;
    DWORD outputMode;
    int modeChanges;
    CONSOLE_CURSOR_INFO cursor;
    COORD cursorPosition;
    std::deque<TimedEvent> events;
    std::int64_t nowMs;
    std::vector<SMALL_RECT> writes;    // every WriteConsoleOutputW region
    std::wstring text;                 // everything written as text
    PHANDLER_ROUTINE handler;          // the control handler the device installed
    std::function<void(DWORD)> atWait; // called as the device starts to wait, with the limit
};

extern FakeConsole fake;

constexpr DWORD FAKE_INPUT_MODE = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                  ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE |
                                  ENABLE_EXTENDED_FLAGS | ENABLE_INSERT_MODE;
constexpr DWORD FAKE_OUTPUT_MODE = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

// A fresh fake console: a buffer of the given size, all of it in the window at (0, top)
// unless windowRows is smaller, cells blank in the start attribute, cursor visible.
void resetFakeConsole(int columns, int rows, WORD attribute, int bufferRows = 0, int top = 0);
// Opens the console on the fake through the device.
bool startOnFakeConsole();

void queueKey(std::int64_t atMs, int virtualKey, wchar_t character, DWORD controlState = 0,
              WORD repeat = 1, bool keyDown = true);
void queueResize(std::int64_t atMs, int columns, int rows);

// A cell of the window, 1-based.
const CHAR_INFO& fakeCell(int column, int row);
// The window's text, rows joined by '\n', trailing blanks removed, as UTF-8.
std::string fakeWindowText();
// Every cell of the console's model compared with the window; empty when they agree, else
// the first cell that differs.
std::string differenceFromModel();
