// Helpers for whole games played from a script on the headless console, and for the screens
// a player saw while the game waited for keys.
#include "engine/scripted_play.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_state.h"
#include "support/headless_game.h"
#include "support/screen_expect.h"

namespace
{

// The welcome legend in the two-player game counts down this long before play starts.
constexpr std::int64_t TWO_PLAYER_LEGEND_MS = 2000;

} // namespace

void startScriptedGame()
{
    startHeadlessGame();
}

void typeAt(std::string_view bytes, std::int64_t atMs)
{
    scriptInput(bytes, atMs);
}

std::int64_t chooseOnePlayer()
{
    // Two reads at the same instant, so each key is delivered on its own, in the order queued.
    typeAt("1", 0);
    typeAt(" ", 0);
    return 0;
}

std::int64_t chooseTwoPlayers()
{
    typeAt("2", 0);
    typeAt(" ", 0);
    // Both keys arrive at 0, but play starts only at 2000, so later input meant for play should be
    // timed from this value.
    return TWO_PLAYER_LEGEND_MS;
}

// Queue this before the fatal step: that step runs on through the game-over screen and menu,
// reading these three keys in order.
void leaveAfterGameOver(std::int64_t atMs)
{
    typeAt(" ", atMs);
    typeAt("x", atMs);
    typeAt(" ", atMs);
}

std::int64_t scriptedClockMs()
{
    return consoleClockMs();
}

std::string screenShowing(std::string_view text)
{
    for (const std::string& screen : screensAtKeyWaits()) {
        if (screen.find(text) != std::string::npos) {
            return screen;
        }
    }
    return "";
}

std::vector<int> screenColours()
{
    std::vector<int> colours;
    // Console coordinates start at 1, so both bounds are inclusive; each cell adds two entries,
    // 4000 in all on an 80x25 screen.
    for (int row = 1; row <= screenRows(); ++row) {
        for (int column = 1; column <= screenColumns(); ++column) {
            colours.push_back(cellForeground(column, row));
            colours.push_back(cellBackground(column, row));
        }
    }
    return colours;
}

int screenColumnOf(int boardColumn)
{
    return boardColumn + BOARD_SCREEN_OFFSET;
}

int screenRowOf(int boardRow)
{
    return boardRow + BOARD_SCREEN_OFFSET;
}

std::string boardRowText(const std::vector<GlyphAt>& shown)
{
    std::string row(MIN_COLUMNS, ' ');
    for (const GlyphAt& cell : shown) {
        // Screen columns count from 1 and string indexes from 0; the mapped column must lie within
        // 1..MIN_COLUMNS, as the index is unchecked.
        row[static_cast<std::size_t>(screenColumnOf(cell.column) - 1)] =
            static_cast<char>(cell.glyph);
    }
    // Trailing blanks are cut; on a blank row npos + 1 wraps to 0, giving an empty string.
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

std::string onePlayerGameOver(const std::string& result)
{
    return screenWith({"Game Over", "=========", "", result, "", "Press any key to continue..."});
}

std::string twoPlayerGameOver(const std::string& death, const std::string& winner,
                              const std::string& loser)
{
    // The winner's line goes first, whichever player number won.
    return screenWith({"Game Over", "=========", "", death, "", winner, loser, "",
                       "Press any key to continue..."});
}
