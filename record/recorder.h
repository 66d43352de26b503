// Recording a game as it is played. A recording is the stream the game is played from: the
// one-keyboard game is played on a clock of ticks (tickClockDevice), where a key typed belongs
// to the tick open when it is read, and an online game on the session's stream of final ticks,
// taken as it comes in (recordingTransport). Either is written down as it is made, in batches,
// so a crash keeps what was played. The recording device between the game and its device counts
// the game's calls, so the end is played back at the very call it came at. Where the bytes go is
// the caller's: a file, or the page's memory.
#pragma once

#include "console/console_device.h"
#include "net/session.h"
#include "record/recording.h"

#include <cstddef>
#include <cstdint>

// Takes each batch of a recording's bytes, the header first.
using RecordingSink = void (*)(const char* bytes, std::size_t length);

// Where recordings go from now on; null records nothing (the game as designed).
void setRecordingSink(RecordingSink sink);
bool recordingWanted();

// The header from the play options now in force.
RecordingHeader recordingHeader(std::uint32_t seed);

// Writes the header: the stream's ticks and keys are recorded from now on.
void startRecording(const RecordingHeader& header);
// The device the game plays on while recording: `played`, with the game's calls counted.
// `live`, when given, says whether the game still plays the stream being recorded (an online
// session): once it does not, the recording ends.
ConsoleDevice recordingDevice(const ConsoleDevice& played, bool (*live)());
// Writes the end mark (once).
void stopRecording();

// A clock of ticks over `local`, its ticks and keys recorded while a recording is on.
ConsoleDevice tickClockDevice(const ConsoleDevice& local);
// A session's messages over `transport`: once the game starts, its header (the seed from the
// server's start) and the final ticks and keys are recorded.
SessionTransport recordingTransport(const SessionTransport& transport);

// The game on the console that is open, recorded from its seed on; the exit status.
int runRecordedGame();
