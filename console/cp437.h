// Code page 437: the glyph each byte shows as, in UTF-8, and the byte a typed Unicode
// character stands for.
#pragma once

#include <cstdint>

// The text the terminal is sent for a glyph, NUL-terminated: in UTF-8 one to three bytes (the
// control bytes 0x01-0x1F and 0x7F as their PC pictures, 0x0F as U+263C, 0x00 as a blank); in
// any other character set chosen with useCharacterSet exactly one byte.
const char* cp437Utf8(unsigned char glyph);

// The terminal's character set, by the name its locale gives (nl_langinfo(CODESET)). UTF-8,
// the set until this is called, takes every glyph as itself. Any other set gets each glyph it
// has as that one byte, and for the rest a one-byte ASCII stand-in that keeps its meaning on
// screen: 'O' for the heads' o-umlaut (the trail is 'o'), '*' for the food's sun, '-' '|' '+'
// for lines and corners, '#' for shades and blocks, '?' for anything else. Either way every
// glyph fills exactly one terminal cell.
void useCharacterSet(const char* name);
bool characterSetIsUtf8();
// The glyph a byte typed in a set other than UTF-8 stands for (bytes 0x80-0xFF; below that
// the sets agree with ASCII), or -1 when it stands for none.
int cp437FromSetByte(unsigned char byte);

// The code page 437 byte for a Unicode code point, or -1 when the code page has none.
int cp437FromCodePoint(std::uint32_t codePoint);
