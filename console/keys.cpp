// Key decoding: plain bytes and characters (UTF-8, or the locale's own set), then the
// escape sequences of xterm, tmux, screen, the Linux console and rxvt, looked up in tables of PC
// extended codes. Whatever reads as a sequence but is no key is swallowed whole, so it never
// reaches the game as letters.
#include "console/keys.h"

#include "console/pc_keys.h"

#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace
{

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char TAB = 0x09;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char CSI_INTRODUCER = '[';
constexpr unsigned char SS3_INTRODUCER = 'O';
constexpr unsigned char OSC_INTRODUCER = ']';
constexpr unsigned char DCS_INTRODUCER = 'P';
constexpr unsigned char STRING_TERMINATOR = '\\';  // second byte of ESC \ after OSC/DCS
constexpr unsigned char LINUX_FUNCTION_MARK = '['; // CSI [ A..E
constexpr unsigned char X10_MOUSE_FINAL = 'M';     // CSI M and three raw bytes
constexpr unsigned char RXVT_SHIFT_SUFFIX = '$';
constexpr unsigned char FIRST_HIGH_BYTE = 0x80;

constexpr int BODY_START = 2; // after ESC [ or ESC O
// Longest sequence looked at; one byte of the buffer stays free for an Alt ESC in front.
constexpr int SEQUENCE_LIMIT = KEY_BUFFER_MIN_BYTES - 1;

// xterm sends 1 + this mask as the modifier parameter; rxvt forms imply parts of it.
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8; // the PC has no Meta: it counts as Alt
constexpr int MAX_MODIFIER_PARAMETER = 16;

// A final byte of a CSI or SS3 sequence, with the modifiers the form itself stands for.
struct FinalKey {
    unsigned char final;
    PcKeyCodes codes;
    int impliedModifiers;
};

// xterm's letter forms, accepted after both CSI and SS3, with or without "1;m".
constexpr std::array<FinalKey, 13> LETTER_KEYS{{
    {'A', UP_CODES, 0},
    {'B', DOWN_CODES, 0},
    {'C', RIGHT_CODES, 0},
    {'D', LEFT_CODES, 0},
    {'H', HOME_CODES, 0},
    {'F', END_CODES, 0},
    {'E', KEYPAD5_CODES, 0}, // xterm "Begin"
    {'G', KEYPAD5_CODES, 0}, // Linux console
    {'P', F1_CODES, 0},
    {'Q', F2_CODES, 0},
    {'R', F3_CODES, 0},
    {'S', F4_CODES, 0},
    {'Z', BACK_TAB_CODES, 0},
}};

// rxvt marks Shift+arrows by lower-case CSI finals.
constexpr std::array<FinalKey, 4> CSI_ONLY_KEYS{{
    {'a', UP_CODES, MOD_SHIFT},
    {'b', DOWN_CODES, MOD_SHIFT},
    {'c', RIGHT_CODES, MOD_SHIFT},
    {'d', LEFT_CODES, MOD_SHIFT},
}};

// Keypad 5 in application keypad mode; rxvt marks Ctrl+arrows by lower-case SS3 finals.
constexpr std::array<FinalKey, 5> SS3_ONLY_KEYS{{
    {'u', KEYPAD5_CODES, 0},
    {'a', UP_CODES, MOD_CTRL},
    {'b', DOWN_CODES, MOD_CTRL},
    {'c', RIGHT_CODES, MOD_CTRL},
    {'d', LEFT_CODES, MOD_CTRL},
}};

// The Linux console's F1-F5: CSI [ A .. CSI [ E.
constexpr std::array<PcKeyCodes, 5> LINUX_FUNCTION_KEYS{F1_CODES, F2_CODES, F3_CODES, F4_CODES,
                                                        F5_CODES};

// "CSI number ~" keys of every terminal family.
struct NumberKey {
    int number;
    PcKeyCodes codes;
    int impliedModifiers;
};

constexpr std::array<NumberKey, 28> NUMBER_KEYS{{
    {1, HOME_CODES, 0},
    {2, INSERT_CODES, 0},
    {3, DELETE_CODES, 0},
    {4, END_CODES, 0},
    {5, PAGE_UP_CODES, 0},
    {6, PAGE_DOWN_CODES, 0},
    {7, HOME_CODES, 0}, // rxvt
    {8, END_CODES, 0},  // rxvt
    {11, F1_CODES, 0},  // rxvt and old xterm
    {12, F2_CODES, 0},
    {13, F3_CODES, 0},
    {14, F4_CODES, 0},
    {15, F5_CODES, 0},
    {17, F6_CODES, 0},
    {18, F7_CODES, 0},
    {19, F8_CODES, 0},
    {20, F9_CODES, 0},
    {21, F10_CODES, 0},
    {23, F11_CODES, 0}, // also Shift+F1 on the Linux console and rxvt
    {24, F12_CODES, 0}, // also Shift+F2 there
    // VT220 F13-F20: what the Linux console and rxvt send for Shift+F3 .. Shift+F10.
    {25, F3_CODES, MOD_SHIFT},
    {26, F4_CODES, MOD_SHIFT},
    {28, F5_CODES, MOD_SHIFT},
    {29, F6_CODES, MOD_SHIFT},
    {31, F7_CODES, MOD_SHIFT},
    {32, F8_CODES, MOD_SHIFT},
    {33, F9_CODES, MOD_SHIFT},
    {34, F10_CODES, MOD_SHIFT},
}};

// The byte that ends "CSI number": xterm's ~, or rxvt's modifier suffixes in its place.
struct NumberSuffix {
    unsigned char suffix;
    int modifiers;
};

constexpr std::array<NumberSuffix, 4> NUMBER_SUFFIXES{{
    {'~', 0},
    {RXVT_SHIFT_SUFFIX, MOD_SHIFT},
    {'^', MOD_CTRL},
    {'@', MOD_CTRL | MOD_SHIFT},
}};

// Application keypad mode sends the keypad's characters as SS3 sequences; they are still
// the characters the keys are labelled with.
struct KeypadCharacter {
    unsigned char final;
    char character;
};

constexpr std::array<KeypadCharacter, 15> KEYPAD_CHARACTERS{{
    {'p', '0'},
    {'q', '1'},
    {'r', '2'},
    {'s', '3'},
    {'t', '4'},
    {'v', '6'},
    {'w', '7'},
    {'x', '8'},
    {'y', '9'},
    {'n', '.'},
    {'M', '\r'}, // keypad Enter
    {'j', '*'},
    {'k', '+'},
    {'m', '-'},
    {'o', '/'},
}};

// UTF-8 lead bytes, with the range the second byte must fall in so that overlong forms,
// surrogates and code points past U+10FFFF are refused as soon as they show.
struct Utf8Lead {
    unsigned char first;
    unsigned char last;
    int length;
    std::uint32_t payloadMask;
    unsigned char secondLow;
    unsigned char secondHigh;
};

constexpr unsigned char CONTINUATION_LOW = 0x80;
constexpr unsigned char CONTINUATION_HIGH = 0xBF;
constexpr std::uint32_t CONTINUATION_PAYLOAD = 0x3F;
constexpr int CONTINUATION_BITS = 6;

constexpr std::array<Utf8Lead, 8> UTF8_LEADS{{
    {0xC2, 0xDF, 2, 0x1F, CONTINUATION_LOW, CONTINUATION_HIGH},
    {0xE0, 0xE0, 3, 0x0F, 0xA0, CONTINUATION_HIGH},
    {0xE1, 0xEC, 3, 0x0F, CONTINUATION_LOW, CONTINUATION_HIGH},
    {0xED, 0xED, 3, 0x0F, CONTINUATION_LOW, 0x9F},
    {0xEE, 0xEF, 3, 0x0F, CONTINUATION_LOW, CONTINUATION_HIGH},
    {0xF0, 0xF0, 4, 0x07, 0x90, CONTINUATION_HIGH},
    {0xF1, 0xF3, 4, 0x07, CONTINUATION_LOW, CONTINUATION_HIGH},
    {0xF4, 0xF4, 4, 0x07, CONTINUATION_LOW, 0x8F},
}};

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------
DecodedKey waitForMore()
{
    return {0, false, false, 0};
}
DecodedKey swallowed(int consumed)
{
    return {consumed, false, false, 0};
}
DecodedKey extendedKey(int code, int consumed)
{
    return {consumed, true, true, code};
}

DecodedKey character(int byte, int consumed)
{
    return {consumed, true, false, static_cast<signed char>(byte)};
}

// The bytes so far are a start that cannot be settled yet; once nothing more is coming they
// are dropped.
DecodedKey needMore(int length, bool noMoreComing)
{
    return noMoreComing ? swallowed(length) : waitForMore();
}

// An Alt ESC in front belongs to whatever key follows it.
DecodedKey afterAltPrefix(DecodedKey key)
{
    if (key.consumed > 0) {
        ++key.consumed;
    }
    return key;
}

int codeFor(const PcKeyCodes& codes, int modifiers)
{
    return pcCodeFor(codes, (modifiers & (MOD_ALT | MOD_META)) != 0, (modifiers & MOD_CTRL) != 0,
                     (modifiers & MOD_SHIFT) != 0);
}

// A modified key the PC has no code for is dropped rather than turned into another key.
DecodedKey keyOrSwallowed(const PcKeyCodes& codes, int modifiers, int consumed)
{
    const int code = codeFor(codes, modifiers);
    return code != 0 ? extendedKey(code, consumed) : swallowed(consumed);
}

// ---------------------------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------------------------
const Utf8Lead* findUtf8Lead(unsigned char byte)
{
    for (const Utf8Lead& lead : UTF8_LEADS) {
        if (byte >= lead.first && byte <= lead.last) {
            return &lead;
        }
    }
    return nullptr;
}

// A typed character the code page lacks is dropped; broken UTF-8 goes one byte at a time so
// that a good character right behind it survives.
DecodedKey decodeUtf8(const unsigned char* bytes, int length, bool noMoreComing)
{
    const Utf8Lead* lead = findUtf8Lead(bytes[0]);
    if (lead == nullptr) {
        return swallowed(1);
    }
    std::uint32_t codePoint = bytes[0] & lead->payloadMask;
    for (int index = 1; index < lead->length; ++index) {
        if (index >= length) {
            return needMore(length, noMoreComing);
        }
        const unsigned char low = index == 1 ? lead->secondLow : CONTINUATION_LOW;
        const unsigned char high = index == 1 ? lead->secondHigh : CONTINUATION_HIGH;
        if (bytes[index] < low || bytes[index] > high) {
            return swallowed(1);
        }
        codePoint = (codePoint << CONTINUATION_BITS) | (bytes[index] & CONTINUATION_PAYLOAD);
    }
    const int glyph = cp437FromCodePoint(codePoint);
    return glyph < 0 ? swallowed(lead->length) : character(glyph, lead->length);
}

// A terminal whose locale is not UTF-8 types in its own set, where a character may take several
// bytes (the double-byte sets of East Asia): the character is one key or none, and its later
// bytes are never read as keys of their own.
DecodedKey decodeSetCharacter(const unsigned char* bytes, int length, bool noMoreComing)
{
    int glyph = -1;
    const int taken = readSetCharacter(bytes, length, &glyph);
    if (taken == SET_CHARACTER_UNFINISHED) {
        return needMore(length, noMoreComing);
    }
    if (taken == SET_CHARACTER_INVALID) {
        return swallowed(1);
    }
    return glyph < 0 ? swallowed(taken) : character(glyph, taken);
}

DecodedKey decodePlainByte(const unsigned char* bytes, int length, bool noMoreComing)
{
    if (bytes[0] == 0) {
        return extendedKey(CTRL_SPACE_CODE, 1);
    }
    if (bytes[0] < FIRST_HIGH_BYTE) {
        return character(bytes[0], 1);
    }
    if (!characterSetIsUtf8()) {
        return decodeSetCharacter(bytes, length, noMoreComing);
    }
    return decodeUtf8(bytes, length, noMoreComing);
}

// ---------------------------------------------------------------------------------------------
// Sequence bodies
// ---------------------------------------------------------------------------------------------
bool isParameterByte(unsigned char byte)
{
    return byte >= 0x30 && byte <= 0x3F;
}
bool isIntermediateByte(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x2F;
}
bool isFinalByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}
bool isDigit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

