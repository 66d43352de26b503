// Fuzz target for key decoding: arbitrary bytes arrive in arbitrary reads, as over a slow
// link, and go through the same pending-buffer loop the console runs. The first two bytes
// of the input seed where the reads split; the rest is what the terminal sent.
#include "console/keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int UP_CODE = 72;
constexpr int ALT_UP_CODE = 152;
constexpr int MAX_EXTENDED_CODE = 255;
constexpr int SIGNED_BYTE_LOW = -128;
constexpr int SIGNED_BYTE_HIGH = 127;
constexpr std::size_t SEED_BYTES = 2;
constexpr std::uint32_t MAX_READ = 9; // reads of 1..9 bytes cut sequences everywhere
constexpr std::uint32_t LCG_MULTIPLIER = 1103515245;
constexpr std::uint32_t LCG_INCREMENT = 12345;
constexpr unsigned char UP_SEQUENCE[] = {0x1B, '[', 'A'};

// A key as the game's reader returns it: the character, or 256 + the extended code.
constexpr int EXTENDED_MARK = 256;

void check(bool holds)
{
    if (!holds) {
        __builtin_trap();
    }
}

struct Reader {
    std::vector<unsigned char> pending;
    std::vector<int> keys;
};

void take(Reader& reader, const DecodedKey& key)
{
    const int length = static_cast<int>(reader.pending.size());
    check(key.consumed > 0 && key.consumed <= length);
    if (key.isKey && key.extended) {
        check(key.value >= 1 && key.value <= MAX_EXTENDED_CODE);
        reader.keys.push_back(EXTENDED_MARK + key.value);
    } else if (key.isKey) {
        check(key.value >= SIGNED_BYTE_LOW && key.value <= SIGNED_BYTE_HIGH);
        reader.keys.push_back(key.value);
    }
    reader.pending.erase(reader.pending.begin(), reader.pending.begin() + key.consumed);
}

DecodedKey decodeFront(const Reader& reader, bool noMoreComing)
{
    return decodeKey(reader.pending.data(), static_cast<int>(reader.pending.size()), noMoreComing);
}

// One read arrives: decode every key it completes, keep the rest for the next read.
void receive(Reader& reader, const unsigned char* bytes, std::size_t size)
{
    reader.pending.insert(reader.pending.end(), bytes, bytes + size);
    for (DecodedKey key = decodeFront(reader, false); key.consumed != 0;
         key = decodeFront(reader, false)) {
        take(reader, key);
    }
    // The console's buffer never needs to hold more than this to make progress.
    check(reader.pending.size() < static_cast<std::size_t>(KEY_BUFFER_MIN_BYTES));
}

// The wait for more bytes timed out: everything pending settles without a stall.
void settle(Reader& reader)
{
    while (!reader.pending.empty()) {
        take(reader, decodeFront(reader, true));
    }
}

void receiveInReads(Reader& reader, const unsigned char* bytes, std::size_t size,
                    std::uint32_t seed)
{
    std::size_t offset = 0;
    while (offset < size) {
        seed = seed * LCG_MULTIPLIER + LCG_INCREMENT;
        const std::size_t chunk = 1 + (seed >> 16) % MAX_READ;
        const std::size_t count = chunk < size - offset ? chunk : size - offset;
        receive(reader, bytes + offset, count);
        offset += count;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < SEED_BYTES) {
        return 0;
    }
    const auto seed = static_cast<std::uint32_t>(data[0] << 8 | data[1]);
    const unsigned char* bytes = data + SEED_BYTES;
    const std::size_t length = size - SEED_BYTES;

    // However the bytes were split into reads, the keys are those of one whole read.
    Reader whole;
    receive(whole, bytes, length);
    settle(whole);
    Reader split;
    receiveInReads(split, bytes, length, seed);
    settle(split);
    check(split.keys == whole.keys);

    // After the garbage has settled, a real key still comes through.
    receive(split, UP_SEQUENCE, sizeof UP_SEQUENCE);
    settle(split);
    check(!split.keys.empty() && split.keys.back() == EXTENDED_MARK + UP_CODE);

    // Arriving straight behind garbage short enough to stay inside one sequence's length
    // limit, the key is not eaten by it; a trailing ESC of the garbage may make it Alt+Up.
    if (length >= static_cast<std::size_t>(KEY_BUFFER_MIN_BYTES / 2)) {
        return 0;
    }
    Reader behind;
    receiveInReads(behind, bytes, length, seed);
    receive(behind, UP_SEQUENCE, sizeof UP_SEQUENCE);
    settle(behind);
    check(!behind.keys.empty() && (behind.keys.back() == EXTENDED_MARK + UP_CODE ||
                                   behind.keys.back() == EXTENDED_MARK + ALT_UP_CODE));
    return 0;
}
