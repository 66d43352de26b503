// The crawlix executable: reads the command line, opens the platform's console, plays (and
// records), and puts the terminal back; or plays online, or plays a recording back, as the
// options say. Nothing is drawn before the command line and the files are known to be good.
#include "cli/command_line.h"
#include "cli/recording_files.h"
#include "console/console.h"
#include "engine/game_loop.h"
#include "net/online.h"
#include "record/recorder.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    const int answered = answerCommandLine(argc, argv);
    if (answered != COMMAND_LINE_PLAY) {
        return answered;
    }
    if (!recordingFiles.replay.empty()) {
        return replayRecordingFile(recordingFiles.replay);
    }
    if (!recordingFiles.record.empty() && !openRecordingFile(recordingFiles.record)) {
        return EXIT_FAILURE;
    }
    if (onlineOptions.role != ONLINE_OFF) {
        return runOnline(onlineOptions);
    }
    if (!startPlatformConsole()) {
        return EXIT_FAILURE;
    }
    int status = recordingWanted() ? runRecordedGame() : runGame();
    stopConsole();
    if (keyboardLost()) {
        std::fputs(KEYBOARD_LOST_TEXT, stderr);
    }
    return status;
}
