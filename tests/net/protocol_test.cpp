// The wire format: every kind of record encoded and decoded back, and input that is not a
// whole valid message (truncated, oversized, unknown, out of range) refused.
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

struct RecordCase {
    const char* name;
    Record record;
    std::string bytes;
};

void PrintTo(const RecordCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

bool sameRecord(const Record& left, const Record& right)
{
    return left.type == right.type && left.ticks == right.ticks &&
           left.key.extended == right.key.extended && left.key.value == right.key.value &&
           left.checksum == right.checksum && left.version == right.version &&
           left.sequence == right.sequence && left.player == right.player &&
           left.window == right.window && left.seed == right.seed && left.token == right.token &&
           left.count == right.count && left.seconds == right.seconds &&
           left.reason == right.reason;
}

// Numbers wider than a byte go lowest byte first, so count 300 (0x12c) becomes 2c 01 00 00. An
// advance has no separate tag byte: its single byte is the tick count less one, 0x00 for 1 and
// 0x3f for 64. Bytes containing a zero need the explicit length, because a string built from a
// bare literal stops at the first zero.
const RecordCase RECORD_CASES[] = {
    {"OneTick", {.type = RECORD_ADVANCE, .ticks = 1}, std::string("\x00", 1)},
    {"ManyTicks", {.type = RECORD_ADVANCE, .ticks = 64}, "\x3f"},
    {"Character", {.type = RECORD_KEY, .key = {false, 'w'}}, "\x40w"},
    {"HighCharacter", {.type = RECORD_KEY, .key = {false, 0xE9}}, "\x40\xe9"},
    {"Extended", {.type = RECORD_KEY, .key = {true, 72}}, "\x41\x48"},
    {"Checksum", {.type = RECORD_CHECKSUM, .checksum = 0x12345678}, "\x50\x78\x56\x34\x12"},
    {"Hello", {.type = RECORD_HELLO, .version = 1}, "\x60\x01"},
    {"Ping", {.type = RECORD_PING, .sequence = 2}, "\x61\x02"},
    {"Pong", {.type = RECORD_PONG, .sequence = 2}, "\x62\x02"},
    {"Waiting", {.type = RECORD_WAITING}, "\x63"},
    {"Start",
     {.type = RECORD_START,
      .version = 2,
      .player = 1,
      .window = 9,
      .seed = 0xA1B2C3D4,
      .token = 0x01020304},
     "\x64\x02\x01\x09\xd4\xc3\xb2\xa1\x04\x03\x02\x01"},
    {"End", {.type = RECORD_END, .reason = END_OUT_OF_STEP}, "\x65\x02"},
    {"Leave", {.type = RECORD_LEAVE}, "\x66"},
    {"Rejoin",
     {.type = RECORD_REJOIN, .version = 2, .token = 0x01020304, .count = 300},
     std::string("\x67\x02\x04\x03\x02\x01\x2c\x01\x00\x00", 10)},
    {"Resume", {.type = RECORD_RESUME, .count = 0x10203}, std::string("\x68\x03\x02\x01\x00", 5)},
    {"Away", {.type = RECORD_AWAY, .seconds = 60}, "\x69\x3c"},
    {"Back", {.type = RECORD_BACK}, "\x6a"},
    {"Hold", {.type = RECORD_HOLD, .held = true}, "\x6b\x01"},
    {"Watch",
     {.type = RECORD_WATCH, .version = 2, .seed = 0xA1B2C3D4, .count = 300},
     std::string("\x6c\x02\xd4\xc3\xb2\xa1\x2c\x01\x00\x00", 10)},
};

class Records : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(Records, EncodeToTheirBytesAndDecodeBack)
{
    const RecordCase& testCase = GetParam();
    std::string message;
    encodeRecord(testCase.record, message);
    EXPECT_EQ(message, testCase.bytes);
    EXPECT_TRUE(validMessage(message));

    // Starts cleared because sameRecord also compares fields this record type does not carry; a
    // leftover value there would look like a decoding error.
    Record decoded{};
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    // The result is the number of bytes used, which is how messageRecords steps from one record to
    // the next.
    ASSERT_EQ(decodeRecord(bytes, message.size(), decoded), message.size());
    EXPECT_TRUE(sameRecord(decoded, testCase.record));
    // Each shorter prefix, down to no bytes at all, must give 0 rather than a partly read record.
    // The ten-byte Rejoin is tried at lengths 0 to 9.
    for (std::size_t cut = 0; cut < message.size(); ++cut) {
        EXPECT_EQ(decodeRecord(bytes, cut, decoded), 0u) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Protocol, Records, ::testing::ValuesIn(RECORD_CASES),
                         [](const auto& each) { return std::string(each.param.name); });

struct InvalidCase {
    const char* name;
    std::string message;
};

void PrintTo(const InvalidCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// Where possible a case breaks one rule only. TruncatedAfterAWholeRecord begins with a good
// one-tick record, then a checksum with two of its four bytes, so one bad record refuses the whole
// message. The two Start cases have full length and differ in player 2 and window 0. Oversized
// repeats a valid one-byte record, leaving its length as the only fault.
const InvalidCase INVALID_CASES[] = {
    {"Empty", ""},
    {"UnknownTag", "\x42\x01"},
    {"TruncatedAfterAWholeRecord", std::string("\x00\x50\x01\x02", 4)},
    {"EndReasonOutOfRange", "\x65\x0b"}, // END_REASON_COUNT
    {"HoldNeitherOnNorOff", "\x6b\x02"},
    {"StartForAThirdPlayer", std::string("\x64\x02\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00", 12)},
    {"StartWithoutWindow", std::string("\x64\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12)},
    {"TruncatedRejoin", std::string("\x67\x02\x04\x03\x02\x01\x2c\x01", 8)},
    {"Oversized", std::string(MAX_MESSAGE_BYTES + 1, '\x63')},
    {"HttpRequest", "GET / HTTP/1.1\r\n"},
};

class InvalidMessages : public ::testing::TestWithParam<InvalidCase>
{
};

TEST_P(InvalidMessages, AreRefused)
{
    EXPECT_FALSE(validMessage(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Protocol, InvalidMessages, ::testing::ValuesIn(INVALID_CASES),
                         [](const auto& each) { return std::string(each.param.name); });

TEST(Protocol, AFullMessageOfManyRecordsIsValid)
{
    // The longest length allowed, one byte less than the Oversized case, so the two together fix
    // the limit.
    EXPECT_TRUE(validMessage(std::string(MAX_MESSAGE_BYTES, '\x63')));
    // Three kinds of record back to back: the character w, extended key 72 and one tick. The
    // length 5 keeps the final zero byte.
    EXPECT_TRUE(validMessage(std::string("\x40w\x41\x48\x00", 5)));
}

TEST(Protocol, TheChecksumSeesOnlyTheGamesCellsAndTheCursor)
{
    // Ten columns and one row larger than the 80 by 25 area that counts. A cell's index is row *
    // 90 + column, both from zero, so 79 is the last counted column of the top row.
    Cell cells[90 * 26] = {};
    Screen screen = {cells, 90, 26, 1, 1, 0, -1};
    const std::uint32_t blank = screenChecksum(screen);
    cells[85].glyph = 'x';      // beyond column 80
    cells[90 * 25].glyph = 'x'; // row 26
    EXPECT_EQ(screenChecksum(screen), blank);
    cells[79].foreground = 3;
    EXPECT_NE(screenChecksum(screen), blank);
    // Puts the colour back so that the cursor is the only counted difference from blank; otherwise
    // the last check would pass on the colour alone.
    cells[79].foreground = 0;
    screen.cursorRow = 2;
    EXPECT_NE(screenChecksum(screen), blank);
}

} // namespace
