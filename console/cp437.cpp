// Code page 437 as Unicode: one table of the code point each byte shows as, from which the
// UTF-8 text sent to the terminal is built at compile time and typed characters are mapped back;
// and, for a terminal whose locale is not UTF-8, the same glyphs in its own character set.
#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <string>

namespace
{

constexpr int GLYPH_COUNT = 256;
constexpr char32_t FIRST_PRINTABLE = 0x20;
constexpr char32_t LAST_PRINTABLE = 0x7E;
constexpr char32_t DELETE_CODE = 0x7F;
constexpr char32_t BLANK = U' ';
constexpr char32_t NO_BREAK_SPACE = 0x00A0;
constexpr unsigned char HOUSE_BYTE = 0x7F;
constexpr int HIGH_HALF_START = 0x80;

// The pictures the PC shows for the control bytes 0x00-0x1F. 0x00 is drawn as nothing.
constexpr std::array<char32_t, 32> CONTROL_PICTURES{
    BLANK,  0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18
};
constexpr char32_t HOUSE = 0x2302; // what 0x7F shows as

constexpr std::array<char32_t, 128> HIGH_HALF{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Other spellings of a glyph that a keyboard or a paste may produce. The kernel's font map
// lists beta first for 0xE1 and the solid triangles for 0x10/0x11.
struct CodePointAlias {
    char32_t codePoint;
    int glyph;
};
constexpr std::array<CodePointAlias, 3> ALIASES{{
    {0x03B2, 0xE1},
    {0x25B6, 0x10},
    {0x25C0, 0x11},
}};

constexpr std::array<char32_t, GLYPH_COUNT> buildCodePoints()
{
    std::array<char32_t, GLYPH_COUNT> table{};
    for (std::size_t glyph = 0; glyph < CONTROL_PICTURES.size(); ++glyph) {
        table[glyph] = CONTROL_PICTURES[glyph];
    }
    for (char32_t glyph = FIRST_PRINTABLE; glyph <= LAST_PRINTABLE; ++glyph) {
        table[glyph] = glyph;
    }
    table[HOUSE_BYTE] = HOUSE;
    for (std::size_t index = 0; index < HIGH_HALF.size(); ++index) {
        table[HIGH_HALF_START + index] = HIGH_HALF[index];
    }
    return table;
}

constexpr std::array<char32_t, GLYPH_COUNT> CODE_POINTS = buildCodePoints();

// Every glyph is in the Basic Multilingual Plane: at most three UTF-8 bytes and a NUL.
using Utf8Text = std::array<char, 4>;

constexpr char utf8Byte(char32_t bits)
{
    return static_cast<char>(static_cast<unsigned char>(bits));
}

constexpr Utf8Text encodeUtf8(char32_t codePoint)
{
    constexpr char32_t ONE_BYTE_LIMIT = 0x80;
    constexpr char32_t TWO_BYTE_LIMIT = 0x800;
    constexpr char32_t TWO_BYTE_LEAD = 0xC0;
    constexpr char32_t THREE_BYTE_LEAD = 0xE0;
    constexpr char32_t CONTINUATION = 0x80;
    constexpr char32_t SIX_BITS = 0x3F;
    constexpr int BITS_PER_CONTINUATION = 6;
    if (codePoint < ONE_BYTE_LIMIT) {
        return {utf8Byte(codePoint), 0, 0, 0};
    }
    const char32_t last = CONTINUATION | (codePoint & SIX_BITS);
    const char32_t upper = codePoint >> BITS_PER_CONTINUATION;
    if (codePoint < TWO_BYTE_LIMIT) {
        return {utf8Byte(TWO_BYTE_LEAD | upper), utf8Byte(last), 0, 0};
    }
    const char32_t middle = CONTINUATION | (upper & SIX_BITS);
    const char32_t lead = THREE_BYTE_LEAD | (upper >> BITS_PER_CONTINUATION);
    return {utf8Byte(lead), utf8Byte(middle), utf8Byte(last), 0};
}

// 0xFF is a no-break space; a plain space looks the same and every terminal draws it.
constexpr char32_t shownAs(char32_t codePoint)
{
    return codePoint == NO_BREAK_SPACE ? BLANK : codePoint;
}

constexpr std::array<Utf8Text, GLYPH_COUNT> buildUtf8()
{
    std::array<Utf8Text, GLYPH_COUNT> table{};
    for (std::size_t glyph = 0; glyph < CODE_POINTS.size(); ++glyph) {
        table[glyph] = encodeUtf8(shownAs(CODE_POINTS[glyph]));
    }
    return table;
}

constexpr std::array<Utf8Text, GLYPH_COUNT> UTF8 = buildUtf8();

// What a glyph shows as in a character set that lacks it; the first range holding it counts.
struct StandIn {
    unsigned char first;
    unsigned char last;
    char shownAs;
};
constexpr char UNKNOWN_STAND_IN = '?';
constexpr std::array<StandIn, 10> STAND_INS{{
    {0x0F, 0x0F, '*'}, // the sun: the game's food
    {0x94, 0x94, 'O'}, // o-umlaut: the game's heads, kept apart from the trail's 'o'
    {0xB0, 0xB2, '#'}, // shades
    {0xB3, 0xB3, '|'}, // vertical lines
    {0xBA, 0xBA, '|'},
    {0xC4, 0xC4, '-'}, // horizontal lines
    {0xCD, 0xCD, '-'},
    {0xB4, 0xDA, '+'}, // every other piece of a box: corners, tees, crossings
    {0xDB, 0xDF, '#'}, // blocks
    {0xFE, 0xFE, '#'},
}};

char standInFor(unsigned char glyph)
{
    for (const StandIn& standIn : STAND_INS) {
        if (glyph >= standIn.first && glyph <= standIn.last) {
            return standIn.shownAs;
        }
    }
    return UNKNOWN_STAND_IN;
}

// A set other than UTF-8: each glyph as one byte, and each typed high byte as a glyph.
using SetText = std::array<char, 2>;
constexpr int NO_GLYPH = -1;

struct CharacterSetRecord {
    bool utf8 = true;                           // set by useCharacterSet
    std::array<SetText, GLYPH_COUNT> text{};    // when not utf8: what each glyph is sent as
    std::array<int, GLYPH_COUNT> glyphOfByte{}; // when not utf8: a typed byte's glyph or -1
};

CharacterSetRecord characterSet;

constexpr char UTF32_NAME[] = "UTF-32BE"; // no byte-order mark, whatever the machine's order
constexpr int UTF32_BYTES = 4;
constexpr int BITS_PER_BYTE = 8;
constexpr std::size_t NOT_CONVERTED = 0;
constexpr std::size_t CONVERSION_ROOM = 8; // the longest glyph, or a byte, in any set or UTF-32
const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

// Converts `length` bytes at `text` through `converter` into `out`; the bytes written, or
// NOT_CONVERTED when the input is not taken whole and exactly (a character the target set
// lacks, or one an implementation would quietly replace).
std::size_t convert(iconv_t converter, const char* text, std::size_t length, char* out,
                    std::size_t room)
{
    std::array<char, CONVERSION_ROOM> in{}; // iconv takes its input as non-const
    assert(length <= in.size());
    std::copy(text, text + length, in.begin());
    char* inCursor = in.data();
    char* outCursor = out;
    std::size_t outLeft = room;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr); // from the initial shift state
    const std::size_t irreversible = ::iconv(converter, &inCursor, &length, &outCursor, &outLeft);
    if (irreversible != 0 || length != 0 ||
        ::iconv(converter, nullptr, nullptr, &outCursor, &outLeft) != 0) {
        return NOT_CONVERTED;
    }
    return static_cast<std::size_t>(outCursor - out);
}

// A glyph goes out as the set's own character only when that is one byte of the set's upper
// half: more bytes could fill two cells, and the lower half is ASCII's.
SetText setTextFor(iconv_t toSet, unsigned char glyph)
{
    const char* utf8 = UTF8[glyph].data();
    const std::size_t utf8Length = std::char_traits<char>::length(utf8);
    if (utf8Length == 1) {
        return {utf8[0], 0}; // ASCII, and the glyphs shown as a blank
    }
    std::array<char, CONVERSION_ROOM> out{};
    const bool oneHighByte = toSet != NO_CONVERTER &&
                             convert(toSet, utf8, utf8Length, out.data(), out.size()) == 1 &&
                             static_cast<unsigned char>(out[0]) >= HIGH_HALF_START;
    return {oneHighByte ? out[0] : standInFor(glyph), 0};
}

// A typed byte of the set is read as the code point it stands for, exactly as the same
// character typed in UTF-8 would be.
int glyphForSetByte(iconv_t fromSet, unsigned char byte)
{
    const char in = static_cast<char>(byte);
    std::array<char, CONVERSION_ROOM> out{};
    if (fromSet == NO_CONVERTER ||
        convert(fromSet, &in, 1, out.data(), out.size()) != UTF32_BYTES) {
        return NO_GLYPH;
    }
    std::uint32_t codePoint = 0;
    for (int index = 0; index < UTF32_BYTES; ++index) {
        codePoint = (codePoint << BITS_PER_BYTE) |
                    static_cast<unsigned char>(out[static_cast<std::size_t>(index)]);
    }
    return cp437FromCodePoint(codePoint);
}

// "UTF-8", "utf8", "UTF8" and the like. Letters are compared as ASCII: the locale just set
// may have its own idea of case (Turkish has no capital for a dotted i in one byte).
bool namesUtf8(const char* name)
{
    constexpr char CASE_DIFFERENCE = 'a' - 'A';
    std::string letters;
    for (; *name != '\0'; ++name) {
        if (*name != '-' && *name != '_') {
            const bool lower = *name >= 'a' && *name <= 'z';
            letters += lower ? static_cast<char>(*name - CASE_DIFFERENCE) : *name;
        }
    }
    return letters == "UTF8";
}

} // namespace

