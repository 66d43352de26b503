// What the game reads for the bytes real terminals send: one table of sequences and the keys
// they must give (a character, or 0 and the PC extended code, as the game's key reader
// returns them), fed whole and split at every byte.
#include "console/cp437.h"
#include "console/keys.h"

#include "support/test_locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{

struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
};

// Nothing reaches the game.
const std::vector<int> NOTHING{};

const std::vector<KeyCase> CASES{
    // Plain bytes.
    {"letter", "a", {'a'}},
    {"Enter", "\r", {13}},
    {"Backspace", "\x7f", {127}},
    {"Ctrl+C", "\x03", {3}},
    {"Tab", "\t", {9}},
    {"Ctrl+Space", "\x00"s, {0, 3}},
    {"several characters", "ab1", {'a', 'b', '1'}},
    // xterm, tmux, screen: cursor keys in both modes.
    {"Up", "\x1b[A", {0, 72}},
    {"Down", "\x1b[B", {0, 80}},
    {"Right", "\x1b[C", {0, 77}},
    {"Left", "\x1b[D", {0, 75}},
    {"application Up", "\x1bOA", {0, 72}},
    {"application Left", "\x1bOD", {0, 75}},
    {"xterm Home", "\x1b[H", {0, 71}},
    {"xterm End", "\x1b[F", {0, 79}},
    {"application Home", "\x1bOH", {0, 71}},
    {"application End", "\x1bOF", {0, 79}},
    {"Home", "\x1b[1~", {0, 71}},
    {"Insert", "\x1b[2~", {0, 82}},
    {"Delete", "\x1b[3~", {0, 83}},
    {"End", "\x1b[4~", {0, 79}},
    {"PgUp", "\x1b[5~", {0, 73}},
    {"PgDn", "\x1b[6~", {0, 81}},
    {"F1", "\x1bOP", {0, 59}},
    {"F4", "\x1bOS", {0, 62}},
    {"F5", "\x1b[15~", {0, 63}},
    {"F6", "\x1b[17~", {0, 64}},
    {"F10", "\x1b[21~", {0, 68}},
    {"F11", "\x1b[23~", {0, 133}},
    {"F12", "\x1b[24~", {0, 134}},
    {"Shift+Tab", "\x1b[Z", {0, 15}},
    // Modifiers, with Alt before Ctrl before Shift.
    {"Shift+Up", "\x1b[1;2A", {0, 72}},
    {"Ctrl+Up", "\x1b[1;5A", {0, 141}},
    {"Alt+Up", "\x1b[1;3A", {0, 152}},
    {"Ctrl+Alt+Up", "\x1b[1;7A", {0, 152}},
    {"Ctrl+Shift+Up", "\x1b[1;6A", {0, 141}},
    {"Meta+Up", "\x1b[1;9A", {0, 152}},
    {"Ctrl+Down", "\x1b[1;5B", {0, 145}},
    {"Ctrl+Right", "\x1b[1;5C", {0, 116}},
    {"Ctrl+Left", "\x1b[1;5D", {0, 115}},
    {"Alt+Left", "\x1b[1;3D", {0, 155}},
    {"Ctrl+Home", "\x1b[1;5H", {0, 119}},
    {"Shift+End", "\x1b[1;2F", {0, 79}},
    {"Alt+End", "\x1b[1;3F", {0, 159}},
    {"Shift+F1", "\x1b[1;2P", {0, 84}},
    {"Ctrl+F1", "\x1b[1;5P", {0, 94}},
    {"Alt+F4", "\x1b[1;3S", {0, 107}},
    {"Shift+F5", "\x1b[15;2~", {0, 88}},
    {"Ctrl+F5", "\x1b[15;5~", {0, 98}},
    {"Alt+F10", "\x1b[21;3~", {0, 113}},
    {"Shift+F11", "\x1b[23;2~", {0, 135}},
    {"Ctrl+F12", "\x1b[24;5~", {0, 138}},
    {"Ctrl+PgUp", "\x1b[5;5~", {0, 132}},
    {"Alt+PgDn", "\x1b[6;3~", {0, 161}},
    {"Ctrl+Insert", "\x1b[2;5~", {0, 146}},
    {"Alt+Delete", "\x1b[3;3~", {0, 163}},
    {"Shift+Delete", "\x1b[3;2~", {0, 83}},
    {"old SS3 modifier form", "\x1bO5P", {0, 94}},
    // Keypad 5 and the application keypad.
    {"xterm keypad 5", "\x1b[E", {0, 76}},
    {"Linux keypad 5", "\x1b[G", {0, 76}},
    {"application keypad 5", "\x1bOu", {0, 76}},
    {"Ctrl+keypad 5", "\x1b[1;5E", {0, 143}},
    {"Alt+keypad 5 has no code", "\x1b[1;3E", NOTHING},
    {"Shift+keypad 5 has no code", "\x1b[1;2E", NOTHING},
    {"keypad 0", "\x1bOp", {'0'}},
    {"keypad 9", "\x1bOy", {'9'}},
    {"keypad point", "\x1bOn", {'.'}},
    {"keypad Enter", "\x1bOM", {13}},
    {"keypad operators", "\x1bOj\x1bOk\x1bOm\x1bOo", {'*', '+', '-', '/'}},
    // Linux console.
    {"Linux F1", "\x1b[[A", {0, 59}},
    {"Linux F5", "\x1b[[E", {0, 63}},
    {"Linux Shift+F3", "\x1b[25~", {0, 86}},
    {"Linux Shift+F5", "\x1b[28~", {0, 88}},
    {"Linux Shift+F10", "\x1b[34~", {0, 93}},
    {"Linux Shift+Tab", "\x1b\t", {0, 15}},
    {"Linux unknown F key", "\x1b[[Zq", {'q'}},
    // rxvt.
    {"rxvt F1", "\x1b[11~", {0, 59}},
    {"rxvt F4", "\x1b[14~", {0, 62}},
    {"rxvt Home", "\x1b[7~", {0, 71}},
    {"rxvt End", "\x1b[8~", {0, 79}},
    {"rxvt Shift+Up", "\x1b[a", {0, 72}},
    {"rxvt Shift+Left", "\x1b[d", {0, 75}},
    {"rxvt Ctrl+Up", "\x1bOa", {0, 141}},
    {"rxvt Ctrl+Left", "\x1bOd", {0, 115}},
    {"rxvt Shift+Delete", "\x1b[3$", {0, 83}},
    {"rxvt Ctrl+Delete", "\x1b[3^", {0, 147}},
    {"rxvt Ctrl+Shift+Delete", "\x1b[3@", {0, 147}},
    {"rxvt Shift+F11", "\x1b[23$", {0, 135}},
    {"rxvt Ctrl+F1", "\x1b[11^", {0, 94}},
    {"rxvt Ctrl+Shift+F3", "\x1b[25^", {0, 96}},
    {"rxvt Shift suffix before a letter", "\x1b[3$y", {0, 83, 'y'}},
    {"rxvt Alt+Up", "\x1b\x1b[A", {0, 152}},
    {"rxvt Alt+Delete", "\x1b\x1b[3~", {0, 163}},
    {"rxvt Ctrl+Alt+Up", "\x1b\x1bOa", {0, 152}},
    {"rxvt Alt+F1", "\x1b\x1b[11~", {0, 104}},
    {"Alt+Linux F1", "\x1b\x1b[[A", {0, 104}},
    {"Alt+keypad 5 has no code", "\x1b\x1b[E", NOTHING},
    {"Alt+keypad digit is the digit", "\x1b\x1bOq", {'1'}},
    // Escape and Alt+character.
    {"Escape", "\x1b", {27}},
    {"Alt+Escape", "\x1b\x1b", {27}},
    {"Escape, then Alt+letter", "\x1b\x1bq", {27, 'q'}},
    {"Escape, then rxvt Alt+Up", "\x1b\x1b\x1b[A", {27, 0, 152}},
    {"Alt+letter", "\x1bq", {'q'}},
    {"Alt+Shift+letter", "\x1bZ", {'Z'}},
    {"Ctrl+Alt+letter", "\x1b\x01", {1}},
    {"Alt+Backspace", "\x1b\x7f", {127}},
    {"Alt+Enter", "\x1b\r", {13}},
    {"Alt+character from UTF-8", "\x1b\xc3\xb6", {-108}},
    // UTF-8 typed characters become code page 437 bytes.
    {"o umlaut", "\xc3\xb6", {-108}},
    {"sharp s", "\xc3\x9f", {-31}},
    {"beta stands for sharp s", "\xce\xb2", {-31}},
    {"sun picture", "\xe2\x98\xbc", {15}},
    {"full block", "\xe2\x96\x88", {-37}},
    {"euro sign is not in the code page", "\xe2\x82\xacq", {'q'}},
    {"snake emoji is not in the code page", "\xf0\x9f\x90\x8dx", {'x'}},
    {"no-break space would read as keyboard lost", "\xc2\xa0x", {'x'}},
    {"raw Latin-1 byte", "\xf6x", {'x'}},
    {"stray continuation byte", "\x80x", {'x'}},
    {"byte 0xFF", "\xffx", {'x'}},
    {"lead byte before ASCII", "\xc3q", {'q'}},
    {"overlong form", "\xc1\xb6x", {'x'}},
    {"overlong three-byte form", "\xe0\x83\xb6x", {'x'}},
    {"surrogate", "\xed\xa0\x80x", {'x'}},
    {"lead byte before a sequence", "\xe2\x1b[A", {0, 72}},
    // Sequences that are no key are swallowed whole, and the next key still decodes.
    {"tmux extended Ctrl+Tab", "\x1b[9;5ux", {'x'}},
    {"bracketed paste markers", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
    {"X10 mouse report", "\x1b[M !!q", {'q'}},
    {"SGR mouse press", "\x1b[<0;12;5Mq", {'q'}},
    {"SGR mouse release", "\x1b[<0;12;5mq", {'q'}},
    {"focus in", "\x1b[Iq", {'q'}},
    {"cursor position report", "\x1b[12;40Rq", {'q'}},
    {"position report like Ctrl+F3", "\x1b[2;5Rq", {'q'}},
    {"device attributes", "\x1b[?1;2cq", {'q'}},
    {"modifier out of range", "\x1b[1;99Aq", {'q'}},
    {"unknown number", "\x1b[99~q", {'q'}},
    {"three parameters", "\x1b[1;2;3Aq", {'q'}},
    {"sub-parameters", "\x1b[1:2Aq", {'q'}},
    {"unknown SS3 final", "\x1bOzq", {'q'}},
    {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07q", {'q'}},
    {"OSC ended by ST", "\x1b]11;x\x1b\\q", {'q'}},
    {"DCS reply", "\x1bP1$r0m\x1b\\q", {'q'}},
    {"OSC cut short by a key", "\x1b]11;\x1b[A", {0, 72}},
    {"CSI cut short by a key", "\x1b[1\x1b[A", {0, 72}},
    {"SS3 cut short by a key", "\x1bO\x1b[B", {0, 80}},
    {"mouse report cut short by a key", "\x1b[M \x1b[C", {0, 77}},
    {"CSI cut short by a control byte", "\x1b[\x03", {3}},
    // Settled when nothing more comes.
    {"unfinished CSI", "\x1b[", NOTHING},
    {"unfinished modifier", "\x1b[1;", NOTHING},
    {"unfinished SS3", "\x1bO", NOTHING},
    {"unfinished Linux F key", "\x1b[[", NOTHING},
    {"unfinished OSC", "\x1b]11;rgb", NOTHING},
    {"unfinished UTF-8", "\xe2\x98", NOTHING},
    {"unfinished mouse report", "\x1b[M!", NOTHING},
};

// Appends a key as the game's reader returns it.
void appendKey(const DecodedKey& key, std::vector<int>& keys)
{
    if (!key.isKey) {
        return;
    }
    if (key.extended) {
        keys.push_back(0);
    }
    keys.push_back(key.value);
}

DecodedKey decodeFront(const std::string& pending, bool noMoreComing)
{
    return decodeKey(reinterpret_cast<const unsigned char*>(pending.data()),
                     static_cast<int>(pending.size()), noMoreComing);
}

// Decodes what the bytes so far settle; the rest stays pending for the next read.
void decodeReady(std::string& pending, std::vector<int>& keys)
{
    for (DecodedKey key = decodeFront(pending, false); key.consumed > 0;
         key = decodeFront(pending, false)) {
        ASSERT_LE(key.consumed, static_cast<int>(pending.size()));
        appendKey(key, keys);
        pending.erase(0, static_cast<std::size_t>(key.consumed));
    }
}

// What the console does when the wait for more bytes times out.
void settle(std::string& pending, std::vector<int>& keys)
{
    while (!pending.empty()) {
        const DecodedKey key = decodeFront(pending, true);
        ASSERT_GT(key.consumed, 0);
        ASSERT_LE(key.consumed, static_cast<int>(pending.size()));
        appendKey(key, keys);
        pending.erase(0, static_cast<std::size_t>(key.consumed));
    }
}

// Feeds the bytes in the given reads, then lets the wait time out.
std::vector<int> decodeReads(const std::vector<std::string>& reads)
{
    std::string pending;
    std::vector<int> keys;
    for (const std::string& read : reads) {
        pending += read;
        decodeReady(pending, keys);
    }
    settle(pending, keys);
    return keys;
}

TEST(KeyDecode, TerminalSequencesGiveTheirKeys)
{
    for (const KeyCase& testCase : CASES) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(decodeReads({testCase.bytes}), testCase.keys);
    }
}

TEST(KeyDecode, SplitAnywhereDecodesTheSame)
{
    for (const KeyCase& testCase : CASES) {
        for (std::size_t split = 1; split < testCase.bytes.size(); ++split) {
            SCOPED_TRACE(std::string(testCase.name) + " split at " + std::to_string(split));
            EXPECT_EQ(decodeReads({testCase.bytes.substr(0, split), testCase.bytes.substr(split)}),
                      testCase.keys);
        }
    }
}

// A sequence taken in one decode must never be cut short by a read that ends inside it.
TEST(KeyDecode, EveryPrefixOfOneSequenceWaits)
{
    for (const KeyCase& testCase : CASES) {
        const auto whole = static_cast<std::size_t>(decodeFront(testCase.bytes, true).consumed);
        if (whole != testCase.bytes.size()) {
            continue;
        }
        for (std::size_t split = 1; split < whole; ++split) {
            SCOPED_TRACE(std::string(testCase.name) + " cut at " + std::to_string(split));
            EXPECT_EQ(decodeFront(testCase.bytes.substr(0, split), false).consumed, 0);
        }
    }
}

TEST(KeyDecode, LoneEscapeWaitsThenIsTheEscapeKey)
{
    const std::string escape = "\x1b";
    EXPECT_EQ(decodeFront(escape, false).consumed, 0);
    const DecodedKey key = decodeFront(escape, true);
    EXPECT_EQ(key.consumed, 1);
    EXPECT_TRUE(key.isKey);
    EXPECT_FALSE(key.extended);
    EXPECT_EQ(key.value, 27);
}

TEST(KeyDecode, NothingBufferedWaits)
{
    EXPECT_EQ(decodeKey(nullptr, 0, true).consumed, 0);
}

// However the bytes run on, a full buffer always makes progress.
TEST(KeyDecode, EndlessSequenceIsDroppedOnceTheBufferIsFull)
{
    const std::vector<std::string> starts{"\x1b[", "\x1b\x1b[", "\x1b]", "\x1bP", "\x1bO"};
    for (const std::string& start : starts) {
        SCOPED_TRACE(start.substr(1));
        std::string endless = start;
        endless.resize(KEY_BUFFER_MIN_BYTES, '1');
        const DecodedKey key = decodeFront(endless, false);
        EXPECT_GT(key.consumed, 0);
        EXPECT_FALSE(key.isKey);
    }
}

// Every glyph the console can draw reads back as the same byte when typed or pasted.
TEST(KeyDecode, DrawnGlyphsTypeBackAsTheirBytes)
{
    constexpr int FIRST_HIGH = 0x80;
    constexpr int LAST_TYPABLE = 0xFE;
    for (int glyph = FIRST_HIGH; glyph <= LAST_TYPABLE; ++glyph) {
        SCOPED_TRACE(glyph);
        const std::vector<int> expected{static_cast<signed char>(glyph)};
        EXPECT_EQ(decodeReads({glyphBytes(static_cast<unsigned char>(glyph))}), expected);
    }
}

// Typed in a terminal whose locale is Latin-1, characters come one byte each.
class KeyDecodeInLatin1 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!switchToTestLocale(LATIN1_LOCALE)) {
            GTEST_SKIP() << "no Latin-1 locale can be made here";
        }
    }
    void TearDown() override { switchBackFromTestLocale(); }
};

