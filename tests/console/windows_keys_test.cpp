// Windows console key events turned into PC keys: one table of events and the bytes the
// console hands the game (a character, or 0 and the extended code), every modifier included.
#include "devices/windows/windows_keys.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

constexpr std::uint32_t NONE = 0;
constexpr std::uint32_t SHIFT = WINDOWS_SHIFT;
constexpr std::uint32_t CTRL = WINDOWS_LEFT_CTRL;
constexpr std::uint32_t RIGHT_CTRL = WINDOWS_RIGHT_CTRL;
constexpr std::uint32_t ALT = WINDOWS_LEFT_ALT;
constexpr std::uint32_t ALT_GR = WINDOWS_RIGHT_ALT | WINDOWS_LEFT_CTRL;
constexpr std::uint32_t NUM_LOCK_ON = 0x0020; // state bits that must not matter
constexpr std::uint32_t ENHANCED_KEY = 0x0100;

struct KeyCase {
    const char* name;
    WindowsKeyEvent event;
    std::vector<int> bytes; // what the game reads; empty for no key
};

std::ostream& operator<<(std::ostream& out, const KeyCase& keyCase)
{
    return out << keyCase.name;
}

WindowsKeyEvent press(int virtualKey, std::uint32_t state, std::uint16_t character = 0)
{
    return WindowsKeyEvent{true, virtualKey, character, state};
}

WindowsKeyEvent release(int virtualKey, std::uint32_t state, std::uint16_t character = 0)
{
    return WindowsKeyEvent{false, virtualKey, character, state};
}

