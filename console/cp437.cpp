// Code page 437 as Unicode: one table of the code point each byte shows as, from which the
// UTF-8 text sent to the terminal is built at compile time and typed characters are mapped back;
// and, for a terminal whose locale is not UTF-8, the same glyphs in the locale's own character
// set, converted both ways by the C library's multibyte functions.
#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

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

// A set other than UTF-8: each glyph as one byte.
using SetText = std::array<char, 2>;

struct CharacterSetRecord {
    bool utf8 = true;                        // set by useLocaleCharacterSet
    std::array<SetText, GLYPH_COUNT> text{}; // when not utf8: what each glyph is sent as
};

CharacterSetRecord characterSet;

// The C library's multibyte functions take a wchar_t as the code point: glibc's, musl's and
// the Windows runtime's (whose UTF-16 units equal the code points of the Basic Multilingual
// Plane, which holds every glyph) all do.
constexpr std::size_t NOT_ONE_CHARACTER = static_cast<std::size_t>(-1);
constexpr std::size_t CHARACTER_UNFINISHED = static_cast<std::size_t>(-2);

// The locale's bytes for a code point: their count, or NOT_ONE_CHARACTER when the set has none.
std::size_t inLocale(char32_t codePoint, std::array<char, MB_LEN_MAX>* out)
{
    std::mbstate_t state{};
    return std::wcrtomb(out->data(), static_cast<wchar_t>(codePoint), &state);
}

// UTF-8 is told by what the locale makes of a character outside Latin-1, with no set's name.
bool localeIsUtf8()
{
    std::array<char, MB_LEN_MAX> out{};
    const std::string_view house = UTF8[HOUSE_BYTE].data();
    const std::size_t length = inLocale(HOUSE, &out);
    return length == house.size() && house == std::string_view(out.data(), length);
}

// A glyph goes out as the set's own character only when that is one byte of the set's upper
// half: more bytes could fill two cells, and the lower half is ASCII's.
SetText setTextFor(unsigned char glyph)
{
    const char32_t codePoint = shownAs(CODE_POINTS[glyph]);
    if (UTF8[glyph][1] == '\0') {
        return {UTF8[glyph][0], 0}; // ASCII, and the glyphs shown as a blank
    }
    std::array<char, MB_LEN_MAX> out{};
    const bool oneHighByte =
        inLocale(codePoint, &out) == 1 && static_cast<unsigned char>(out[0]) >= HIGH_HALF_START;
    return {oneHighByte ? out[0] : standInFor(glyph), 0};
}

} // namespace

const char* glyphBytes(unsigned char glyph)
{
    return characterSet.utf8 ? UTF8[glyph].data() : characterSet.text[glyph].data();
}

void useLocaleCharacterSet()
{
    characterSet = CharacterSetRecord{};
    if (localeIsUtf8()) {
        return;
    }
    characterSet.utf8 = false;
    for (int glyph = 0; glyph < GLYPH_COUNT; ++glyph) {
        characterSet.text[static_cast<std::size_t>(glyph)] =
            setTextFor(static_cast<unsigned char>(glyph));
    }
}

void useUtf8CharacterSet()
{
    characterSet = CharacterSetRecord{};
}

bool characterSetIsUtf8()
{
    return characterSet.utf8;
}

int readSetCharacter(const unsigned char* bytes, int length, int* glyph)
{
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t taken = std::mbrtowc(&character, reinterpret_cast<const char*>(bytes),
                                           static_cast<std::size_t>(length), &state);
    if (taken == CHARACTER_UNFINISHED) {
        return SET_CHARACTER_UNFINISHED;
    }
    if (taken == NOT_ONE_CHARACTER || taken == 0) {
        return SET_CHARACTER_INVALID; // a NUL is no typed character: the caller reads it first
    }
    *glyph = cp437FromCodePoint(static_cast<std::uint32_t>(character));
    return static_cast<int>(taken);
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
