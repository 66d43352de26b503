// A device that speaks bytes, as a terminal does: it writes what the shared encoder makes of
// each frame and reads bytes that the shared decoder turns into keys (the Escape key's wait
// for the rest of a sequence included). The POSIX terminal, the browser's terminal and the
// headless test device are such devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The cursor hidden and shown again: a device hides it as it opens (it would only flicker
// about the board), the encoder after a repaint and at the close.
constexpr std::string_view HIDE_CURSOR_BYTES = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR_BYTES = "\x1b[?25h";

struct ByteDevice {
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
    // Puts the terminal back as it was found, once the console's last bytes are written.
    void (*close)();
    // Erasing fills cells with the current background colour, so blank runs may go out as erases.
    bool eraseFillsBackground;
};

// Opens the console over a device of bytes whose screen has the given size.
void openByteConsole(const ByteDevice& device, int columns, int rows);
