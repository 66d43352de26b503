// The glyph each code page 437 byte shows as, and the byte a typed character stands for.
#include "console/cp437.h"

#include "support/test_locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

struct GlyphCase {
    unsigned char glyph;
    const char* utf8;
};

const std::vector<GlyphCase> GLYPHS{
    {0x00, " "}, {0x01, "☺"}, {0x0F, "☼"}, {0x10, "►"}, {0x11, "◄"}, {0x1B, "←"},
    {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x94, "ö"}, {0x9E, "₧"},
    {0xB0, "░"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, " "},
};

TEST(Cp437, GlyphsShowAsThePcDrewThem)
{
    for (const GlyphCase& testCase : GLYPHS) {
        SCOPED_TRACE(static_cast<int>(testCase.glyph));
        EXPECT_EQ(std::string(glyphBytes(testCase.glyph)), testCase.utf8);
    }
}

// Just enough UTF-8 reading to check the table: the one character the text holds, or 0 when
// its length does not fit its lead byte.
std::uint32_t onlyCodePoint(const std::string& text)
{
    constexpr unsigned char TWO_BYTE_LEAD = 0xC0;
    constexpr unsigned char THREE_BYTE_LEAD = 0xE0;
    constexpr unsigned char FOUR_BYTE_LEAD = 0xF0;
    constexpr std::uint32_t LEAD_BITS = 0x7F; // shifted right by the length
    constexpr std::uint32_t CONTINUATION_BITS = 0x3F;
    constexpr int BITS_PER_CONTINUATION = 6;
    const auto lead = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
    const std::size_t length = lead < TWO_BYTE_LEAD     ? 1
                               : lead < THREE_BYTE_LEAD ? 2
                               : lead < FOUR_BYTE_LEAD  ? 3
                                                        : 4;
    if (text.size() != length) {
        return 0;
    }
    std::uint32_t codePoint = length == 1 ? lead : lead & (LEAD_BITS >> length);
    for (std::size_t index = 1; index < length; ++index) {
        codePoint = (codePoint << BITS_PER_CONTINUATION) |
                    (static_cast<unsigned char>(text[index]) & CONTINUATION_BITS);
    }
    return codePoint;
}

TEST(Cp437, EveryShownGlyphMapsBackToItsByte)
{
    constexpr int FIRST = 0x01;
    constexpr int LAST = 0xFE;
    for (int glyph = FIRST; glyph <= LAST; ++glyph) {
        SCOPED_TRACE(glyph);
        const std::uint32_t codePoint =
            onlyCodePoint(glyphBytes(static_cast<unsigned char>(glyph)));
        EXPECT_EQ(cp437FromCodePoint(codePoint), glyph);
    }
}

struct CodePointCase {
    std::uint32_t codePoint;
    int glyph;
};

const std::vector<CodePointCase> CODE_POINTS{
    {U'A', 'A'},    {U' ', ' '},
    {U'~', '~'},    {0x03B2, 0xE1}, // beta, which the kernel's font lists first for 0xE1
    {0x25B6, 0x10},                 // the other spelling of the right-pointing triangle
    {0x00A0, -1},                   // 0xFF as a character would read as "keyboard lost"
    {0x0001, -1},                   // control codes arrive as raw bytes, not as characters
    {0x001B, -1},   {0x007F, -1},
    {0x0080, -1},   {0x20AC, -1}, // the euro sign is not in the code page
    {0x1F40D, -1},
};

TEST(Cp437, CodePointsMapToBytesOrNothing)
{
    for (const CodePointCase& testCase : CODE_POINTS) {
        SCOPED_TRACE(testCase.codePoint);
        EXPECT_EQ(cp437FromCodePoint(testCase.codePoint), testCase.glyph);
    }
}

// A terminal whose locale speaks another character set: one byte per glyph, the set's own
// character where it has one, else an ASCII stand-in that keeps the glyph's meaning.
class Cp437InASet : public ::testing::Test
{
  protected:
    void TearDown() override { switchBackFromTestLocale(); }

    // Switches to the locale, or ends the test as skipped when it cannot be had here.
    bool use(const TestLocale& locale)
    {
        if (switchToTestLocale(locale)) {
            return true;
        }
        skipped = std::string("no ") + locale.name + " locale can be made here";
        return false;
    }
    std::string skipped;
};

struct SetGlyphCase {
    TestLocale locale;
    unsigned char glyph;
    const char* shown;
};

