// The PC keyboard's extended keys: for each key without a character of its own, the BIOS code
// it gives alone, with Shift, with Ctrl and with Alt (0 where the PC gives none). One table
// for every device: the terminal decoder and the Windows console's key events both name keys
// by it.
#pragma once

struct PcKeyCodes {
    int none;
    int shift;
    int ctrl;
    int alt;
};

constexpr PcKeyCodes F1_CODES{59, 84, 94, 104};
constexpr PcKeyCodes F2_CODES{60, 85, 95, 105};
constexpr PcKeyCodes F3_CODES{61, 86, 96, 106};
constexpr PcKeyCodes F4_CODES{62, 87, 97, 107};
constexpr PcKeyCodes F5_CODES{63, 88, 98, 108};
constexpr PcKeyCodes F6_CODES{64, 89, 99, 109};
constexpr PcKeyCodes F7_CODES{65, 90, 100, 110};
constexpr PcKeyCodes F8_CODES{66, 91, 101, 111};
constexpr PcKeyCodes F9_CODES{67, 92, 102, 112};
constexpr PcKeyCodes F10_CODES{68, 93, 103, 113};
constexpr PcKeyCodes F11_CODES{133, 135, 137, 139};
constexpr PcKeyCodes F12_CODES{134, 136, 138, 140};
constexpr PcKeyCodes HOME_CODES{71, 71, 119, 151};
constexpr PcKeyCodes UP_CODES{72, 72, 141, 152};
constexpr PcKeyCodes PAGE_UP_CODES{73, 73, 132, 153};
constexpr PcKeyCodes LEFT_CODES{75, 75, 115, 155};
// Shift gives the digit and Alt starts an Alt+digits character on the PC: no codes there.
constexpr PcKeyCodes KEYPAD5_CODES{76, 0, 143, 0};
constexpr PcKeyCodes RIGHT_CODES{77, 77, 116, 157};
constexpr PcKeyCodes END_CODES{79, 79, 117, 159};
constexpr PcKeyCodes DOWN_CODES{80, 80, 145, 160};
constexpr PcKeyCodes PAGE_DOWN_CODES{81, 81, 118, 161};
constexpr PcKeyCodes INSERT_CODES{82, 82, 146, 162};
constexpr PcKeyCodes DELETE_CODES{83, 83, 147, 163};
// Tab is the character 9 by itself; modified, it is an extended key.
constexpr PcKeyCodes TAB_CODES{0, 15, 148, 0};
// Terminals send Shift+Tab as its own key, so its "none" is already the Shift code.
constexpr PcKeyCodes BACK_TAB_CODES{15, 15, 148, 0};
// Ctrl+2 is the character 0 on the PC, which reads as 0 and then 3; terminals send the same
// for Ctrl+Space. Unmodified, both are their characters.
constexpr int CTRL_SPACE_CODE = 3;
constexpr PcKeyCodes CTRL_SPACE_CODES{0, 0, CTRL_SPACE_CODE, 0};

// The code for the modifiers held: Alt first, then Ctrl, then Shift, as the PC chooses.
constexpr int pcCodeFor(const PcKeyCodes& codes, bool alt, bool ctrl, bool shift)
{
    if (alt) {
        return codes.alt;
    }
    if (ctrl) {
        return codes.ctrl;
    }
    return shift ? codes.shift : codes.none;
}