// Where a CSI or SS3 body ends: finalAt is the index of its final byte, or -1 when the body
// stopped first, at stopAt: a byte that cannot belong, the length limit, or the buffer's end.
struct BodyEnd {
    int finalAt;
    int stopAt;
};

// ECMA-48 reads rxvt's "$" as an intermediate byte and would run on into the next key, so
// "$" right after a bare number ends the sequence here.
BodyEnd findBodyEnd(const unsigned char* bytes, int length, bool isCsi)
{
    const int end = std::min(length, SEQUENCE_LIMIT);
    bool bareNumber = true;
    for (int index = BODY_START; index < end; ++index) {
        const unsigned char byte = bytes[index];
        const bool rxvtSuffix =
            isCsi && byte == RXVT_SHIFT_SUFFIX && bareNumber && index > BODY_START;
        if (isFinalByte(byte) || rxvtSuffix) {
            return {index, index};
        }
        if (!isParameterByte(byte) && !(isCsi && isIntermediateByte(byte))) {
            return {-1, index};
        }
        bareNumber = bareNumber && isDigit(byte);
    }
    return {-1, end};
}

// A broken-off or overlong body is dropped up to where it stopped; one that merely has not
// arrived in full waits.
DecodedKey unfinished(int stopAt, int length, bool noMoreComing)
{
    if (stopAt < length || stopAt == SEQUENCE_LIMIT) {
        return swallowed(stopAt);
    }
    return needMore(length, noMoreComing);
}

