// A game played on the headless console with a recording made of it, and that recording played
// back with nobody at the keyboard: each run's frames as the game showed them, with the game's
// clock at each, so two runs can be compared screen for screen and tick for tick.
#pragma once

#include "console/console.h"
#include "engine/game_loop.h"
#include "engine/play_options.h"
#include "record/recorder.h"
#include "record/recording.h"
#include "record/replayer.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace recorded_play
{

// A frame as the game showed it: the game's clock, and every cell's glyph and colours.
struct Frame {
    std::int64_t atMs;
    std::string cells;
    bool operator==(const Frame&) const = default;
};

inline void PrintTo(const Frame& frame, std::ostream* out)
{
    *out << "frame at " << frame.atMs << " ms";
}

inline std::vector<Frame> frames;
inline ConsoleDevice framed;
inline std::string recordedBytes;
inline ConsoleDevice idleLocal;

inline std::string cellsOf(const Screen& screen)
{
    std::string cells;
    for (int at = 0; at < screen.columns * screen.rows; ++at) {
        cells += static_cast<char>(screen.cells[at].glyph);
        cells += static_cast<char>(screen.cells[at].foreground);
        cells += static_cast<char>(screen.cells[at].background);
    }
    return cells;
}

inline void keepFrame(const Screen& screen)
{
    frames.push_back(Frame{framed.nowMs(), cellsOf(screen)});
    framed.present(screen);
}

// Every frame the console's device is shown from now on is kept, with that device's clock.
inline void keepFrames()
{
    frames.clear();
    framed = consoleDevice();
    ConsoleDevice keeping = framed;
    keeping.present = keepFrame;
    replaceConsoleDevice(keeping);
}

inline void keepBytes(const char* bytes, std::size_t length)
{
    recordedBytes.append(bytes, length);
}

// Plays the game on the console that is open, with the play options set, recorded into
// recordedBytes; its frames.
inline std::vector<Frame> playRecorded(std::uint32_t seed)
{
    recordedBytes.clear();
    setRecordingSink(keepBytes);
    startRecording(recordingHeader(seed));
    replaceConsoleDevice(recordingDevice(tickClockDevice(consoleDevice()), nullptr));
    keepFrames();
    runGameSeeded(seed);
    stopRecording();
    setRecordingSink(nullptr);
    return frames;
}

// Nobody types while a recording plays back; the time passes.
inline int idleKeys(PcKey*, int, int timeoutMs)
{
    if (timeoutMs > 0) {
        idleLocal.sleep(timeoutMs);
    }
    return 0;
}

// Plays `bytes` back on a fresh headless console, as runReplay does; its frames.
inline std::vector<Frame> playBack(const std::string& bytes)
{
    Recording recording;
    EXPECT_EQ(readRecording(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                            recording),
              RECORDING_GOOD);
    startHeadlessGame();
    idleLocal = consoleDevice();
    ConsoleDevice local = idleLocal;
    local.readKeys = idleKeys;
    const RecordingHeader& header = recording.header;
    playOptions =
        PlayOptions{header.ticksPerStep, header.bufferedTurns, computerLevel(header.computer)};
    replaceConsoleDevice(replayDevice(local, recording));
    keepFrames();
    runGameSeeded(header.seed);
    return frames;
}

} // namespace recorded_play