const KeyCase KEY_CASES[] = {
    // Arrows, with every modifier; Alt wins over Ctrl, Ctrl over Shift.
    {"Up", press(0x26, ENHANCED_KEY), {0, 72}},
    {"ShiftUp", press(0x26, SHIFT), {0, 72}},
    {"CtrlUp", press(0x26, CTRL), {0, 141}},
    {"RightCtrlUp", press(0x26, RIGHT_CTRL), {0, 141}},
    {"AltUp", press(0x26, ALT), {0, 152}},
    {"AltCtrlUp", press(0x26, ALT | CTRL), {0, 152}},
    {"Left", press(0x25, NONE), {0, 75}},
    {"CtrlLeft", press(0x25, CTRL), {0, 115}},
    {"AltLeft", press(0x25, ALT), {0, 155}},
    {"Right", press(0x27, NUM_LOCK_ON), {0, 77}},
    {"CtrlRight", press(0x27, CTRL), {0, 116}},
    {"AltRight", press(0x27, ALT), {0, 157}},
    {"Down", press(0x28, NONE), {0, 80}},
    {"CtrlDown", press(0x28, CTRL | SHIFT), {0, 145}},
    {"AltDown", press(0x28, ALT | SHIFT), {0, 160}},
    // Function keys: F11 and F12 have codes of their own, far from F10's.
    {"F1", press(0x70, NONE), {0, 59}},
    {"ShiftF1", press(0x70, SHIFT), {0, 84}},
    {"CtrlF1", press(0x70, CTRL | SHIFT), {0, 94}},
    {"AltF1", press(0x70, ALT), {0, 104}},
    {"ShiftF5", press(0x74, SHIFT), {0, 88}},
    {"F10", press(0x79, NONE), {0, 68}},
    {"AltF10", press(0x79, ALT), {0, 113}},
    {"F11", press(0x7A, NONE), {0, 133}},
    {"ShiftF11", press(0x7A, SHIFT), {0, 135}},
    {"CtrlF11", press(0x7A, CTRL), {0, 137}},
    {"F12", press(0x7B, NONE), {0, 134}},
    {"AltF12", press(0x7B, ALT), {0, 140}},
    // Editing keys and keypad 5 with Num Lock off.
    {"Home", press(0x24, NONE), {0, 71}},
    {"CtrlHome", press(0x24, CTRL), {0, 119}},
    {"End", press(0x23, SHIFT), {0, 79}},
    {"AltEnd", press(0x23, ALT), {0, 159}},
    {"PageUp", press(0x21, NONE), {0, 73}},
    {"CtrlPageUp", press(0x21, CTRL), {0, 132}},
    {"PageDown", press(0x22, NONE), {0, 81}},
    {"AltPageDown", press(0x22, ALT), {0, 161}},
    {"Insert", press(0x2D, NONE), {0, 82}},
    {"CtrlInsert", press(0x2D, CTRL), {0, 146}},
    {"Delete", press(0x2E, NONE), {0, 83}},
    {"AltDelete", press(0x2E, ALT), {0, 163}},
    {"Keypad5", press(0x0C, NONE), {0, 76}},
    {"CtrlKeypad5", press(0x0C, CTRL), {0, 143}},
    {"AltKeypad5", press(0x0C, ALT), {}},
    // Tab is a character alone and an extended key modified.
    {"Tab", press(0x09, NONE, '\t'), {9}},
    {"ShiftTab", press(0x09, SHIFT, '\t'), {0, 15}},
    {"CtrlTab", press(0x09, CTRL), {0, 148}},
    // Characters, case as typed; Alt+letter is the letter, as on a terminal.
    {"a", press('A', NONE, 'a'), {'a'}},
    {"ShiftA", press('A', SHIFT, 'A'), {'A'}},
    {"AltA", press('A', ALT, 'a'), {'a'}},
    {"Digit2", press('2', NONE, '2'), {'2'}},
    {"Shift2", press('2', SHIFT, '@'), {'@'}},
    {"AltGrQ", press('Q', ALT_GR, '@'), {'@'}},
    {"Keypad8NumLock", press(0x68, NUM_LOCK_ON, '8'), {'8'}},
    {"Space", press(0x20, NONE, ' '), {' '}},
    {"OUmlaut", press(0xC0, NONE, 0x00F6), {0x94}},
    {"SharpS", press(0xDB, NONE, 0x00DF), {0xE1}},
    {"EuroSign", press('E', ALT_GR, 0x20AC), {}},
    {"NoBreakSpace", press(0x20, ALT_GR, 0x00A0), {}},
    {"SurrogateHalf", press(0, NONE, 0xD83D), {}},
    // Control characters are the PC's own bytes; Ctrl+C is the key 3.
    {"CtrlA", press('A', CTRL, 1), {1}},
    {"CtrlC", press('C', CTRL, 3), {3}},
    {"Escape", press(0x1B, NONE, 27), {27}},
    {"EscapeWithoutItsCharacter", press(0x1B, NONE), {27}},
    {"Enter", press(0x0D, NONE, '\r'), {13}},
    {"CtrlEnter", press(0x0D, CTRL, '\n'), {10}},
    {"Backspace", press(0x08, NONE, '\b'), {8}},
    {"CtrlBackspace", press(0x08, CTRL, 127), {127}},
    {"Ctrl2", press('2', CTRL), {0, 3}},
    {"CtrlSpace", press(0x20, CTRL, ' '), {0, 3}},
    // No key: modifiers alone, locks, releases.
    {"ShiftAlone", press(0x10, SHIFT), {}},
    {"CtrlAlone", press(0x11, CTRL), {}},
    {"AltAlone", press(0x12, ALT), {}},
    {"CapsLock", press(0x14, NONE), {}},
    {"WindowsKey", press(0x5B, NONE), {}},
    {"ReleaseA", release('A', NONE, 'a'), {}},
    {"ReleaseUp", release(0x26, NONE), {}},
    // Alt+keypad digits: the character comes with the release of Alt.
    {"AltKeypadDigits", release(0x12, NONE, 0x00E9), {0x82}},
    {"ReleaseAltAlone", release(0x12, NONE), {}},
};

class WindowsKeyTable : public testing::TestWithParam<KeyCase>
{
};

TEST_P(WindowsKeyTable, GivesThePcKey)
{
    const KeyCase& keyCase = GetParam();
    unsigned char bytes[PC_KEY_MAX_BYTES] = {};
    const int count = windowsPcKey(keyCase.event, bytes);
    EXPECT_EQ(std::vector<int>(bytes, bytes + count), keyCase.bytes);
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowsKeyTable, testing::ValuesIn(KEY_CASES), caseName<KeyCase>);

} // namespace
