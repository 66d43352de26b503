// The console's one record, shared by the core's files (console.cpp: the model and drawing;
// input.cpp: keys and the waits between them). Devices and the game never include this.
#pragma once

#include "console/console.h"
#include "console/console_device.h"

#include <vector>

constexpr int TAB_WIDTH = 8;
// Keys read but not yet handed to the game. Repeats collapse, so only different keys typed
// faster than the game reads them fill it; once full, the rest waits in the device.
constexpr int KEY_QUEUE_CAPACITY = 64;
constexpr int NO_SECOND_HALF = -1;
// The game is not held for a small window (otherwise the hold's notice fills this many rows).
constexpr int NOT_HELD = -1;

constexpr Cell BLANK_CELL = {' ', COLOR_DEFAULT, COLOR_DEFAULT};

// What the keyboard has said so far. Keys already queued are handed over in every state but
// KEYBOARD_LOST.
enum KeyboardState {
    KEYBOARD_OPEN,
    KEYBOARD_QUIET, // a pause waited right up to its end and nothing came: no need to read
    KEYBOARD_ENDED, // the device said the keyboard is gone
    KEYBOARD_LOST   // readKey has reported KEY_LOST: nothing more will come
};

struct ConsoleRecord {
    ConsoleDevice device; // set by openConsole
    bool open;            // between openConsole and stopConsole
    int columns;          // the screen's size; at least 80x25 while drawing
    int rows;
    std::vector<Cell> cells; // row by row
    int column;              // cursor, 1-based
    int row;
    int foreground; // attribute set by setColor
    int background;
    int dirtyFirst;     // the cells written since the device was last shown the model lie between
    int dirtyLast;      // these, row by row
    int heldNoticeRows; // NOT_HELD, or the game waits for a bigger window behind a notice

    PcKey keys[KEY_QUEUE_CAPACITY]; // keys not yet read, oldest first
    int keyCount;
    int secondHalf; // an extended key's code still to return, or NO_SECOND_HALF
    KeyboardState keyboard;
};

extern ConsoleRecord console;

// The model as the device is shown it.
Screen modelScreen();
// The device catches up with the model (unless the game is held) and the written span resets.
void flushOutput();
// Answers a resize or a return from a stop before anything is drawn or waited on.
void serviceTerminal();
void prepareToWait();
void lineFeed();
void writeGlyph(unsigned char glyph, int foreground, int background);
