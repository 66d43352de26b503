// The line that closes every screen: the pause banner over the playfield, a countdown of
// seconds that rewrites itself in place, and the press-any-key prompt. Whatever it shows, it
// restarts the count towards the next step, so play never lurches on as a screen closes.
#include "screens/prompt_line.h"

#include "console/console.h"
#include "engine/game_state.h"

namespace
{

// The banner sits in the middle of the playfield, its prompt two rows below.
constexpr int PAUSE_BANNER_COLUMN = 33;
constexpr int PAUSE_BANNER_ROW = 11;
constexpr int PAUSE_PROMPT_COLUMN = 26;
constexpr int PAUSE_PROMPT_ROW = 13;

constexpr int MS_PER_SECOND = 1000;

void showPauseBanner()
{
    setColor(COLOR_GREEN, COLOR_BLACK);
    moveCursor(PAUSE_BANNER_COLUMN, PAUSE_BANNER_ROW);
    putText("Crawlix paused");
    moveCursor(PAUSE_PROMPT_COLUMN, PAUSE_PROMPT_ROW);
}

void countDown(int seconds)
{
    const int column = cursorColumn();
    const int row = cursorRow();
    for (int left = seconds; left >= 1; --left) {
        putText("Wait ");
        putNumber(left);
        // The trailing blanks wipe whatever a longer text left on this line.
        putText(" second(s)...                    ");
        moveCursor(column, row);
        pauseMs(MS_PER_SECOND);
    }
}

} // namespace

unsigned char promptLine(bool paused, int waitSeconds, bool askKey)
{
    if (paused) {
        showPauseBanner();
    } else {
        setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    }
    if (waitSeconds > 0) {
        countDown(waitSeconds);
    }
    int key = 0;
    if (askKey) {
        putText("Press any key to continue...");
        key = readKey();
    }
    gameState.tickCount = 0;
    return static_cast<unsigned char>(key);
}
