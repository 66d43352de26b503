// The crawlix executable: reads the command line, opens the platform's console, plays, and
// puts the terminal back; or plays online as the options say. Nothing is drawn before the
// command line is known to be good.
#include "cli/command_line.h"
#include "console/console.h"
#include "engine/game_loop.h"
#include "net/online.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    const int answered = answerCommandLine(argc, argv);
    if (answered != COMMAND_LINE_PLAY) {
        return answered;
    }
    if (onlineOptions.role != ONLINE_OFF) {
        return runOnline(onlineOptions);
    }
    if (!startPlatformConsole()) {
        return EXIT_FAILURE;
    }
    int status = runGame();
    stopConsole();
    if (keyboardLost()) {
        std::fputs(KEYBOARD_LOST_TEXT, stderr);
    }
    return status;
}