const char* cp437Utf8(unsigned char glyph)
{
    return characterSet.utf8 ? UTF8[glyph].data() : characterSet.text[glyph].data();
}

void useCharacterSet(const char* name)
{
    characterSet = CharacterSetRecord{};
    if (namesUtf8(name)) {
        return;
    }
    characterSet.utf8 = false;
    // A set iconv does not know leaves every glyph outside ASCII to its stand-in.
    iconv_t toSet = ::iconv_open(name, "UTF-8");
    iconv_t fromSet = ::iconv_open(UTF32_NAME, name);
    for (int glyph = 0; glyph < GLYPH_COUNT; ++glyph) {
        const auto index = static_cast<std::size_t>(glyph);
        characterSet.text[index] = setTextFor(toSet, static_cast<unsigned char>(glyph));
        characterSet.glyphOfByte[index] =
            glyph >= HIGH_HALF_START ? glyphForSetByte(fromSet, static_cast<unsigned char>(glyph))
                                     : NO_GLYPH;
    }
    for (iconv_t converter : {toSet, fromSet}) {
        if (converter != NO_CONVERTER) {
            ::iconv_close(converter);
        }
    }
}

bool characterSetIsUtf8()
{
    return characterSet.utf8;
}

int cp437FromSetByte(unsigned char byte)
{
    return characterSet.glyphOfByte[byte];
}

int cp437FromCodePoint(std::uint32_t codePoint)
{
    if (codePoint >= FIRST_PRINTABLE && codePoint <= LAST_PRINTABLE) {
        return static_cast<int>(codePoint);
    }
    // Control codes reach the game as raw bytes, never as typed characters; and 0xFF as a
    // character would read as the "keyboard lost" value once taken as a signed byte.
    if (codePoint < FIRST_PRINTABLE || codePoint == DELETE_CODE || codePoint == NO_BREAK_SPACE) {
        return -1;
    }
    for (const CodePointAlias& alias : ALIASES) {
        if (alias.codePoint == codePoint) {
            return alias.glyph;
        }
    }
    for (int glyph = 0; glyph < GLYPH_COUNT; ++glyph) {
        if (CODE_POINTS[static_cast<std::size_t>(glyph)] == codePoint) {
            return glyph;
        }
    }
    return -1;
}
