// The recording's bytes: a header that is no recording this game can play is named for what it
// is, a body cut anywhere reads up to its last whole record, and what the writer writes reads
// back as written.
#include "engine/play_options.h"
#include "record/recording.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

const RecordingHeader HEADER = {TICKS_PER_STEP_FAST, true, COMPUTER_HARD, 0xdeadbeef};

std::string header()
{
    std::string bytes;
    encodeRecordingHeader(HEADER, bytes);
    return bytes;
}

RecordingProblem read(const std::string& bytes, Recording& recording)
{
    return readRecording(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         recording);
}

struct HeaderCase {
    const char* name;
    std::string bytes;
    RecordingProblem problem;
};

void PrintTo(const HeaderCase& test, std::ostream* out)
{
    *out << test.name;
}

// The version byte follows the 8-byte magic word; the fields follow the version.
std::string withByte(std::size_t at, char value)
{
    std::string bytes = header();
    bytes[at] = value;
    return bytes;
}

class BadHeader : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(BadHeader, IsNamedForWhatItIs)
{
    Recording recording;
    EXPECT_EQ(read(GetParam().bytes, recording), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadHeader,
    ::testing::Values(HeaderCase{"Good", header(), RECORDING_GOOD},
                      HeaderCase{"Empty", "", RECORDING_EMPTY},
                      HeaderCase{"MagicCut", "CRAW", RECORDING_TRUNCATED},
                      HeaderCase{"HeaderCut", header().substr(0, 12), RECORDING_TRUNCATED},
                      HeaderCase{"Garbage", "GIF89a and then some more bytes", RECORDING_GARBAGE},
                      HeaderCase{"VersionZero", withByte(8, 0), RECORDING_GARBAGE},
                      HeaderCase{"NoSuchSpeed", withByte(9, 4), RECORDING_GARBAGE},
                      HeaderCase{"NoSuchLevel", withByte(11, 9), RECORDING_GARBAGE},
                      HeaderCase{"Newer", withByte(8, RECORDING_VERSION + 1), RECORDING_NEWER},
                      HeaderCase{"NewerAndCut", header().substr(0, 8) + "\x02", RECORDING_NEWER}),
    caseName<HeaderCase>);

// Quiet ticks run together (a short run is a byte, a long one a few), keys keep their ticks,
// and the end names the call it came at.
TEST(RecordingBody, ReadsBackAsWritten)
{
    RecordingWriter writer{};
    writeRecordingTicks(writer, 3);
    writeRecordingTicks(writer, 4);
    writeRecordingKey(writer, PcKey{true, 72});
    writeRecordingKey(writer, PcKey{false, 'w'});
    writeRecordingTicks(writer, 1000);
    std::string bytes = header() + takeRecordingBytes(writer);
    writeRecordingTicks(writer, 1);
    writeRecordingKey(writer, PcKey{false, static_cast<signed char>(0xe9)});
    writeRecordingEnd(writer, 123456, 50400);
    bytes += takeRecordingBytes(writer);
    EXPECT_EQ(bytes.size(), header().size() + 1 + 4 + 3 + 1 + 2 + 1 + 3 + 3);

    Recording recording;
    ASSERT_EQ(read(bytes, recording), RECORDING_GOOD);
    EXPECT_EQ(recording.header.ticksPerStep, HEADER.ticksPerStep);
    EXPECT_TRUE(recording.header.bufferedTurns);
    EXPECT_EQ(recording.header.computer, COMPUTER_HARD);
    EXPECT_EQ(recording.header.seed, HEADER.seed);
    ASSERT_EQ(recording.keys.size(), 3u);
    EXPECT_EQ(recording.keys[0].tick, 7);
    EXPECT_TRUE(recording.keys[0].key.extended);
    EXPECT_EQ(recording.keys[0].key.value, 72);
    EXPECT_EQ(recording.keys[1].key.value, 'w');
    EXPECT_EQ(recording.keys[2].tick, 1008);
    EXPECT_EQ(recording.keys[2].key.value, static_cast<signed char>(0xe9));
    EXPECT_EQ(recording.ticks, 1008);
    EXPECT_TRUE(recording.complete);
    EXPECT_EQ(recording.closedCall, 123456);
    EXPECT_EQ(recording.closedAtMs, 50400);
}

// Cut anywhere in its body, a recording reads as far as its last whole record, never further.
TEST(RecordingBody, CutAnywhereReadsToItsLastWholeRecord)
{
    RecordingWriter writer{};
    for (int key = 0; key < 20; ++key) {
        writeRecordingTicks(writer, key * 37);
        writeRecordingKey(writer, PcKey{key % 2 == 0, 'a' + key});
    }
    writeRecordingEnd(writer, 99, 1000);
    const std::string whole = header() + takeRecordingBytes(writer);
    Recording full;
    ASSERT_EQ(read(whole, full), RECORDING_GOOD);
    for (std::size_t size = header().size(); size < whole.size(); ++size) {
        Recording cut;
        ASSERT_EQ(read(whole.substr(0, size), cut), RECORDING_GOOD) << size;
        EXPECT_FALSE(cut.complete) << size;
        EXPECT_EQ(cut.closedCall, 0) << size; // nothing of an end mark cut within itself
        EXPECT_LE(cut.ticks, full.ticks);
        ASSERT_LE(cut.keys.size(), full.keys.size());
        for (std::size_t at = 0; at < cut.keys.size(); ++at) {
            EXPECT_EQ(cut.keys[at].tick, full.keys[at].tick) << size;
        }
    }
}

} // namespace