constexpr int MAX_PARAMETERS = 2;
constexpr int PARAMETER_CAP = 1000; // far above any key number or modifier
constexpr int DECIMAL_BASE = 10;

struct Parameters {
    std::array<int, MAX_PARAMETERS> values;
    int count;
    bool valid; // false for private markers, sub-parameters, intermediates, too many numbers
};

Parameters parseParameters(const unsigned char* bytes, int from, int to)
{
    Parameters parameters{{0, 0}, from < to ? 1 : 0, true};
    for (int index = from; index < to; ++index) {
        const unsigned char byte = bytes[index];
        if (byte == ';' && parameters.count < MAX_PARAMETERS) {
            ++parameters.count;
            continue;
        }
        if (!isDigit(byte)) {
            parameters.valid = false;
            return parameters;
        }
        int& value = parameters.values[static_cast<std::size_t>(parameters.count - 1)];
        value = std::min(value * DECIMAL_BASE + (byte - '0'), PARAMETER_CAP);
    }
    return parameters;
}

// -1 for a parameter no terminal sends; an omitted one (0) means no modifier.
int modifiersFromParameter(int parameter)
{
    if (parameter > MAX_MODIFIER_PARAMETER) {
        return -1;
    }
    return parameter == 0 ? 0 : parameter - 1;
}

