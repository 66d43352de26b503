// The table of Windows keys without a character of their own (function, cursor and editing
// keys), with the PC extended code each gives with no modifier, Shift, Ctrl and Alt; every
// other press is its character, in code page 437.
#include "devices/windows/windows_keys.h"

#include "console/cp437.h"
#include "console/pc_keys.h"

#include <array>

namespace
{

// Virtual-key codes, as the Windows headers number them.
constexpr int VK_TAB_KEY = 0x09;
constexpr int VK_ESCAPE_KEY = 0x1B;
constexpr int VK_CLEAR_KEY = 0x0C; // keypad 5 with Num Lock off
constexpr int VK_ALT_KEY = 0x12;   // VK_MENU
constexpr int VK_SPACE_KEY = 0x20;
constexpr int VK_PAGE_UP_KEY = 0x21;   // VK_PRIOR
constexpr int VK_PAGE_DOWN_KEY = 0x22; // VK_NEXT
constexpr int VK_END_KEY = 0x23;
constexpr int VK_HOME_KEY = 0x24;
constexpr int VK_LEFT_KEY = 0x25;
constexpr int VK_UP_KEY = 0x26;
constexpr int VK_RIGHT_KEY = 0x27;
constexpr int VK_DOWN_KEY = 0x28;
constexpr int VK_INSERT_KEY = 0x2D;
constexpr int VK_DELETE_KEY = 0x2E;
constexpr int VK_DIGIT_2_KEY = 0x32;
constexpr int VK_F1_KEY = 0x70;

constexpr std::uint32_t ALT_HELD = WINDOWS_LEFT_ALT | WINDOWS_RIGHT_ALT;
constexpr std::uint32_t CTRL_HELD = WINDOWS_LEFT_CTRL | WINDOWS_RIGHT_CTRL;

constexpr unsigned char EXTENDED_PREFIX = 0;
constexpr std::uint16_t ASCII_END = 0x80;
constexpr unsigned char ESCAPE_CHARACTER = 27;

// The keys without a character of their own, by virtual-key code.
struct WindowsKey {
    int virtualKey;
    PcKeyCodes codes;
};

constexpr std::array<WindowsKey, 26> EXTENDED_KEYS{{
    {VK_F1_KEY, F1_CODES},
    {VK_F1_KEY + 1, F2_CODES},
    {VK_F1_KEY + 2, F3_CODES},
    {VK_F1_KEY + 3, F4_CODES},
    {VK_F1_KEY + 4, F5_CODES},
    {VK_F1_KEY + 5, F6_CODES},
    {VK_F1_KEY + 6, F7_CODES},
    {VK_F1_KEY + 7, F8_CODES},
    {VK_F1_KEY + 8, F9_CODES},
    {VK_F1_KEY + 9, F10_CODES},
    {VK_F1_KEY + 10, F11_CODES},
    {VK_F1_KEY + 11, F12_CODES},
    {VK_HOME_KEY, HOME_CODES},
    {VK_UP_KEY, UP_CODES},
    {VK_PAGE_UP_KEY, PAGE_UP_CODES},
    {VK_LEFT_KEY, LEFT_CODES},
    {VK_CLEAR_KEY, KEYPAD5_CODES},
    {VK_RIGHT_KEY, RIGHT_CODES},
    {VK_END_KEY, END_CODES},
    {VK_DOWN_KEY, DOWN_CODES},
    {VK_PAGE_DOWN_KEY, PAGE_DOWN_CODES},
    {VK_INSERT_KEY, INSERT_CODES},
    {VK_DELETE_KEY, DELETE_CODES},
    {VK_TAB_KEY, TAB_CODES},
    {VK_DIGIT_2_KEY, CTRL_SPACE_CODES},
    {VK_SPACE_KEY, CTRL_SPACE_CODES},
}};

const WindowsKey* findExtendedKey(int virtualKey)
{
    for (const WindowsKey& key : EXTENDED_KEYS) {
        if (key.virtualKey == virtualKey) {
            return &key;
        }
    }
    return nullptr;
}

int codeFor(const WindowsKey& key, std::uint32_t controlState)
{
    return pcCodeFor(key.codes, (controlState & ALT_HELD) != 0, (controlState & CTRL_HELD) != 0,
                     (controlState & WINDOWS_SHIFT) != 0);
}

int extended(int code, unsigned char bytes[PC_KEY_MAX_BYTES])
{
    bytes[0] = EXTENDED_PREFIX;
    bytes[1] = static_cast<unsigned char>(code);
    return PC_KEY_MAX_BYTES;
}

// Control characters (Ctrl+letters, Escape, Enter, Backspace) are the PC's bytes already.
int character(std::uint16_t unit, unsigned char bytes[PC_KEY_MAX_BYTES])
{
    const int glyph = unit < ASCII_END ? unit : cp437FromCodePoint(unit);
    if (glyph <= 0) {
        return 0; // no character, a surrogate half, or one the code page lacks
    }
    bytes[0] = static_cast<unsigned char>(glyph);
    return 1;
}

} // namespace

int windowsPcKey(const WindowsKeyEvent& event, unsigned char bytes[PC_KEY_MAX_BYTES])
{
    if (!event.keyDown) {
        // A character typed as Alt+keypad digits arrives with the release of Alt.
        return event.virtualKey == VK_ALT_KEY ? character(event.character, bytes) : 0;
    }
    if (event.virtualKey == VK_ESCAPE_KEY) {
        bytes[0] = ESCAPE_CHARACTER; // wine's console leaves Escape's character out
        return 1;
    }
    const WindowsKey* key = findExtendedKey(event.virtualKey);
    if (key == nullptr) {
        return character(event.character, bytes);
    }
    // Where the table has no code (plain Tab, Shift+2) the key is its character, if any.
    const int code = codeFor(*key, event.controlState);
    return code != 0 ? extended(code, bytes) : character(event.character, bytes);
}
