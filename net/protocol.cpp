// The records' bytes: one tag byte, then a fixed number of value bytes for that tag. The tag
// of an ADVANCE record carries its count, so a tick without keys is one byte on the wire.
#include "net/protocol.h"

#include "console/console.h"

#include <algorithm>

namespace
{

// Here the tag is the count less one, so every other tag has to stay above 0x3F: valueBytes and
// readValues both test this range before they look at single tags.
constexpr unsigned char TAG_ADVANCE_LAST = 0x3F; // ADVANCE of 1..64 ticks: 0x00..0x3F
constexpr unsigned char TAG_KEY_CHARACTER = 0x40;
constexpr unsigned char TAG_KEY_EXTENDED = 0x41;
constexpr unsigned char TAG_CHECKSUM = 0x50;
constexpr unsigned char TAG_HELLO = 0x60;
constexpr unsigned char TAG_PING = 0x61;
constexpr unsigned char TAG_PONG = 0x62;
constexpr unsigned char TAG_WAITING = 0x63;
constexpr unsigned char TAG_START = 0x64;
constexpr unsigned char TAG_END = 0x65;
constexpr unsigned char TAG_LEAVE = 0x66;
constexpr unsigned char TAG_REJOIN = 0x67;
constexpr unsigned char TAG_RESUME = 0x68;
constexpr unsigned char TAG_AWAY = 0x69;
constexpr unsigned char TAG_BACK = 0x6A;
constexpr unsigned char TAG_HOLD = 0x6B;
constexpr unsigned char TAG_WATCH = 0x6C;

// The width of every 32-bit field, not just the seed: checksum, token and count are written and
// read with it too.
constexpr std::size_t SEED_BYTES = 4;
constexpr unsigned BYTE_MASK = 0xFF;
constexpr int BITS_PER_BYTE = 8;

// The 32-bit FNV-1a parameters. Programs that compare checksums must share them, or equal screens
// would hash differently.
constexpr std::uint32_t FNV_OFFSET = 2166136261u;
constexpr std::uint32_t FNV_PRIME = 16777619u;

// Keeps the low eight bits and checks nothing: 256 would go out as 0, so a caller has to stay
// within 0..255.
void putByte(std::string& message, int value)
{
    message.push_back(static_cast<char>(static_cast<unsigned>(value) & BYTE_MASK));
}

// Least significant byte first, whatever the machine's own order: 0x11223344 goes out as 44 33 22
// 11. wordAt reads the same order back.
void putWord(std::string& message, std::uint32_t value)
{
    for (std::size_t at = 0; at < SEED_BYTES; ++at) {
        putByte(message, static_cast<int>(value >> (at * BITS_PER_BYTE)));
    }
}

// Has no length to check against: four bytes must be there, which decodeRecord establishes before
// readValues runs.
std::uint32_t wordAt(const unsigned char* bytes)
{
    std::uint32_t value = 0;
    for (std::size_t at = 0; at < SEED_BYTES; ++at) {
        // Widened before the shift, because a byte of 0x80 or more moved up 24 bits does not fit
        // in a signed 32-bit int.
        value |= static_cast<std::uint32_t>(bytes[at]) << (at * BITS_PER_BYTE);
    }
    return value;
}

// The bytes a record of this tag takes after its tag, or -1 for a tag that is no record.
int valueBytes(unsigned char tag)
{
    if (tag <= TAG_ADVANCE_LAST) {
        return 0;
    }
    switch (tag) {
    case TAG_KEY_CHARACTER:
    case TAG_KEY_EXTENDED:
    case TAG_HELLO:
    case TAG_PING:
    case TAG_PONG:
    case TAG_END:
    case TAG_AWAY:
    case TAG_HOLD:
        return 1;
    case TAG_CHECKSUM:
    case TAG_RESUME:
        return static_cast<int>(SEED_BYTES);
    // Version, player and window take one byte each, seed and token four each: 3 + 2 * 4 = 11, or
    // 12 with the tag.
    case TAG_START:
        return 3 + 2 * static_cast<int>(SEED_BYTES);
    case TAG_REJOIN:
    case TAG_WATCH:
        // A version byte and two words: token and count for REJOIN, seed and count for WATCH.
        return 1 + 2 * static_cast<int>(SEED_BYTES);
    case TAG_WAITING:
    case TAG_LEAVE:
    case TAG_BACK:
        return 0;
    default:
        return -1;
    }
}

// Fills the record from a tag and its value bytes, already known to be all there; false when
// a value is out of its range.
bool readValues(unsigned char tag, const unsigned char* values, Record& record)
{
    // Callers reuse one Record for a whole message, so the fields of the record before must not
    // show through.
    record = Record{};
    if (tag <= TAG_ADVANCE_LAST) {
        record.type = RECORD_ADVANCE;
        record.ticks = tag + 1;
        return true;
    }
    switch (tag) {
    case TAG_KEY_CHARACTER:
    case TAG_KEY_EXTENDED:
        record.type = RECORD_KEY;
        record.key = PcKey{tag == TAG_KEY_EXTENDED, values[0]};
        return true;
    case TAG_CHECKSUM:
        record.type = RECORD_CHECKSUM;
        record.checksum = wordAt(values);
        return true;
    case TAG_HELLO:
        record.type = RECORD_HELLO;
        record.version = values[0];
        return true;
    case TAG_PING:
    case TAG_PONG:
        record.type = tag == TAG_PING ? RECORD_PING : RECORD_PONG;
        record.sequence = values[0];
        return true;
    case TAG_WAITING:
        record.type = RECORD_WAITING;
        return true;
    case TAG_START:
        record.type = RECORD_START;
        record.version = values[0];
        record.player = values[1];
        record.window = values[2];
        record.seed = wordAt(values + 3);
        record.token = wordAt(values + 3 + SEED_BYTES);
        // The fields are already filled when the range test fails, so a record is meaningful only
        // after true.
        return (record.player == PLAYER_HOST || record.player == PLAYER_GUEST) &&
               record.window >= 1;
    case TAG_END:
        record.type = RECORD_END;
        record.reason = static_cast<EndReason>(values[0]);
        // END_REASON_COUNT is the first number that is no reason: 10 passes, 11 fails. The enum's
        // order is therefore part of the wire format, and inserting a reason in the middle
        // renumbers those after it.
        return values[0] < END_REASON_COUNT;
    case TAG_LEAVE:
        record.type = RECORD_LEAVE;
        return true;
    case TAG_REJOIN:
        record.type = RECORD_REJOIN;
        record.version = values[0];
        record.token = wordAt(values + 1);
        record.count = wordAt(values + 1 + SEED_BYTES);
        return true;
    case TAG_RESUME:
        record.type = RECORD_RESUME;
        record.count = wordAt(values);
        return true;
    case TAG_AWAY:
        record.type = RECORD_AWAY;
        record.seconds = values[0];
        return true;
    case TAG_BACK:
        record.type = RECORD_BACK;
        return true;
    case TAG_HOLD:
        record.type = RECORD_HOLD;
        record.held = values[0] != 0;
        return values[0] <= 1;
    case TAG_WATCH:
        record.type = RECORD_WATCH;
        record.version = values[0];
        record.seed = wordAt(values + 1);
        record.count = wordAt(values + 1 + SEED_BYTES);
        return true;
    default:
        return false;
    }
}

} // namespace