TEST_F(KeyDecodeInLatin1, CharactersAreOneByteOfTheSet)
{
    const std::vector<int> oUmlaut{static_cast<signed char>(0x94)};
    EXPECT_EQ(decodeReads({"\xf6"}), oUmlaut);
    EXPECT_EQ(decodeReads({"\x1b\xf6"}), oUmlaut) << "Alt+key is the key";
    const std::vector<int> between{'x', static_cast<signed char>(0x94), 'y'};
    EXPECT_EQ(decodeReads({"x\xf6y"}), between);
    // A UTF-8 o-umlaut is two Latin-1 characters: A-tilde, not in the code page, and the
    // pilcrow, which is.
    EXPECT_EQ(decodeReads({"\xc3\xb6"}), std::vector<int>{0x14});
    EXPECT_EQ(decodeReads({"\xa0"}), std::vector<int>{}) << "a no-break space";
}

// Typed in a locale whose characters take several bytes, a character is one key or none: its
// later bytes, which may be ASCII letters and digits, are never keys of their own, whether the
// character comes in one read or split across two.
struct SetTypingCase {
    TestLocale locale;
    std::string bytes;
    std::vector<int> keys;
};

const std::vector<SetTypingCase> SET_TYPING{
    {GB18030_LOCALE,
     "\x81\x30\x8b\x32"
     "1",
     {static_cast<signed char>(0x94), '1'}}, // o-umlaut
    {BIG5_LOCALE,
     "\xa1\x58"
     "1",
     {'1'}}, // an em dash: its second byte is 'X'
    {BIG5_LOCALE,
     "\xa1\x50"
     "1",
     {static_cast<signed char>(0xFA), '1'}}, // a middle dot, 'P'
    {SJIS_LOCALE,
     "\x81\x78"
     "1",
     {'1'}}, // a corner bracket, 'x'
    {EUCJP_LOCALE,
     "\xa4\xa2"
     "1",
     {'1'}}, // a kana
    {EUCKR_LOCALE,
     "\xb0\xa1"
     "1",
     {'1'}},                                                                    // a syllable
    {GB18030_LOCALE, "\x1b\x81\x30\x8b\x32", {static_cast<signed char>(0x94)}}, // Alt+key
    {GB18030_LOCALE, "\x81\x30\x8b", {}}, // cut short: dropped whole once the wait is over
};

TEST(KeyDecodeInASet, ACharacterOfSeveralBytesIsOneKeyOrNone)
{
    for (const SetTypingCase& testCase : SET_TYPING) {
        if (!switchToTestLocale(testCase.locale)) {
            switchBackFromTestLocale();
            GTEST_SKIP() << "no " << testCase.locale.name << " locale can be made here";
        }
        SCOPED_TRACE(std::string(testCase.locale.name) + " " +
                     testing::PrintToString(testCase.bytes));
        EXPECT_EQ(decodeReads({testCase.bytes}), testCase.keys);
        for (std::size_t split = 1; split < testCase.bytes.size(); ++split) {
            EXPECT_EQ(decodeReads({testCase.bytes.substr(0, split), testCase.bytes.substr(split)}),
                      testCase.keys)
                << "split at " << split;
        }
    }
    switchBackFromTestLocale();
}

} // namespace