// Letter forms carry the modifier as "1;m", or as a lone "m" in old SS3 forms.
int letterModifiers(const Parameters& parameters)
{
    if (parameters.count == MAX_PARAMETERS && parameters.values[0] > 1) {
        return -1;
    }
    return modifiersFromParameter(
        parameters.values[static_cast<std::size_t>(parameters.count == MAX_PARAMETERS ? 1 : 0)]);
}

// ---------------------------------------------------------------------------------------------
// Sequences
// ---------------------------------------------------------------------------------------------
const FinalKey* findFinalKey(std::span<const FinalKey> table, unsigned char final)
{
    for (const FinalKey& key : table) {
        if (key.final == final) {
            return &key;
        }
    }
    return nullptr;
}

DecodedKey letterKey(const FinalKey* key, const Parameters& parameters, int extraModifiers,
                     int consumed)
{
    const int modifiers = letterModifiers(parameters);
    if (key == nullptr || modifiers < 0) {
        return swallowed(consumed);
    }
    return keyOrSwallowed(key->codes, modifiers | key->impliedModifiers | extraModifiers, consumed);
}

const NumberSuffix* findNumberSuffix(unsigned char final)
{
    for (const NumberSuffix& suffix : NUMBER_SUFFIXES) {
        if (suffix.suffix == final) {
            return &suffix;
        }
    }
    return nullptr;
}

