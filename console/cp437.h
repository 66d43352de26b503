// Code page 437: the glyph each byte shows as, in UTF-8, and the byte a typed Unicode
// character stands for.
#pragma once

#include <cstdint>

// The UTF-8 text of the glyph byte shows as (one to three bytes, NUL-terminated).
// Control bytes 0x01-0x1F and 0x7F show as their PC pictures (0x0F as U+263C); 0x00 as a blank.
const char* cp437Utf8(unsigned char glyph);

// The code page 437 byte for a Unicode code point, or -1 when the code page has none.
int cp437FromCodePoint(std::uint32_t codePoint);