// The order of the fields here must match readValues, and their total size valueBytes; a new
// record type needs a case in all three. A type without a case appends nothing.
void encodeRecord(const Record& record, std::string& message)
{
    switch (record.type) {
    case RECORD_ADVANCE:
        // The clamp keeps the byte inside the ADVANCE tags: 0 ticks would go out as 1 and 100 as
        // 64, so a longer run has to be split by the caller, as makeFinal does.
        putByte(message, std::clamp(record.ticks, 1, MAX_ADVANCE_TICKS) - 1);
        break;
    case RECORD_KEY:
        putByte(message, record.key.extended ? TAG_KEY_EXTENDED : TAG_KEY_CHARACTER);
        putByte(message, record.key.value);
        break;
    case RECORD_CHECKSUM:
        putByte(message, TAG_CHECKSUM);
        putWord(message, record.checksum);
        break;
    case RECORD_HELLO:
        putByte(message, TAG_HELLO);
        putByte(message, record.version);
        break;
    case RECORD_PING:
    case RECORD_PONG:
        putByte(message, record.type == RECORD_PING ? TAG_PING : TAG_PONG);
        putByte(message, record.sequence);
        break;
    case RECORD_WAITING:
        putByte(message, TAG_WAITING);
        break;
    case RECORD_START:
        putByte(message, TAG_START);
        putByte(message, record.version);
        putByte(message, record.player);
        putByte(message, record.window);
        putWord(message, record.seed);
        putWord(message, record.token);
        break;
    case RECORD_END:
        putByte(message, TAG_END);
        putByte(message, record.reason);
        break;
    case RECORD_LEAVE:
        putByte(message, TAG_LEAVE);
        break;
    case RECORD_REJOIN:
        putByte(message, TAG_REJOIN);
        putByte(message, record.version);
        putWord(message, record.token);
        putWord(message, record.count);
        break;
    case RECORD_RESUME:
        putByte(message, TAG_RESUME);
        putWord(message, record.count);
        break;
    case RECORD_AWAY:
        putByte(message, TAG_AWAY);
        putByte(message, record.seconds);
        break;
    case RECORD_BACK:
        putByte(message, TAG_BACK);
        break;
    case RECORD_HOLD:
        putByte(message, TAG_HOLD);
        putByte(message, record.held ? 1 : 0);
        break;
    case RECORD_WATCH:
        putByte(message, TAG_WATCH);
        putByte(message, record.version);
        putWord(message, record.seed);
        putWord(message, record.count);
        break;
    }
}

