// What the console needs from the world outside: a place to write bytes, bytes to read,
// sleep and time. A real terminal (terminal.cpp) or the headless test device (headless.cpp)
// supplies it; console.cpp never knows which.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int READ_WAIT_FOREVER = -1;
constexpr int READ_CLOSED = -1;

// One cell as a device that paints cells itself receives it.
struct PaintedCell {
    int column; // 1-based
    int row;
    unsigned char glyph; // code page 437
    int foreground;      // palette index, or COLOR_DEFAULT for that half of the start-up attribute
    int background;
};

struct ConsoleDevice {
    void (*write)(const char* bytes, std::size_t length);
    // Up to `capacity` bytes within timeoutMs (READ_WAIT_FOREVER blocks): the count, 0 when
    // the time ran out or a signal broke in, READ_CLOSED when the keyboard is gone for good.
    // With capacity 0 it only waits and takes nothing: 1 as soon as input is there to read.
    // (A device that cannot wait so may return 0 at once; the console then sleeps instead.)
    int (*read)(unsigned char* buffer, int capacity, int timeoutMs);
    void (*sleep)(int milliseconds);
    std::int64_t (*nowMs)();
    // True once after the window changed size or the program came back from a stop: the
    // screen must be painted again. Fills in the terminal's size.
    bool (*takeRepaint)(int* columns, int* rows);
    // Puts the terminal back as it was found (nothing for the headless device).
    void (*close)();
    // Optional: a device that draws cells itself instead of taking bytes (a console that knows
    // no escape sequences). At each flush it gets every cell that changed since the last flush
    // and the cursor's place; `write` is then never called.
    void (*paint)(const PaintedCell* cells, int count, int cursorColumn, int cursorRow);
    // Erasing fills cells with the current background colour, so blank runs may go out as erases.
    bool eraseFillsBackground;
    // `read` hands over PC keys rather than terminal bytes: a character byte, or 0 and then the
    // extended code. Nothing is decoded and Escape needs no wait.
    bool readsPcKeys;
};

// Opens the console over a device whose screen has the given size.
void openConsole(const ConsoleDevice& device, int columns, int rows);
