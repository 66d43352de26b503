// The recording's format, pure: a short header (a magic word, the version, the play options that
// change the game, the seed), then the game's ticks and keys as the game was handed them, and an
// end mark. Written as the game goes, read whole; no file is touched here.
#pragma once

#include "console/console_device.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char RECORDING_MAGIC[] = "CRAWLREC";
constexpr std::size_t RECORDING_MAGIC_BYTES = sizeof RECORDING_MAGIC - 1;
constexpr int RECORDING_VERSION = 1;
// Magic, version, ticks per step, buffered turns, the computer's level, the seed's four bytes.
constexpr std::size_t RECORDING_HEADER_BYTES = RECORDING_MAGIC_BYTES + 4 + 4;

struct RecordingHeader {
    int ticksPerStep;   // the speed
    bool bufferedTurns; // a second turn in one step waits for the next step
    int computer;       // the computer's level (ComputerLevel), 0 when a person is player 2
    std::uint32_t seed;
};

// A key with the tick the game was handed it in.
struct TickKey {
    std::int64_t tick;
    PcKey key;
};

// What a reader makes of a file's bytes.
enum RecordingProblem {
    RECORDING_GOOD,
    RECORDING_EMPTY,     // no bytes at all
    RECORDING_TRUNCATED, // the header is cut
    RECORDING_GARBAGE,   // not a recording: the magic word or a header field is wrong
    RECORDING_NEWER      // a recording of a later version of the game
};

struct Recording {
    RecordingHeader header;
    std::vector<TickKey> keys; // in the order the game took them
    std::int64_t ticks;        // ticks the recording covers
    bool complete;             // it ends with its end mark; otherwise it was cut short
    std::int64_t closedCall;   // with the end mark: the device call that found the keyboard gone
    std::int64_t closedAtMs;   // and the game's clock after it
};

void encodeRecordingHeader(const RecordingHeader& header, std::string& out);
// The header, then as much of the body as is whole: a body that stops early or turns to garbage
// is a recording cut short at its last whole record.
RecordingProblem readRecording(const unsigned char* bytes, std::size_t size, Recording& recording);
// One line naming the problem, for a file named `name`.
std::string recordingProblemText(RecordingProblem problem, const std::string& name);

// The body as it is written: ticks run together until a key or the end comes, so a quiet
// stretch of play costs a byte or two.
struct RecordingWriter {
    std::string pending;   // bytes not yet taken by takeRecordingBytes
    std::int64_t ticks;    // ticks written so far
    std::int64_t runTicks; // the ticks of the run at the end of `pending`, 0 when none
    std::size_t runAt;     // where that run starts in `pending`
};

// `count` more ticks are over.
void writeRecordingTicks(RecordingWriter& writer, std::int64_t count);
// A key of the tick now open.
void writeRecordingKey(RecordingWriter& writer, const PcKey& key);
// The recording ends: the game's device call numbered `closedCall` (from 0, reads and sleeps)
// found the keyboard gone, with the game's clock at `closedAtMs` after it.
void writeRecordingEnd(RecordingWriter& writer, std::int64_t closedCall, std::int64_t closedAtMs);
// The bytes written since the last call; a run of ticks at the end is then closed.
std::string takeRecordingBytes(RecordingWriter& writer);
