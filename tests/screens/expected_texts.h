// The title screens as the game writes them, tabs and all (a tab skips to the next stop every
// 8 columns without touching the cells between), for the screen tests to build their
// expected screens from.
#pragma once

#include "console/console.h"
#include "support/screen_expect.h"

#include <string>

inline void addWelcomeHeading(ExpectedScreen& screen)
{
    addRows(screen, {"Welcome to Crawlix", "=================="}, COLOR_YELLOW);
    addRow(screen, "", COLOR_LIGHT_GREY);
}

// One line of the players question with the key echoed after it in the terminal's own
// colours; an extended key's 0 echoes as a blank.
inline void addQuestion(ExpectedScreen& screen, bool firstAttempt, char echoed)
{
    addRow(screen, firstAttempt ? "1 or 2 players, or exit? (1/2/X) " : "Invalid input! (1/2/X) ",
           COLOR_LIGHT_GREY);
    addToRow(screen, std::string(1, echoed == '\0' ? ' ' : echoed), COLOR_DEFAULT);
}

// With `computer`, the computer steers snake 2 and its line says so instead of naming keys.
inline void addLegend(ExpectedScreen& screen, bool twoPlayers, bool computer = false)
{
    addRows(screen, {"Keys", "----"}, COLOR_WHITE);
    addRow(screen, "Arrows\t:Steer snake ", COLOR_LIGHT_GREY);
    if (twoPlayers) {
        addToRow(screen, "1", COLOR_LIGHT_RED);
        addRow(screen, computer ? "CPU\t:Steers snake " : "W,A,S,D\t:Steer snake ",
               COLOR_LIGHT_GREY);
        addToRow(screen, "2", COLOR_LIGHT_MAGENTA);
    }
    addRows(screen,
            {"   P\t:Pause", "   E\t:End game", "   R\t:Redraw screen", "   I\t:About information",
             "   H\t:Show this help", "   X\t:Exit", ""},
            COLOR_LIGHT_GREY);
    addRows(screen, {"Scores", "------"}, COLOR_WHITE);
    addRow(screen, "25 moves\t:+1 point", COLOR_LIGHT_GREY);
    addRow(screen, "Taking \"", COLOR_LIGHT_GREY);
    addToRow(screen, "\x0F", COLOR_LIGHT_GREEN);
    addToRow(screen, "\"\t:+10 points", COLOR_LIGHT_GREY);
    if (twoPlayers) {
        addRow(screen, "Dying\t\t:-5 points", COLOR_LIGHT_GREY);
    }
    addRow(screen, "", COLOR_LIGHT_GREY);
}

inline void addPrompt(ExpectedScreen& screen)
{
    addRow(screen, "Press any key to continue...", COLOR_LIGHT_GREY);
}

// The two-second countdown two rows under a prompt, as it is left: at 1.
inline void addCountdownUnderPrompt(ExpectedScreen& screen)
{
    // The countdown line ends in blanks that wipe a longer line written before it.
    addRows(screen, {"", "Wait 1 second(s)...                    "}, COLOR_LIGHT_GREY);
}

inline void addAbout(ExpectedScreen& screen, bool farewell)
{
    if (farewell) {
        addRows(screen, {"Thanks for playing Crawlix", "=========================="}, COLOR_YELLOW);
    } else {
        addRows(screen, {"About Crawlix", "============="}, COLOR_YELLOW);
    }
    addRows(screen,
            {"", "Vorticade", "\tPowered by Quorvex 2.4.3.2",
             "\t\tWritten in C++ for terminals everywhere", ""},
            COLOR_LIGHT_GREY);
    addPrompt(screen);
}
