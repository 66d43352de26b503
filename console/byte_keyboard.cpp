// Bytes into keys for the devices that speak bytes. A key's bytes may come in pieces, and a
// lone ESC may be the Escape key or the start of a sequence: an unfinished sequence waits up
// to ESCAPE_TIMEOUT_MS for its rest, then is settled as it stands.
#include "console/byte_keyboard.h"

#include "console/keys.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int INPUT_CAPACITY = 256;
static_assert(INPUT_CAPACITY >= KEY_BUFFER_MIN_BYTES);
constexpr std::int64_t NO_PARTIAL = -1;

struct ByteKeyboardRecord {
    ByteDevice device;
    unsigned char input[INPUT_CAPACITY]; // bytes read but not yet decoded
    int inputLength;
    std::int64_t partialSinceMs; // when an unfinished sequence started waiting, or NO_PARTIAL
    bool closed;                 // the device said the keyboard is gone
};

ByteKeyboardRecord keyboard;

bool escapeTimedOut()
{
    return keyboard.partialSinceMs != NO_PARTIAL &&
           keyboard.device.nowMs() - keyboard.partialSinceMs >= ESCAPE_TIMEOUT_MS;
}

void dropInput(int count)
{
    std::memmove(keyboard.input, keyboard.input + count,
                 static_cast<std::size_t>(keyboard.inputLength - count));
    keyboard.inputLength -= count;
}

// Every complete key in the buffer, in the order they came, up to `capacity`; an unfinished
// sequence stays behind and starts its wait for the rest.
int decodeBuffered(PcKey* keys, int capacity)
{
    int count = 0;
    while (keyboard.inputLength > 0 && count < capacity) {
        DecodedKey key = decodeKey(keyboard.input, keyboard.inputLength, escapeTimedOut());
        if (key.consumed == 0) {
            if (keyboard.partialSinceMs == NO_PARTIAL) {
                keyboard.partialSinceMs = keyboard.device.nowMs();
            }
            break;
        }
        keyboard.partialSinceMs = NO_PARTIAL;
        if (key.isKey) {
            keys[count++] = PcKey{key.extended, key.value};
        }
        dropInput(key.consumed);
    }
    return count;
}

// How long a read may wait: as asked, but no longer than what is left of an unfinished
// sequence's wait for its rest.
int readWaitMs(int timeoutMs)
{
    if (keyboard.partialSinceMs == NO_PARTIAL) {
        return timeoutMs;
    }
    auto waited = keyboard.device.nowMs() - keyboard.partialSinceMs;
    auto left = static_cast<int>(std::max<std::int64_t>(0, ESCAPE_TIMEOUT_MS - waited));
    return timeoutMs == READ_WAIT_FOREVER ? left : std::min(timeoutMs, left);
}

} // namespace

void startByteKeyboard(const ByteDevice& device)
{
    keyboard = ByteKeyboardRecord{};
    keyboard.device = device;
    keyboard.partialSinceMs = NO_PARTIAL;
}

int byteReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (capacity == 0) {
        if (keyboard.inputLength > 0) {
            return 1;
        }
        unsigned char unused = 0;
        return keyboard.device.read(&unused, 0, timeoutMs);
    }
    // The device hands over all it holds in one read; one that fills the room may have more,
    // so reading goes on at once while keys are wanted.
    int count = decodeBuffered(keys, capacity);
    int wait = count > 0 ? 0 : readWaitMs(timeoutMs);
    while (count < capacity && !keyboard.closed) {
        const int room = INPUT_CAPACITY - keyboard.inputLength;
        if (room == 0) {
            break; // a sequence that long is settled by the decoder: the room comes back
        }
        const int got = keyboard.device.read(keyboard.input + keyboard.inputLength, room, wait);
        if (got == READ_CLOSED) {
            keyboard.closed = true;
        } else {
            keyboard.inputLength += got;
        }
        count += decodeBuffered(keys + count, capacity - count);
        if (got < room) {
            break;
        }
        wait = 0;
    }
    return count == 0 && keyboard.closed ? READ_CLOSED : count;
}
