// The crawlix executable: opens the platform's console, plays, and puts the terminal back.
// Any command line is ignored.
#include "console/console.h"
#include "engine/game_loop.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    if (!startPlatformConsole()) {
        return EXIT_FAILURE;
    }
    int status = runGame();
    stopConsole();
    if (keyboardLost()) {
        std::fputs("crawlix: the keyboard can no longer be read (end of input or hang-up)\n",
                   stderr);
    }
    return status;
}
