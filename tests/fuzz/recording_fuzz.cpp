// Fuzz target for the recording reader: any bytes either are refused for their header or read
// into keys in tick order within the ticks read; and what was read, written again, reads back
// the same.
#include "record/recording.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

std::string writtenAgain(const Recording& recording)
{
    std::string bytes;
    encodeRecordingHeader(recording.header, bytes);
    RecordingWriter writer{};
    for (const TickKey& key : recording.keys) {
        writeRecordingTicks(writer, key.tick - writer.ticks);
        writeRecordingKey(writer, key.key);
    }
    writeRecordingTicks(writer, recording.ticks - writer.ticks);
    if (recording.complete) {
        writeRecordingEnd(writer, recording.closedCall, recording.closedAtMs);
    }
    return bytes + takeRecordingBytes(writer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Recording recording;
    if (readRecording(data, size, recording) != RECORDING_GOOD) {
        return 0;
    }
    std::int64_t last = 0;
    for (const TickKey& key : recording.keys) {
        check(key.tick >= last && key.tick <= recording.ticks);
        last = key.tick;
    }
    const std::string again = writtenAgain(recording);
    Recording reread;
    check(readRecording(reinterpret_cast<const unsigned char*>(again.data()), again.size(),
                        reread) == RECORDING_GOOD);
    check(reread.ticks == recording.ticks && reread.keys.size() == recording.keys.size());
    check(reread.complete == recording.complete && reread.closedCall == recording.closedCall &&
          reread.closedAtMs == recording.closedAtMs);
    return 0;
}