// Bytes after the first record are left alone, so a caller walks a message by adding up the
// results.
std::size_t decodeRecord(const unsigned char* bytes, std::size_t length, Record& record)
{
    if (length == 0) {
        return 0;
    }
    const int values = valueBytes(bytes[0]);
    // The negative test has to come first: -1 cast to size_t wraps, 1 plus it gives 0, and no
    // length is below that, so an unknown tag would pass. For a known tag, a lone PING byte fails
    // here, since it needs 1 + 1.
    if (values < 0 || length < 1 + static_cast<std::size_t>(values)) {
        return 0;
    }
    if (!readValues(bytes[0], bytes + 1, record)) {
        return 0;
    }
    return 1 + static_cast<std::size_t>(values);
}

// carriesKeys and receiveInRoom step through a message without testing for a result of 0, which
// would keep them on the same byte forever. They depend on this check having passed first.
bool validMessage(const std::string& message)
{
    if (message.empty() || message.size() > MAX_MESSAGE_BYTES) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    std::size_t at = 0;
    Record record{};
    while (at < message.size()) {
        // Given only what remains, decodeRecord cannot take more than that, so the walk ends
        // exactly at the message's size or fails.
        const std::size_t taken = decodeRecord(bytes + at, message.size() - at, record);
        if (taken == 0) {
            return false;
        }
        at += taken;
    }
    return true;
}

const char* endReasonText(EndReason reason)
{
    switch (reason) {
    case END_OTHER_LEFT:
        return "The other player left.";
    case END_OTHER_LOST:
        return "The connection to the other player was lost.";
    case END_OUT_OF_STEP:
        return "The two games got out of step; the session is over.";
    case END_VERSION_MISMATCH:
        return "The other side runs another version of Crawlix online play.";
    case END_ROOM_FULL:
        return "That room is full: two players are already in it.";
    case END_BAD_MESSAGE:
        return "The other side does not speak Crawlix online play.";
    case END_SERVER_GONE:
        return "The connection to the server was lost.";
    case END_TIMED_OUT:
        return "Nothing came from the other side for too long.";
    case END_SERVER_BUSY:
        return "The server is busy; try again later.";
    case END_NO_GAME:
        return "There is no game by that name to watch.";
    case END_GAME_OVER:
        return "The game you watched is over.";
    // Not a reason but the count; it leaves the switch for the general text below, as a number
    // outside the enum would.
    case END_REASON_COUNT:
        break;
    }
    return "The session is over.";
}

// The result depends on the order of mixing: row by row, glyph before foreground before
// background, then the cursor. Both players' programs must keep to it.
std::uint32_t screenChecksum(const Screen& screen)
{
    std::uint32_t hash = FNV_OFFSET;
    auto mix = [&hash](int value) {
        // Xor before multiply is what makes this FNV-1a, and the unsigned product is meant to
        // wrap. Only the low byte of a value counts, so 1 and 257 mix alike.
        hash = (hash ^ (static_cast<std::uint32_t>(value) & BYTE_MASK)) * FNV_PRIME;
    };
    // A screen smaller than the minimum is hashed only as far as it reaches, so no cell beyond its
    // own is read.
    const int columns = std::min(screen.columns, MIN_COLUMNS);
    const int rows = std::min(screen.rows, MIN_ROWS);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // The stride is the screen's full width, not the clipped one: on 100 columns, row 1
            // starts at cell 100 even though only the first cells of each row are hashed.
            const Cell& cell = screen.cells[row * screen.columns + column];
            mix(cell.glyph);
            mix(cell.foreground);
            mix(cell.background);
        }
    }
    // The cursor is part of the state compared: equal cells with the cursor one column apart give
    // different checksums.
    mix(screen.cursorColumn);
    mix(screen.cursorRow);
    return hash;
}
