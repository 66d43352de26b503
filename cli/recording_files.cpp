// Reading and writing recording files with the C library's streams.
#include "cli/recording_files.h"

#include "console/console.h"
#include "record/recorder.h"
#include "record/recording.h"
#include "record/replayer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

constexpr std::size_t READ_CHUNK = 4096;

// Null until openRecordingFile opens it; writeToFile uses it without a check.
std::FILE* recordingFile = nullptr;

// A full disk or a file gone mid-game is not worth ending a game for: what was written stays.
void writeToFile(const char* bytes, std::size_t length)
{
    std::fwrite(bytes, 1, length, recordingFile);
    std::fflush(recordingFile);
}

// Prints the one line and hands back the failing status, so a caller can report and return in a
// single statement; openRecordingFile ignores the status and returns false.
int refuse(const std::string& line)
{
    std::fprintf(stderr, "crawlix: %s\n", line.c_str());
    return EXIT_FAILURE;
}

// The file's bytes; false with `problem` set when it cannot be read.
bool readWhole(const std::string& name, std::vector<unsigned char>& bytes, std::string& problem)
{
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        problem = "cannot read the recording '" + name + "': " + std::strerror(errno);
        return false;
    }
    unsigned char chunk[READ_CHUNK];
    std::size_t got = 0;
    // A 10000-byte file arrives as 4096, 4096 and 1808 bytes, then a count of 0 ends the loop.
    while ((got = std::fread(chunk, 1, READ_CHUNK, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // A count of 0 means either end of file or a read error, and ferror tells them apart. errno is
    // saved here because fclose may change it.
    const int error = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    // On this path `bytes` may already hold the chunks read before the error.
    if (error != 0) {
        problem = "cannot read the recording '" + name + "': " + std::strerror(error);
        return false;
    }
    return true;
}

} // namespace

bool openRecordingFile(const std::string& name)
{
    recordingFile = std::fopen(name.c_str(), "wb");
    if (recordingFile == nullptr) {
        refuse("cannot write the recording '" + name + "': " + std::strerror(errno));
        return false;
    }
    // Installed only once the open has succeeded, since writeToFile needs a valid stream.
    setRecordingSink(writeToFile);
    return true;
}

int replayRecordingFile(const std::string& name)
{
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!readWhole(name, bytes, problem)) {
        return refuse(problem);
    }
    Recording recording;
    const RecordingProblem read = readRecording(bytes.data(), bytes.size(), recording);
    if (read != RECORDING_GOOD) {
        return refuse(recordingProblemText(read, name));
    }
    if (!startPlatformConsole()) {
        return EXIT_FAILURE;
    }
    const int status = runReplay(recording);
    // The console closes before the cut notice is printed, so the text lands on the restored
    // terminal. A cut leaves the replay's status unchanged.
    stopConsole();
    if (replayReachedCut()) {
        std::fputs(replayCutText(recording).c_str(), stderr);
    }
    return status;
}
