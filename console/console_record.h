// The console's one record: the model of the screen, the cursor and colour, and the keys not
// yet read. The core's files share it; online play keeps copies of it (saveConsole) to run
// ticks of play again from a saved state.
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

// The console's whole state but its device, copied into `save` (its room is reused once it is
// large enough), and put back.
void saveConsole(ConsoleRecord& save);
void restoreConsole(const ConsoleRecord& save);
