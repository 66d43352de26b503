// The page's recordings: a game on the page's keyboard, when the player ticked Record, and every
// online game are recorded into the page's memory (page.js keeps the bytes, to save as a file),
// and a file the player gives the page is played back as `--replay` plays one. The format and
// the devices are the game's own (record/). An unticked keyboard game never comes here: it reads
// the keyboard as designed, with no clock of ticks between.
#include "console/console.h"
#include "devices/web/web_console.h"
#include "engine/game_loop.h"
#include "record/recorder.h"
#include "record/recording.h"
#include "record/replayer.h"

#include <cstdlib>
#include <emscripten.h>
#include <string>
#include <vector>

// clang-format off
EM_JS(void, hostRecorded, (const char* bytes, int length), {
    Module.crawlixHost.recorded(HEAPU8.slice(bytes, bytes + length));
});

// The bytes of the file to play, or -1 when this game is played, not replayed.
EM_JS(int, hostReplayLength, (), {
    const file = Module.crawlixHost.replayFile();
    return file === null ? -1 : file.bytes.length;
});

EM_JS(void, hostReplayBytes, (unsigned char* buffer), {
    HEAPU8.set(Module.crawlixHost.replayFile().bytes, buffer);
});

// The file's name as the player gave it, cut to `capacity` bytes: the count of bytes.
EM_JS(int, hostReplayName, (char* buffer, int capacity), {
    const bytes = new TextEncoder().encode(Module.crawlixHost.replayFile().name).slice(0, capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, hostSay, (const char* line, int length), {
    Module.crawlixHost.say(new TextDecoder().decode(HEAPU8.slice(line, line + length)));
});

EM_JS(void, hostKeyWait, (), {
    Module.crawlixHost.keyWait();
});

EM_JS(int, hostRecords, (), {
    return Module.crawlixHost.records() ? 1 : 0;
});
// clang-format on

namespace
{

constexpr int NAME_CAPACITY = 255;

void pageSink(const char* bytes, std::size_t length)
{
    hostRecorded(bytes, static_cast<int>(length));
}

// The device under the count of the game's waits for a key.
ConsoleDevice counted;

// The page's tests follow the game by its waits for a key; the clock of ticks under a recorded
// game never waits for ever, so the game's own waits are counted here.
int countedReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER && capacity > 0) {
        hostKeyWait();
    }
    return counted.readKeys(keys, capacity, timeoutMs);
}

void say(const std::string& line)
{
    hostSay(line.data(), static_cast<int>(line.size()));
}

} // namespace

bool pageReplays()
{
    return hostReplayLength() >= 0;
}

int playPageRecording()
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(hostReplayLength()));
    hostReplayBytes(bytes.data());
    std::string fileName(NAME_CAPACITY, '\0');
    fileName.resize(static_cast<std::size_t>(hostReplayName(fileName.data(), NAME_CAPACITY)));
    Recording recording;
    const RecordingProblem problem = readRecording(bytes.data(), bytes.size(), recording);
    if (problem != RECORDING_GOOD) {
        say("crawlix: " + recordingProblemText(problem, fileName) + "\n");
        return EXIT_FAILURE;
    }
    startWebConsole();
    const int status = runReplay(recording);
    stopConsole();
    if (replayReachedCut()) {
        say(replayCutText(recording));
    }
    return status;
}

bool pageRecords()
{
    return hostRecords() != 0;
}

void recordOnlineOnPage()
{
    setRecordingSink(pageSink);
}

int playRecordedPageGame()
{
    setRecordingSink(pageSink);
    const std::uint32_t seed = calendarSeconds();
    reportSeed(seed);
    startRecording(recordingHeader(seed));
    counted = recordingDevice(tickClockDevice(consoleDevice()), nullptr);
    ConsoleDevice device = counted;
    device.readKeys = countedReadKeys;
    replaceConsoleDevice(device);
    const int status = runGameSeeded(seed);
    stopRecording();
    return status;
}
