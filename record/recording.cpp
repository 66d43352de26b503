// The recording's bytes. A record is a byte and what it needs: a run of up to 128 ticks is the
// byte 0x80 + ticks - 1, a longer one its mark and the count in 7-bit groups, a key its mark
// (a character or an extended key's code) and the key's byte, the end its mark, the number of the
// game's device call that found the keyboard gone and the game's clock then. A header's version is
// checked before its fields, so a later game's recording is told apart from garbage.
#include "record/recording.h"

#include "engine/play_options.h"

#include <cstring>

namespace
{

constexpr unsigned char MARK_CHARACTER = 0x01;
constexpr unsigned char MARK_EXTENDED = 0x02;
constexpr unsigned char MARK_LONG_RUN = 0x03;
constexpr unsigned char MARK_END = 0x04;
constexpr unsigned char SHORT_RUN_FIRST = 0x80;
constexpr std::int64_t SHORT_RUN_MOST = 128;
constexpr unsigned GROUP_BITS = 7;
constexpr unsigned GROUP_MASK = 0x7f;
constexpr unsigned GROUP_MORE = 0x80;
// A count longer than this (about three years of ticks) is not one a game wrote.
constexpr int COUNT_GROUPS = 5;
constexpr std::int64_t LONGEST_RUN = (std::int64_t{1} << (GROUP_BITS * COUNT_GROUPS)) - 1;
constexpr unsigned BYTE_BITS = 8;
constexpr unsigned BYTE_MASK = 0xff;
constexpr int SEED_BYTES = 4;

void putCount(std::string& out, std::uint64_t count)
{
    while (count > GROUP_MASK) {
        out += static_cast<char>((count & GROUP_MASK) | GROUP_MORE);
        count >>= GROUP_BITS;
    }
    out += static_cast<char>(count);
}

// A run too long for one count is written as several.
void putRun(std::string& out, std::int64_t ticks)
{
    for (; ticks > LONGEST_RUN; ticks -= LONGEST_RUN) {
        out += static_cast<char>(MARK_LONG_RUN);
        putCount(out, static_cast<std::uint64_t>(LONGEST_RUN));
    }
    if (ticks <= SHORT_RUN_MOST) {
        out += static_cast<char>(SHORT_RUN_FIRST + ticks - 1);
        return;
    }
    out += static_cast<char>(MARK_LONG_RUN);
    putCount(out, static_cast<std::uint64_t>(ticks));
}

bool validSpeed(int ticksPerStep)
{
    return ticksPerStep == TICKS_PER_STEP_SLOW || ticksPerStep == TICKS_PER_STEP ||
           ticksPerStep == TICKS_PER_STEP_FAST;
}

// The magic word and the version, as far as the bytes go.
RecordingProblem checkStart(const unsigned char* bytes, std::size_t size)
{
    if (size == 0) {
        return RECORDING_EMPTY;
    }
    const std::size_t magic = size < RECORDING_MAGIC_BYTES ? size : RECORDING_MAGIC_BYTES;
    if (std::memcmp(bytes, RECORDING_MAGIC, magic) != 0) {
        return RECORDING_GARBAGE;
    }
    if (size == magic) {
        return RECORDING_TRUNCATED;
    }
    const int version = bytes[RECORDING_MAGIC_BYTES];
    if (version == 0) {
        return RECORDING_GARBAGE;
    }
    if (version > RECORDING_VERSION) {
        return RECORDING_NEWER;
    }
    return size < RECORDING_HEADER_BYTES ? RECORDING_TRUNCATED : RECORDING_GOOD;
}

RecordingProblem readHeader(const unsigned char* bytes, std::size_t size, RecordingHeader& header)
{
    const RecordingProblem start = checkStart(bytes, size);
    if (start != RECORDING_GOOD) {
        return start;
    }
    const unsigned char* field = bytes + RECORDING_MAGIC_BYTES + 1;
    header.ticksPerStep = field[0];
    header.bufferedTurns = field[1] == 1;
    header.computer = field[2];
    header.seed = 0;
    for (int at = SEED_BYTES - 1; at >= 0; --at) {
        header.seed = (header.seed << BYTE_BITS) | field[3 + at];
    }
    const bool good = validSpeed(header.ticksPerStep) && field[1] <= 1 &&
                      computerLevel(header.computer) == header.computer;
    return good ? RECORDING_GOOD : RECORDING_GARBAGE;
}

// A count in 7-bit groups; 0 when it is cut or too long.
std::size_t readCount(const unsigned char* bytes, std::size_t size, std::int64_t& ticks)
{
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < size && at < COUNT_GROUPS; ++at) {
        count |= static_cast<std::uint64_t>(bytes[at] & GROUP_MASK) << (GROUP_BITS * at);
        if ((bytes[at] & GROUP_MORE) == 0) {
            ticks = static_cast<std::int64_t>(count);
            return at + 1;
        }
    }
    return 0;
}

