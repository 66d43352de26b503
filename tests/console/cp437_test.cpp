// The glyph each code page 437 byte shows as, and the byte a typed character stands for.
#include "console/cp437.h"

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
        EXPECT_EQ(std::string(cp437Utf8(testCase.glyph)), testCase.utf8);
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
        const std::uint32_t codePoint = onlyCodePoint(cp437Utf8(static_cast<unsigned char>(glyph)));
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
    void TearDown() override { useCharacterSet("UTF-8"); }
};

struct SetGlyphCase {
    const char* set;
    unsigned char glyph;
    const char* shown;
};

const std::vector<SetGlyphCase> SET_GLYPHS{
    {"ISO-8859-1", 0x94, "\xf6"}, // the head: Latin-1 has o-umlaut
    {"ISO-8859-1", 0xE1, "\xdf"},
    {"ISO-8859-1", 0x15, "\xa7"},
    {"ISO-8859-1", 0x0F, "*"}, // the food: no sun in Latin-1
    {"ISO-8859-1", 0xC9, "+"},
    {"ISO-8859-1", 0xB3, "|"},
    {"ISO-8859-1", 0xCD, "-"},
    {"ISO-8859-1", 0xDB, "#"},
    {"ISO-8859-1", 0xB1, "#"},
    {"ISO-8859-1", 0xE0, "?"},
    {"ISO-8859-1", 'o', "o"},
    {"ISO-8859-1", 0x00, " "},
    {"ISO-8859-1", 0xFF, " "},
    {"ANSI_X3.4-1968", 0x94, "O"}, // the C locale: the head apart from the trail's 'o'
    {"ANSI_X3.4-1968", 0x0F, "*"},
    {"ANSI_X3.4-1968", 0x82, "?"},
    {"ANSI_X3.4-1968", 'o', "o"},
    {"KOI8-R", 0xC9, "\xa5"}, // box pieces the set has are its own
    {"KOI8-R", 0xB3, "\x81"},
    {"KOI8-R", 0xDB, "\x8d"},
    {"KOI8-R", 0x94, "O"},
    {"EUC-JP", 0x94, "O"}, // a glyph the set spells in several bytes may fill two cells
    {"no-such-set", 0x94, "O"},
    {"no-such-set", 'A', "A"},
    {"utf8", 0x94, "\xc3\xb6"},
};

TEST_F(Cp437InASet, GlyphsShowAsTheSetHasThemOrAsAStandIn)
{
    for (const SetGlyphCase& testCase : SET_GLYPHS) {
        SCOPED_TRACE(std::string(testCase.set) + " " + std::to_string(testCase.glyph));
        useCharacterSet(testCase.set);
        EXPECT_EQ(std::string(cp437Utf8(testCase.glyph)), testCase.shown);
    }
}

TEST_F(Cp437InASet, EveryGlyphIsOnePrintableByte)
{
    constexpr unsigned char FIRST_PRINTABLE = 0x20;
    constexpr unsigned char DELETE = 0x7F;
    for (const char* set : {"ISO-8859-1", "ANSI_X3.4-1968", "KOI8-R", "EUC-JP", "no-such-set"}) {
        useCharacterSet(set);
        EXPECT_FALSE(characterSetIsUtf8()) << set;
        for (int glyph = 0; glyph <= 0xFF; ++glyph) {
            const std::string shown = cp437Utf8(static_cast<unsigned char>(glyph));
            ASSERT_EQ(shown.size(), 1U) << set << " " << glyph;
            const auto byte = static_cast<unsigned char>(shown[0]);
            EXPECT_TRUE(byte >= FIRST_PRINTABLE && byte != DELETE) << set << " " << glyph;
        }
    }
}

struct SetByteCase {
    const char* set;
    unsigned char byte;
    int glyph;
};

const std::vector<SetByteCase> SET_BYTES{
    {"ISO-8859-1", 0xF6, 0x94}, {"ISO-8859-1", 0xDF, 0xE1},   {"ISO-8859-1", 0xA7, 0x15},
    {"ISO-8859-1", 0xA0, -1}, // a no-break space, as when typed in UTF-8
    {"ISO-8859-1", 0xC3, -1}, // A-tilde: not in the code page
    {"KOI8-R", 0xA5, 0xC9},     {"ANSI_X3.4-1968", 0xF6, -1}, {"no-such-set", 0xF6, -1},
};

TEST_F(Cp437InASet, TypedBytesOfTheSetMapToTheirGlyphs)
{
    for (const SetByteCase& testCase : SET_BYTES) {
        SCOPED_TRACE(std::string(testCase.set) + " " + std::to_string(testCase.byte));
        useCharacterSet(testCase.set);
        EXPECT_EQ(cp437FromSetByte(testCase.byte), testCase.glyph);
    }
}

} // namespace
