// The table of Windows keys without a character of their own (function, cursor and editing
// keys), with the PC extended code each gives with no modifier, Shift, Ctrl and Alt; every
// other press is its character, in code page 437.
#include "devices/windows/windows_keys.h"

#include "console/cp437.h"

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
constexpr int CTRL_SPACE_CODE = 3; // the PC gives Ctrl+2 as character 0 with scan code 3
constexpr unsigned char ESCAPE_CHARACTER = 27;

// A key's extended codes with no modifier, Shift, Ctrl and Alt; 0 where the PC has none.
struct WindowsKey {
    int virtualKey;
    int none;
    int shift;
    int ctrl;
    int alt;
};

constexpr std::array<WindowsKey, 26> EXTENDED_KEYS{{
    {VK_F1_KEY, 59, 84, 94, 104},
    {VK_F1_KEY + 1, 60, 85, 95, 105},
    {VK_F1_KEY + 2, 61, 86, 96, 106},
    {VK_F1_KEY + 3, 62, 87, 97, 107},
    {VK_F1_KEY + 4, 63, 88, 98, 108},
    {VK_F1_KEY + 5, 64, 89, 99, 109},
    {VK_F1_KEY + 6, 65, 90, 100, 110},
    {VK_F1_KEY + 7, 66, 91, 101, 111},
    {VK_F1_KEY + 8, 67, 92, 102, 112},
    {VK_F1_KEY + 9, 68, 93, 103, 113},
    {VK_F1_KEY + 10, 133, 135, 137, 139},
    {VK_F1_KEY + 11, 134, 136, 138, 140},
    {VK_HOME_KEY, 71, 71, 119, 151},
    {VK_UP_KEY, 72, 72, 141, 152},
    {VK_PAGE_UP_KEY, 73, 73, 132, 153},
    {VK_LEFT_KEY, 75, 75, 115, 155},
    // Shift gives the digit and Alt starts an Alt+digits character on the PC: no codes there.
    {VK_CLEAR_KEY, 76, 0, 143, 0},
    {VK_RIGHT_KEY, 77, 77, 116, 157},
    {VK_END_KEY, 79, 79, 117, 159},
    {VK_DOWN_KEY, 80, 80, 145, 160},
    {VK_PAGE_DOWN_KEY, 81, 81, 118, 161},
    {VK_INSERT_KEY, 82, 82, 146, 162},
    {VK_DELETE_KEY, 83, 83, 147, 163},
    // Tab is the character 9 by itself; modified, it is an extended key.
    {VK_TAB_KEY, 0, 15, 148, 0},
    // Ctrl+2 is the character 0 on the PC, which reads as 0 and then 3; terminals send the
    // same for Ctrl+Space. Unmodified, both are their characters.
    {VK_DIGIT_2_KEY, 0, 0, CTRL_SPACE_CODE, 0},
    {VK_SPACE_KEY, 0, 0, CTRL_SPACE_CODE, 0},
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

// Alt first, then Ctrl, then Shift, as the PC keyboard chooses.
int codeFor(const WindowsKey& key, std::uint32_t controlState)
{
    if ((controlState & ALT_HELD) != 0) {
        return key.alt;
    }
    if ((controlState & CTRL_HELD) != 0) {
        return key.ctrl;
    }
    return (controlState & WINDOWS_SHIFT) != 0 ? key.shift : key.none;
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