const NumberKey* findNumberKey(int number)
{
    for (const NumberKey& key : NUMBER_KEYS) {
        if (key.number == number) {
            return &key;
        }
    }
    return nullptr;
}

DecodedKey numberKey(const Parameters& parameters, const NumberSuffix& suffix, int extraModifiers,
                     int consumed)
{
    const NumberKey* key = findNumberKey(parameters.values[0]);
    const int modifiers =
        parameters.count == MAX_PARAMETERS ? modifiersFromParameter(parameters.values[1]) : 0;
    if (key == nullptr || modifiers < 0) {
        return swallowed(consumed);
    }
    return keyOrSwallowed(key->codes,
                          modifiers | suffix.modifiers | key->impliedModifiers | extraModifiers,
                          consumed);
}

// CSI [ is a complete sequence to ECMA-48, but the Linux console sends one more letter.
DecodedKey decodeLinuxFunctionKey(const unsigned char* bytes, int length, bool noMoreComing,
                                  int extraModifiers)
{
    constexpr int LETTER_AT = BODY_START + 1;
    if (length <= LETTER_AT) {
        return needMore(length, noMoreComing);
    }
    const int index = bytes[LETTER_AT] - 'A';
    if (index >= 0 && index < static_cast<int>(LINUX_FUNCTION_KEYS.size())) {
        return keyOrSwallowed(LINUX_FUNCTION_KEYS[static_cast<std::size_t>(index)], extraModifiers,
                              LETTER_AT + 1);
    }
    return swallowed(isFinalByte(bytes[LETTER_AT]) ? LETTER_AT + 1 : LETTER_AT);
}

// An X10 mouse report is CSI M and three bytes of 32 + a value, which must not leak as text.
DecodedKey skipMouseReport(const unsigned char* bytes, int length, bool noMoreComing)
{
    constexpr int REPORT_LENGTH = BODY_START + 4;
    constexpr unsigned char LOWEST_PAYLOAD = 0x20;
    for (int index = BODY_START + 1; index < REPORT_LENGTH; ++index) {
        if (index >= length) {
            return needMore(length, noMoreComing);
        }
        if (bytes[index] < LOWEST_PAYLOAD) {
            return swallowed(index);
        }
    }
    return swallowed(REPORT_LENGTH);
}

DecodedKey decodeCsi(const unsigned char* bytes, int length, bool noMoreComing, int extraModifiers)
{
    const BodyEnd body = findBodyEnd(bytes, length, /*isCsi=*/true);
    if (body.finalAt < 0) {
        return unfinished(body.stopAt, length, noMoreComing);
    }
    const unsigned char final = bytes[body.finalAt];
    if (body.finalAt == BODY_START && final == LINUX_FUNCTION_MARK) {
        return decodeLinuxFunctionKey(bytes, length, noMoreComing, extraModifiers);
    }
    if (body.finalAt == BODY_START && final == X10_MOUSE_FINAL) {
        return skipMouseReport(bytes, length, noMoreComing);
    }
    const int consumed = body.finalAt + 1;
    const Parameters parameters = parseParameters(bytes, BODY_START, body.finalAt);
    if (!parameters.valid) {
        return swallowed(consumed);
    }
    if (const NumberSuffix* suffix = findNumberSuffix(final)) {
        return numberKey(parameters, *suffix, extraModifiers, consumed);
    }
    const FinalKey* key = findFinalKey(LETTER_KEYS, final);
    return letterKey(key != nullptr ? key : findFinalKey(CSI_ONLY_KEYS, final), parameters,
                     extraModifiers, consumed);
}

