// Code page 437: the glyph each byte shows as, in the terminal's character set, and the byte a
// typed character stands for.
#pragma once

#include <cstdint>

// The bytes the terminal is sent for a glyph, NUL-terminated: in UTF-8 one to three bytes (the
// control bytes 0x01-0x1F and 0x7F as their PC pictures, 0x0F as U+263C, 0x00 as a blank); in
// any other character set taken with useLocaleCharacterSet exactly one byte.
const char* glyphBytes(unsigned char glyph);

// Takes the character set of the C library's current LC_CTYPE locale (so call it after
// setlocale). A UTF-8 locale takes every glyph as itself. Any other set gets each glyph it has
// as that one byte, and for the rest a one-byte ASCII stand-in that keeps its meaning on
// screen: 'O' for the heads' o-umlaut (the trail is 'o'), '*' for the food's sun, '-' '|' '+'
// for lines and corners, '#' for shades and blocks, '?' for anything else. Either way every
// glyph fills exactly one terminal cell.
void useLocaleCharacterSet();
// UTF-8 whatever the locale: the set until useLocaleCharacterSet is called.
void useUtf8CharacterSet();
bool characterSetIsUtf8();

constexpr int SET_CHARACTER_UNFINISHED = 0;
constexpr int SET_CHARACTER_INVALID = -1;
// The first character of bytes typed in the locale's character set (when it is not UTF-8):
// how many bytes it takes, with *glyph the code page byte it stands for or -1 for none;
// SET_CHARACTER_UNFINISHED when the bytes end inside it, SET_CHARACTER_INVALID when the first
// byte begins no character. A character of several bytes is one character, never its bytes.
int readSetCharacter(const unsigned char* bytes, int length, int* glyph);

// The code page 437 byte for a Unicode code point, or -1 when the code page has none.
int cp437FromCodePoint(std::uint32_t codePoint);