const std::vector<SetGlyphCase> SET_GLYPHS{
    {LATIN1_LOCALE, 0x94, "\xf6"}, // the head: Latin-1 has o-umlaut
    {LATIN1_LOCALE, 0xE1, "\xdf"},
    {LATIN1_LOCALE, 0x15, "\xa7"},
    {LATIN1_LOCALE, 0x0F, "*"}, // the food: no sun in Latin-1
    {LATIN1_LOCALE, 0xC9, "+"},
    {LATIN1_LOCALE, 0xB3, "|"},
    {LATIN1_LOCALE, 0xCD, "-"},
    {LATIN1_LOCALE, 0xDB, "#"},
    {LATIN1_LOCALE, 0xB1, "#"},
    {LATIN1_LOCALE, 0xE0, "?"},
    {LATIN1_LOCALE, 'o', "o"},
    {LATIN1_LOCALE, 0x00, " "},
    {LATIN1_LOCALE, 0xFF, " "},
    {ASCII_LOCALE, 0x94, "O"}, // the C locale: the head apart from the trail's 'o'
    {ASCII_LOCALE, 0x0F, "*"},
    {ASCII_LOCALE, 0x82, "?"},
    {ASCII_LOCALE, 'o', "o"},
    {ASCII_LOCALE, 'A', "A"},
    {KOI8R_LOCALE, 0xC9, "\xa5"}, // box pieces the set has are its own
    {KOI8R_LOCALE, 0xB3, "\x81"},
    {KOI8R_LOCALE, 0xDB, "\x8d"},
    {KOI8R_LOCALE, 0x94, "O"},
    {EUCJP_LOCALE, 0x94, "O"}, // a glyph the set spells in several bytes may fill two cells
    {GB18030_LOCALE, 0x94, "O"},
    {UTF8_LOCALE, 0x94, "\xc3\xb6"},
};

TEST_F(Cp437InASet, GlyphsShowAsTheSetHasThemOrAsAStandIn)
{
    for (const SetGlyphCase& testCase : SET_GLYPHS) {
        SCOPED_TRACE(std::string(testCase.locale.name) + " " + std::to_string(testCase.glyph));
        if (!use(testCase.locale)) {
            GTEST_SKIP() << skipped;
        }
        EXPECT_EQ(std::string(glyphBytes(testCase.glyph)), testCase.shown);
    }
}

TEST_F(Cp437InASet, EveryGlyphIsOnePrintableByte)
{
    constexpr unsigned char FIRST_PRINTABLE = 0x20;
    constexpr unsigned char DELETE = 0x7F;
    for (const TestLocale& locale : {LATIN1_LOCALE, ASCII_LOCALE, KOI8R_LOCALE, EUCJP_LOCALE,
                                     GB18030_LOCALE, BIG5_LOCALE, SJIS_LOCALE}) {
        if (!use(locale)) {
            GTEST_SKIP() << skipped;
        }
        EXPECT_FALSE(characterSetIsUtf8()) << locale.name;
        for (int glyph = 0; glyph <= 0xFF; ++glyph) {
            const std::string shown = glyphBytes(static_cast<unsigned char>(glyph));
            ASSERT_EQ(shown.size(), 1U) << locale.name << " " << glyph;
            const auto byte = static_cast<unsigned char>(shown[0]);
            EXPECT_TRUE(byte >= FIRST_PRINTABLE && byte != DELETE) << locale.name << " " << glyph;
        }
    }
}

struct SetCharacterCase {
    TestLocale locale;
    const char* bytes;
    int taken; // or SET_CHARACTER_UNFINISHED, SET_CHARACTER_INVALID
    int glyph; // when taken: the glyph, or -1 for none
};

const std::vector<SetCharacterCase> SET_CHARACTERS{
    {LATIN1_LOCALE, "\xf6", 1, 0x94},
    {LATIN1_LOCALE, "\xdf", 1, 0xE1},
    {LATIN1_LOCALE, "\xa7", 1, 0x15},
    {LATIN1_LOCALE, "\xa0", 1, -1}, // a no-break space, as when typed in UTF-8
    {LATIN1_LOCALE, "\xc3", 1, -1}, // A-tilde: not in the code page
    {KOI8R_LOCALE, "\xa5", 1, 0xC9},
    {ASCII_LOCALE, "\xf6", SET_CHARACTER_INVALID, 0},
    // Several bytes make one character, never keys of their own: o-umlaut in GB18030, an em
    // dash and a middle dot in Big5, a corner bracket in Shift JIS, a syllable in EUC-KR.
    {GB18030_LOCALE, "\x81\x30\x8b\x32", 4, 0x94},
    {GB18030_LOCALE, "\x81\x30", SET_CHARACTER_UNFINISHED, 0},
    {BIG5_LOCALE, "\xa1\x58", 2, -1},
    {BIG5_LOCALE, "\xa1\x50", 2, 0xFA},
    {BIG5_LOCALE, "\xa1", SET_CHARACTER_UNFINISHED, 0},
    {SJIS_LOCALE, "\x81\x78", 2, -1},
    {EUCJP_LOCALE, "\xa1\xa1", 2, -1},
    {EUCKR_LOCALE, "\xb0\xa1", 2, -1},
};

TEST_F(Cp437InASet, TypedCharactersOfTheSetMapToTheirGlyphs)
{
    for (const SetCharacterCase& testCase : SET_CHARACTERS) {
        const std::string bytes = testCase.bytes;
        SCOPED_TRACE(std::string(testCase.locale.name) + " " + testing::PrintToString(bytes));
        if (!use(testCase.locale)) {
            GTEST_SKIP() << skipped;
        }
        int glyph = -1;
        const int taken = readSetCharacter(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()), &glyph);
        EXPECT_EQ(taken, testCase.taken);
        if (taken > 0) {
            EXPECT_EQ(glyph, testCase.glyph);
        }
    }
}

} // namespace