// One record of the body at `at`: how many bytes it took, 0 when it is cut or garbage.
std::size_t readBodyRecord(const unsigned char* bytes, std::size_t size, Recording& recording)
{
    const unsigned char mark = bytes[0];
    if (mark >= SHORT_RUN_FIRST) {
        recording.ticks += mark - SHORT_RUN_FIRST + 1;
        return 1;
    }
    if (mark == MARK_END) {
        // An end mark cut within itself leaves the recording cut short, and nothing of it kept.
        std::int64_t closedCall = 0;
        std::int64_t closedAtMs = 0;
        const std::size_t call = readCount(bytes + 1, size - 1, closedCall);
        const std::size_t clock =
            call == 0 ? 0 : readCount(bytes + 1 + call, size - 1 - call, closedAtMs);
        if (clock == 0) {
            return 0;
        }
        recording.complete = true;
        recording.closedCall = closedCall;
        recording.closedAtMs = closedAtMs;
        return 1 + call + clock;
    }
    if ((mark == MARK_CHARACTER || mark == MARK_EXTENDED) && size >= 2) {
        const PcKey key = mark == MARK_EXTENDED ? PcKey{true, bytes[1]}
                                                : PcKey{false, static_cast<signed char>(bytes[1])};
        recording.keys.push_back(TickKey{recording.ticks, key});
        return 2;
    }
    std::int64_t ticks = 0;
    const std::size_t taken = mark == MARK_LONG_RUN ? readCount(bytes + 1, size - 1, ticks) : 0;
    recording.ticks += ticks;
    return taken == 0 || ticks == 0 ? 0 : taken + 1;
}

} // namespace

void encodeRecordingHeader(const RecordingHeader& header, std::string& out)
{
    out.append(RECORDING_MAGIC, RECORDING_MAGIC_BYTES);
    out += static_cast<char>(RECORDING_VERSION);
    out += static_cast<char>(header.ticksPerStep);
    out += static_cast<char>(header.bufferedTurns ? 1 : 0);
    out += static_cast<char>(header.computer);
    for (int at = 0; at < SEED_BYTES; ++at) {
        out +=
            static_cast<char>((header.seed >> (BYTE_BITS * static_cast<unsigned>(at))) & BYTE_MASK);
    }
}

RecordingProblem readRecording(const unsigned char* bytes, std::size_t size, Recording& recording)
{
    recording = Recording{};
    const RecordingProblem problem = readHeader(bytes, size, recording.header);
    if (problem != RECORDING_GOOD) {
        return problem;
    }
    for (std::size_t at = RECORDING_HEADER_BYTES; at < size && !recording.complete;) {
        const std::size_t taken = readBodyRecord(bytes + at, size - at, recording);
        if (taken == 0) {
            break;
        }
        at += taken;
    }
    return RECORDING_GOOD;
}

std::string recordingProblemText(RecordingProblem problem, const std::string& name)
{
    const std::string file = "'" + name + "'";
    switch (problem) {
    case RECORDING_EMPTY:
        return file + " is empty, not a recording";
    case RECORDING_TRUNCATED:
        return file + " is cut short: its header is not whole";
    case RECORDING_GARBAGE:
        return file + " is not a crawlix recording";
    case RECORDING_NEWER:
        return file + " was recorded by a newer crawlix; this one cannot play it";
    case RECORDING_GOOD:
        break;
    }
    return "";
}

void writeRecordingTicks(RecordingWriter& writer, std::int64_t count)
{
    if (count <= 0) {
        return;
    }
    if (writer.runTicks > 0) {
        writer.pending.resize(writer.runAt);
    } else {
        writer.runAt = writer.pending.size();
    }
    writer.runTicks += count;
    writer.ticks += count;
    putRun(writer.pending, writer.runTicks);
}

void writeRecordingKey(RecordingWriter& writer, const PcKey& key)
{
    writer.runTicks = 0;
    writer.pending += static_cast<char>(key.extended ? MARK_EXTENDED : MARK_CHARACTER);
    writer.pending += static_cast<char>(static_cast<unsigned>(key.value) & BYTE_MASK);
}

void writeRecordingEnd(RecordingWriter& writer, std::int64_t closedCall, std::int64_t closedAtMs)
{
    writer.runTicks = 0;
    writer.pending += static_cast<char>(MARK_END);
    putCount(writer.pending, static_cast<std::uint64_t>(closedCall));
    putCount(writer.pending, static_cast<std::uint64_t>(closedAtMs));
}

std::string takeRecordingBytes(RecordingWriter& writer)
{
    std::string bytes;
    bytes.swap(writer.pending);
    writer.runTicks = 0;
    return bytes;
}
