// The seam between the console's core and a device. The core keeps the model of the screen
// and the queue of keys; a device is told what happened to the model and shows it its own way,
// and hands over keys as the PC names them. The core never asks which device it talks to.
//
// Two kinds of device share the work of turning this into what they speak: a device of bytes
// (a terminal, the page, the headless test device) opens through console/byte_device.h, which
// encodes frames and decodes keys for it; a device that paints cells itself opens through
// console/painting_device.h.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int READ_WAIT_FOREVER = -1;
constexpr int READ_CLOSED = -1;

// One cell of the model: a code page 437 glyph and its two palette indices.
struct Cell {
    unsigned char glyph;
    signed char foreground; // palette index or COLOR_DEFAULT
    signed char background;
};

// The model as a device is shown it: every cell row by row, the cursor, and the span of cells
// written since the last time a device was shown the model (a hint; nothing outside it changed).
struct Screen {
    const Cell* cells;
    int columns;
    int rows;
    int cursorColumn; // 1-based
    int cursorRow;
    int dirtyFirst; // indices row by row; dirtyFirst > dirtyLast when nothing was written
    int dirtyLast;
};

// A key as the PC names it: a character byte, or an extended key's BIOS code.
struct PcKey {
    bool extended;
    int value; // the character as a signed byte, or the extended code
};

struct ConsoleDevice {
    // Brings what the device shows up to the model, the cursor included.
    void (*present)(const Screen& screen);
    // The model was just blanked in the start-up colours and its cursor sent home.
    void (*cleared)();
    // The model is about to scroll up one row at the bottom.
    void (*scrolling)(const Screen& screen);
    void (*bell)();
    // What the device shows can no longer be trusted (a resize, a return from a stop): the next
    // present paints everything. The screen may have another size than before.
    void (*forget)(const Screen& screen);
    // The last frame (unless the model is not to be sent: the game is held and a notice is up),
    // then the device as it was found: colours, cursor, mode.
    void (*close)(const Screen& screen, bool sendModel);

    // Up to `capacity` keys within timeoutMs (READ_WAIT_FOREVER blocks): the count, 0 when the
    // time ran out or a signal broke in, READ_CLOSED when the keyboard is gone for good. With
    // capacity 0 it only waits and takes nothing: 1 as soon as input is there to read. (A
    // device that cannot wait so may return 0 at once; the console then sleeps instead.)
    int (*readKeys)(PcKey* keys, int capacity, int timeoutMs);
    void (*sleep)(int milliseconds);
    std::int64_t (*nowMs)();
    // True once after the window changed size or the program came back from a stop: the
    // screen must be painted again. Fills in the terminal's size.
    bool (*takeRepaint)(int* columns, int* rows);
};

// Opens the console over a device whose screen has the given size.
void openConsole(const ConsoleDevice& device, int columns, int rows);
// The device the console is open on.
ConsoleDevice consoleDevice();
// Another device takes over with the model as it stands: one that wraps the current device
// (an online session), or the device it wrapped once that is over. Keys not yet read are
// dropped and the keyboard is open again.
void replaceConsoleDevice(const ConsoleDevice& device);

// The lowest row showing anything (a glyph, or a blank in a colour), 0 when none does; while
// the game holds for a window too small, the notice's last row. A device that must leave the
// shell's prompt below the game, even from a signal, keeps it up to date from here.
int lastDrawnRow();
