// The browser build's entry: the same game on the page's terminal. The page starts it once
// per game, with the play options its controls hold, and offers to start it again when it ends.
// A page served by the game's own server joins its online game first.
#include "console/console.h"
#include "devices/web/web_console.h"
#include "engine/game_loop.h"
#include "engine/play_options.h"

#include <emscripten.h>

// The page's controls, read as the program starts (see page.js).
// clang-format off
EM_JS(int, hostTicksPerStep, (), {
    return Module.crawlixHost.options().ticksPerStep;
});

EM_JS(int, hostBufferedTurns, (), {
    return Module.crawlixHost.options().bufferedTurns ? 1 : 0;
});

EM_JS(int, hostComputer, (), {
    return Module.crawlixHost.options().computer;
});
// clang-format on

int main()
{
    playOptions.ticksPerStep = hostTicksPerStep();
    playOptions.bufferedTurns = hostBufferedTurns() != 0;
    playOptions.computer = computerLevel(hostComputer());
    if (pageReplays()) {
        const int replayed = playPageRecording();
        reportGameEnded(replayed);
        return replayed;
    }
    startWebConsole();
    int status = 0;
    if (pageJoinsOnline()) {
        recordOnlineOnPage();
        status = playPageSession();
    } else if (pageRecords()) {
        status = playRecordedPageGame();
    } else {
        std::uint32_t seed = calendarSeconds();
        reportSeed(seed);
        status = runGameSeeded(seed);
    }
    stopConsole();
    reportGameEnded(status);
    return status;
}
