// The title screens as a player reads them, with tabs already turned into the blanks they
// leave (tab stops every 8 columns: key descriptions start in column 9, point values in
// column 17), for the screen tests to build their expected screens from.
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

inline void addLegend(ExpectedScreen& screen, bool twoPlayers)
{
    addRows(screen, {"Keys", "----"}, COLOR_WHITE);
    addRow(screen, "Arrows  :Steer snake ", COLOR_LIGHT_GREY);
    if (twoPlayers) {
        addToRow(screen, "1", COLOR_LIGHT_RED);
        addRow(screen, "W,A,S,D :Steer snake ", COLOR_LIGHT_GREY);
        addToRow(screen, "2", COLOR_LIGHT_MAGENTA);
    }
    addRows(screen,
            {"   P    :Pause", "   E    :End game", "   R    :Redraw screen",
             "   I    :About information", "   H    :Show this help", "   X    :Exit", ""},
            COLOR_LIGHT_GREY);
    addRows(screen, {"Scores", "------"}, COLOR_WHITE);
    addRow(screen, "25 moves        :+1 point", COLOR_LIGHT_GREY);
    addRow(screen, "Taking \"", COLOR_LIGHT_GREY);
    addToRow(screen, "\x0F", COLOR_LIGHT_GREEN);
    addToRow(screen, "\"      :+10 points", COLOR_LIGHT_GREY);
    if (twoPlayers) {
        addRow(screen, "Dying           :-5 points", COLOR_LIGHT_GREY);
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
    addRows(screen, {"", "Wait 1 second(s)..."}, COLOR_LIGHT_GREY);
}

inline void addAbout(ExpectedScreen& screen, bool farewell)
{
    if (farewell) {
        addRows(screen, {"Thanks for playing Crawlix", "=========================="}, COLOR_YELLOW);
    } else {
        addRows(screen, {"About Crawlix", "============="}, COLOR_YELLOW);
    }
    addRows(screen,
            {"", "Vorticade", "        Powered by Quorvex 2.4.3.2",
             "                Written in C++ for terminals everywhere", ""},
            COLOR_LIGHT_GREY);
    addPrompt(screen);
}
