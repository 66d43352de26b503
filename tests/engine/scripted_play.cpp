// The scripted keyboard behaves as the console's own headless device does (one chunk per
// read, a chunk due when the clock reaches it, sleeping moves the clock) and adds one thing:
// a snapshot of the screen at every blocking read, which is when the player looks at it.
#include "engine/scripted_play.h"

#include "console/console.h"
#include "console/console_device.h"
#include "engine/game_state.h"
#include "support/headless_game.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace
{

// The welcome legend in the two-player game counts down this long before play starts.
constexpr std::int64_t TWO_PLAYER_LEGEND_MS = 2000;

struct Chunk {
    std::int64_t atMs; // virtual time it arrives
    std::string bytes; // what one read returns
};

struct ScriptedPlay {
    std::deque<Chunk> keys;           // still to arrive, in time order
    std::int64_t nowMs;               // the virtual clock
    std::vector<std::string> screens; // the screen at every blocking read
};

ScriptedPlay play;

int scriptedRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER) {
        play.screens.push_back(screenText());
    }
    if (play.keys.empty()) {
        return READ_CLOSED;
    }
    Chunk& next = play.keys.front();
    if (next.atMs > play.nowMs) {
        if (timeoutMs != READ_WAIT_FOREVER && next.atMs > play.nowMs + timeoutMs) {
            play.nowMs += timeoutMs;
            return 0;
        }
        play.nowMs = next.atMs;
    }
    const auto count = std::min(static_cast<std::size_t>(capacity), next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), count);
    next.bytes.erase(0, count);
    if (next.bytes.empty()) {
        play.keys.pop_front();
    }
    return static_cast<int>(count);
}

void scriptedWrite(const char*, std::size_t) {}

void scriptedSleep(int milliseconds)
{
    play.nowMs += milliseconds;
}

std::int64_t scriptedNow()
{
    return play.nowMs;
}

bool scriptedTakeRepaint(int*, int*)
{
    return false; // the scripted window never changes size
}

void scriptedClose() {}

constexpr ConsoleDevice SCRIPTED_DEVICE = {scriptedWrite, scriptedRead,        scriptedSleep,
                                           scriptedNow,   scriptedTakeRepaint, scriptedClose};

} // namespace

void startScriptedGame()
{
    startHeadlessGame();
    play = ScriptedPlay{};
    openConsole(SCRIPTED_DEVICE, MIN_COLUMNS, MIN_ROWS);
}

void typeAt(std::string_view bytes, std::int64_t atMs)
{
    play.keys.push_back(Chunk{atMs, std::string(bytes)});
}

std::int64_t chooseOnePlayer()
{
    typeAt("1", 0);
    typeAt(" ", 0);
    return 0;
}

std::int64_t chooseTwoPlayers()
{
    typeAt("2", 0);
    typeAt(" ", 0);
    return TWO_PLAYER_LEGEND_MS;
}

void leaveAfterGameOver(std::int64_t atMs)
{
    typeAt(" ", atMs);
    typeAt("x", atMs);
    typeAt(" ", atMs);
}

std::int64_t scriptedClockMs()
{
    return play.nowMs;
}

const std::vector<std::string>& screensAtKeyWaits()
{
    return play.screens;
}

std::string screenShowing(std::string_view text)
{
    for (const std::string& screen : play.screens) {
        if (screen.find(text) != std::string::npos) {
            return screen;
        }
    }
    return "";
}

std::vector<int> screenColours()
{
    std::vector<int> colours;
    for (int row = 1; row <= screenRows(); ++row) {
        for (int column = 1; column <= screenColumns(); ++column) {
            colours.push_back(cellForeground(column, row));
            colours.push_back(cellBackground(column, row));
        }
    }
    return colours;
}

std::string expectedScreen(const std::vector<std::string>& rows)
{
    std::string text;
    for (int row = 0; row < MIN_ROWS; ++row) {
        if (row > 0) {
            text += '\n';
        }
        if (row < static_cast<int>(rows.size())) {
            text += rows[static_cast<std::size_t>(row)];
        }
    }
    return text;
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
        row[static_cast<std::size_t>(screenColumnOf(cell.column) - 1)] =
            static_cast<char>(cell.glyph);
    }
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

std::string onePlayerGameOver(const std::string& result)
{
    return expectedScreen(
        {"Game Over", "=========", "", result, "", "Press any key to continue..."});
}

std::string twoPlayerGameOver(const std::string& death, const std::string& winner,
                              const std::string& loser)
{
    return expectedScreen({"Game Over", "=========", "", death, "", winner, loser, "",
                           "Press any key to continue..."});
}
