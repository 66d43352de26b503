// Key presses of the Windows console turned into PC keys: a key event's virtual-key code, its
// character and its Shift/Ctrl/Alt state give what readKey returns. A pure function over one
// event, driven by a table; it is built on every platform so its tests run everywhere.
#pragma once

#include <cstdint>

// Bits of a key event's control-key state, as the Windows console sets them.
constexpr std::uint32_t WINDOWS_RIGHT_ALT = 0x0001;
constexpr std::uint32_t WINDOWS_LEFT_ALT = 0x0002;
constexpr std::uint32_t WINDOWS_RIGHT_CTRL = 0x0004;
constexpr std::uint32_t WINDOWS_LEFT_CTRL = 0x0008;
constexpr std::uint32_t WINDOWS_SHIFT = 0x0010;

// One key event as the console reports it.
struct WindowsKeyEvent {
    bool keyDown;
    int virtualKey;             // VK_ code
    std::uint16_t character;    // UTF-16 unit, 0 for keys without one
    std::uint32_t controlState; // WINDOWS_ bits above, and others that do not matter here
};

// Longest PC key: 0 and then the extended code.
constexpr int PC_KEY_MAX_BYTES = 2;

// The PC key one press gives, into bytes: a character byte (1), or 0 and the extended code (2).
// Returns 0 for what is no key: a release, a modifier alone, a character code page 437 lacks,
// or a modified key the PC has no code for.
int windowsPcKey(const WindowsKeyEvent& event, unsigned char bytes[PC_KEY_MAX_BYTES]);