DecodedKey decodeSs3(const unsigned char* bytes, int length, bool noMoreComing, int extraModifiers)
{
    const BodyEnd body = findBodyEnd(bytes, length, /*isCsi=*/false);
    if (body.finalAt < 0) {
        return unfinished(body.stopAt, length, noMoreComing);
    }
    const unsigned char final = bytes[body.finalAt];
    const int consumed = body.finalAt + 1;
    const Parameters parameters = parseParameters(bytes, BODY_START, body.finalAt);
    if (!parameters.valid) {
        return swallowed(consumed);
    }
    for (const KeypadCharacter& keypad : KEYPAD_CHARACTERS) {
        if (keypad.final == final) {
            return character(keypad.character, consumed);
        }
    }
    const FinalKey* key = findFinalKey(LETTER_KEYS, final);
    return letterKey(key != nullptr ? key : findFinalKey(SS3_ONLY_KEYS, final), parameters,
                     extraModifiers, consumed);
}

// OSC and DCS strings only come as answers to queries the game never makes; they run to BEL
// or ESC \, and any other ESC inside one starts the next key.
DecodedKey skipControlString(const unsigned char* bytes, int length, bool noMoreComing)
{
    const int end = std::min(length, SEQUENCE_LIMIT);
    for (int index = BODY_START; index < end; ++index) {
        if (bytes[index] == BEL) {
            return swallowed(index + 1);
        }
        if (bytes[index] != ESC) {
            continue;
        }
        if (index + 1 >= end) {
            break;
        }
        return swallowed(bytes[index + 1] == STRING_TERMINATOR ? index + 2 : index);
    }
    return unfinished(end, length, noMoreComing);
}

// rxvt sends Alt+key as ESC before the key's whole sequence; ESC ESC alone is Alt+Escape.
DecodedKey decodeDoubleEscape(const unsigned char* bytes, int length, bool noMoreComing)
{
    constexpr int BOTH = 2;
    if (length == BOTH) {
        return noMoreComing ? character(ESC, BOTH) : waitForMore();
    }
    switch (bytes[BOTH]) {
    case CSI_INTRODUCER:
        return afterAltPrefix(decodeCsi(bytes + 1, length - 1, noMoreComing, MOD_ALT));
    case SS3_INTRODUCER:
        return afterAltPrefix(decodeSs3(bytes + 1, length - 1, noMoreComing, MOD_ALT));
    default:
        return character(ESC, 1);
    }
}

DecodedKey decodeEscape(const unsigned char* bytes, int length, bool noMoreComing)
{
    if (length == 1) {
        return noMoreComing ? character(ESC, 1) : waitForMore();
    }
    switch (bytes[1]) {
    case CSI_INTRODUCER:
        return decodeCsi(bytes, length, noMoreComing, 0);
    case SS3_INTRODUCER:
        return decodeSs3(bytes, length, noMoreComing, 0);
    case OSC_INTRODUCER:
    case DCS_INTRODUCER:
        return skipControlString(bytes, length, noMoreComing);
    case ESC:
        return decodeDoubleEscape(bytes, length, noMoreComing);
    case TAB:
        return extendedKey(BACK_TAB_CODES.shift, BODY_START); // the Linux console's Shift+Tab
    default:
        return afterAltPrefix(decodePlainByte(bytes + 1, length - 1, noMoreComing));
    }
}

} // namespace

DecodedKey decodeKey(const unsigned char* bytes, int length, bool noMoreComing)
{
    if (length <= 0) {
        return waitForMore();
    }
    if (bytes[0] == ESC) {
        return decodeEscape(bytes, length, noMoreComing);
    }
    return decodePlainByte(bytes, length, noMoreComing);
}
