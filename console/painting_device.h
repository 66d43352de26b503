// A device that paints cells itself instead of taking bytes (a console that knows no escape
// sequences): at each flush it gets every cell that changed since the last one, with the
// cursor's place, and it hands over keys already named as the PC names them.
#pragma once

#include "console/console_device.h"

// One cell as a device that paints cells itself receives it.
struct PaintedCell {
    int column; // 1-based
    int row;
    unsigned char glyph; // code page 437
    int foreground;      // palette index, or COLOR_DEFAULT for that half of the start-up attribute
    int background;
};

struct PaintingDevice {
    void (*paint)(const PaintedCell* cells, int count, int cursorColumn, int cursorRow);
    // Puts the console back as it was found, once the last cells are painted.
    void (*close)();
    // As ConsoleDevice's: keys, a wait with capacity 0, READ_CLOSED for good.
    int (*readKeys)(PcKey* keys, int capacity, int timeoutMs);
    void (*sleep)(int milliseconds);
    std::int64_t (*nowMs)();
    bool (*takeRepaint)(int* columns, int* rows);
};

// Opens the console over a painting device whose screen has the given size.
void openPaintingConsole(const PaintingDevice& device, int columns, int rows);
