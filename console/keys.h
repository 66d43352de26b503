// Turning the bytes a terminal sends into PC keys: a character, or 0 followed by an IBM PC
// BIOS extended code. A pure function over bytes already buffered, driven by tables.
#pragma once

struct DecodedKey {
    int consumed;  // bytes taken from the front; 0 means "wait for more bytes"
    bool isKey;    // false: the consumed bytes were swallowed (unknown or malformed)
    bool extended; // true: the key reads as 0, then `value` as the second half
    int value;     // the character as a signed byte (-128..127), or the extended code
};

// How long a lone ESC (or an unfinished sequence) waits for the rest before it counts as
// the Escape key, or is dropped.
constexpr int ESCAPE_TIMEOUT_MS = 100;

// decodeKey never asks to wait once this many bytes are buffered: a sequence still unfinished
// after that many is dropped, so a buffer of this size always makes progress.
constexpr int KEY_BUFFER_MIN_BYTES = 64;

// Decodes the first key in bytes[0..length). With noMoreComing false, an incomplete prefix
// of a sequence (a lone ESC included) returns consumed 0 so the caller can wait for the rest;
// with noMoreComing true (the wait timed out) it is settled at once: ESC alone is key 27, an
// unfinished sequence is swallowed whole.
//
// Characters outside ASCII are read in the character set in use (console/cp437.h).
//
// Alt+key arrives as ESC in front of the key's own bytes and decodes as the key itself, or as
// its Alt code for keys that have one. ESC ESC with nothing after it is one Escape key taking
// both bytes (Alt+Escape); ESC ESC before anything but a sequence is Escape, then Alt+that.
DecodedKey decodeKey(const unsigned char* bytes, int length, bool noMoreComing);
