// The browser build's entry: the same game on the page's terminal. The page starts it once
// per game and offers to start it again when it ends.
#include "console/console.h"
#include "engine/game_loop.h"
#include "devices/web/web_console.h"

int main()
{
    startWebConsole();
    std::uint32_t seed = calendarSeconds();
    reportSeed(seed);
    int status = runGameSeeded(seed);
    stopConsole();
    reportGameEnded(status);
    return status;
}
