// What the console believes is on the screen against what a terminal shows after taking every
// byte the console wrote: random drawing straight on the console, on several window sizes and
// through resizes; and a long scripted game (thirty rejected menu answers that wrap and
// scroll the menu, hundreds of steps with turns, points, food, pauses, help, About, redraws,
// a death, a two-player game) is cut off after each of its key presses in turn, and at every
// such point each cell and the cursor of the model must match the emulated terminal.
#include "support/headless_game.h"
#include "support/vterm_screen.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <random>
#include <regex>
#include <vector>

namespace
{

// A seed whose food lands twice on the scripted path.
constexpr std::uint32_t SEED = 2;

constexpr std::int64_t STEP_MS = TICK_MS * TICKS_PER_STEP;
// Keys meant for a step are typed two ticks before it falls due.
constexpr std::int64_t BEFORE_STEP_MS = 2 * TICK_MS;
// A screen opened from play closes after this; the next step falls due four ticks later.
constexpr std::int64_t SCREEN_OPEN_MS = 300;
constexpr std::int64_t STEP_AFTER_SCREEN_MS = (TICKS_PER_STEP - 1) * TICK_MS;
// Answers to a waiting screen come this far apart.
constexpr std::int64_t ANSWER_GAP_MS = 10;
// Seconds counted down before play (two players) and before the game-over prompt.
constexpr std::int64_t COUNTDOWN_MS = 2000;

constexpr const char* UP = "\x1b[A";
constexpr const char* DOWN = "\x1b[B";
constexpr const char* RIGHT = "\x1b[C";
constexpr const char* LEFT = "\x1b[D";

struct Chunk {
    std::int64_t atMs;
    std::string keys;
};

// Builds the key script on the game's own clock, so every turn lands before the step it is
// meant for.
struct LongScript {
    std::vector<Chunk> chunks;
    std::int64_t clockMs = 0;    // when the last answer to a waiting screen was typed
    std::int64_t nextStepMs = 0; // when the next step falls due in play
};

void answer(LongScript* script, std::string_view keys)
{
    script->clockMs += ANSWER_GAP_MS;
    script->chunks.push_back({script->clockMs, std::string(keys)});
}

void playStarts(LongScript* script, bool twoPlayers)
{
    script->nextStepMs = script->clockMs + (twoPlayers ? COUNTDOWN_MS : 0) + STEP_MS;
}

void beforeStep(LongScript* script, std::string_view keys)
{
    script->chunks.push_back({script->nextStepMs - BEFORE_STEP_MS, std::string(keys)});
}

void steps(LongScript* script, int count)
{
    script->nextStepMs += count * STEP_MS;
}

// A key that opens a screen (pause, help, About), answered after a while.
void visitScreen(LongScript* script, std::string_view key)
{
    beforeStep(script, key);
    std::int64_t closedMs = script->nextStepMs - BEFORE_STEP_MS + SCREEN_OPEN_MS;
    script->chunks.push_back({closedMs, " "});
    script->nextStepMs = closedMs + STEP_AFTER_SCREEN_MS;
}

// The last step was fatal: the game-over screen counts down, then waits.
void afterDeath(LongScript* script)
{
    script->clockMs = script->nextStepMs - STEP_MS + COUNTDOWN_MS;
}

LongScript longGame()
{
    LongScript script;
    for (const char* rejected : {"q",        "3", "X", "0", UP,  "\t", "\r", "\x7f", "\x07", "\n",
                                 "\xc3\xb6", "z", "y", "w", "5", "4",  "$",  "%",    "&",    "/",
                                 "(",        ")", "=", "?", "!", "a",  "b",  "c",    "d",    "e"}) {
        answer(&script, rejected);
    }
    answer(&script, "1");
    answer(&script, " ");
    playStarts(&script, /*twoPlayers=*/false);
    // Right to the last board column, then row by row to the bottom, turning at each end.
    steps(&script, 34);
    for (int row = 11; row <= 20; ++row) {
        beforeStep(&script, DOWN);
        steps(&script, 1);
        beforeStep(&script, row % 2 == 1 ? LEFT : RIGHT);
        steps(&script, 37);
        switch (row) {
        case 12:
            visitScreen(&script, "p");
            break;
        case 14:
            visitScreen(&script, "h");
            break;
        case 16:
            visitScreen(&script, "i");
            break;
        case 17:
            beforeStep(&script, "r");
            break;
        case 19:
            visitScreen(&script, "P");
            break;
        case 20:
            beforeStep(&script, "R");
            break;
        default:
            break;
        }
        steps(&script, 37);
    }
    beforeStep(&script, DOWN); // off the bottom
    steps(&script, 1);
    afterDeath(&script);
    answer(&script, " ");
    answer(&script, "2");
    answer(&script, " ");
    playStarts(&script, /*twoPlayers=*/true);
    steps(&script, 2);
    beforeStep(&script, UP); // player 1 runs out at the top on step 13
    steps(&script, 7);
    beforeStep(&script, "s"); // player 2 turns down
    steps(&script, 4);
    afterDeath(&script);
    answer(&script, " ");
    answer(&script, "x");
    answer(&script, " ");
    return script;
}

// Plays the first `count` chunks of the script; the keyboard is gone after them.
void playPrefix(const LongScript& script, std::size_t count)
{
    startHeadlessGame();
    for (std::size_t index = 0; index < count; ++index) {
        scriptInput(script.chunks[index].keys, script.chunks[index].atMs);
    }
    runGameSeeded(SEED);
    pauseMs(0); // what the game drew last goes out, as it does on the way out of the program
}

std::string differencesShown()
{
    VirtualTerminal terminal;
    openVirtualTerminal(&terminal, screenColumns(), screenRows());
    feedVirtualTerminal(&terminal, capturedOutput());
    std::string differences =
        snapshotDifferences(snapshotModel(), snapshotTerminal(terminal), /*withCursor=*/true);
    closeVirtualTerminal(&terminal);
    return differences;
}

TEST(DifferentialModel, TheTerminalShowsTheModelAfterEveryKeyOfALongGame)
{
    LongScript script = longGame();
    for (std::size_t count = 1; count <= script.chunks.size(); ++count) {
        playPrefix(script, count);
        std::string differences = differencesShown();
        ASSERT_EQ(differences, "") << "after key " << count << " of " << script.chunks.size()
                                   << " at " << script.chunks[count - 1].atMs << " ms:\n"
                                   << screenText();
    }
}

TEST(DifferentialModel, TheLongGameGoesAsScripted)
{
    LongScript script = longGame();
    playPrefix(script, script.chunks.size());
    EXPECT_FALSE(keyboardLost()) << "the game ended by the Exit answer, not by running out";
    const std::string& output = capturedOutput();
    std::smatch died;
    ASSERT_TRUE(std::regex_search(output, died, std::regex("You died with ([0-9]+) points")));
    EXPECT_GE(std::stoi(died[1]), (34 + 10 * 75 + 1) / MOVES_PER_POINT + FOOD_POINTS)
        << "every move of the path made and at least one food taken";
    EXPECT_NE(output.find("Player 1 died."), std::string::npos);
    EXPECT_NE(output.find("Player 2 won with 0 point(s)."), std::string::npos);
    EXPECT_NE(output.find("Player 1 got -5 point(s)."), std::string::npos);
    EXPECT_EQ(rowText(1), "Thanks for playing Crawlix");
}

//-----------------------------------------------------------------------------
// Random drawing on the console itself
//-----------------------------------------------------------------------------

constexpr int RANDOM_OPERATIONS = 25000;
constexpr int LONGEST_TEXT = 120;
constexpr int PALETTE = 16;

// Keys whose echo does something other than print: beep, step left, step down, column 1;
// Backspace arrives as 0x7F and an arrow as two keys.
constexpr const char* ECHOED_KEYS[] = {"a",  "Z",  "7",  "\x07",     "\x08",   "\x7f",
                                       "\n", "\r", "\t", "\xc3\xb6", "\x1b[A", "\x1b[6~"};

struct SizeCase {
    const char* name;
    int columns;
    int rows;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SizeCase& test, std::ostream* out)
{
    *out << test.name;
}

class DifferentialConsole : public ::testing::TestWithParam<SizeCase>
{
  protected:
    void SetUp() override
    {
        startHeadlessGame(GetParam().columns, GetParam().rows);
        openVirtualTerminal(&terminal, GetParam().columns, GetParam().rows);
        random.seed(static_cast<std::uint32_t>(GetParam().columns * GetParam().rows));
    }
    void TearDown() override { closeVirtualTerminal(&terminal); }

    int below(int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); }

    // Mostly near the edges, where wrapping and scrolling happen; now and then off screen.
    int coordinate(int size)
    {
        switch (below(4)) {
        case 0:
            return size - below(3);
        case 1:
            return below(size + 2);
        default:
            return 1 + below(size);
        }
    }

    std::string randomText()
    {
        std::string text;
        for (int length = 1 + below(LONGEST_TEXT); length > 0; --length) {
            switch (below(10)) {
            case 0:
                text += '\n';
                break;
            case 1:
                text += '\t';
                break;
            case 2:
                text += static_cast<char>(1 + below(255)); // any glyph byte
                break;
            default:
                text += static_cast<char>(' ' + below('~' - ' ' + 1));
                break;
            }
        }
        return text;
    }

    void echoKey()
    {
        std::string key = ECHOED_KEYS[below(static_cast<int>(std::size(ECHOED_KEYS)))];
        scriptInput(key, consoleClockMs());
        readKeyEcho();
        if (key.size() > 2 && key[0] == '\x1b') {
            readKeyEcho(); // the second half
        }
    }

    void resize()
    {
        int columns = MIN_COLUMNS + below(40);
        int rows = MIN_ROWS + below(15);
        scriptResize(columns, rows, consoleClockMs());
        pauseMs(0);
        resizeVirtualTerminal(&terminal, columns, rows);
    }

    void randomOperation()
    {
        switch (below(16)) {
        case 0:
            clearScreen();
            break;
        case 1:
        case 2:
        case 3:
            moveCursor(coordinate(screenColumns()), coordinate(screenRows()));
            break;
        case 4:
        case 5:
            setColor(below(PALETTE), below(PALETTE));
            break;
        case 6:
            putChar(static_cast<unsigned char>(below(256)));
            break;
        case 7:
            putNumber(std::uniform_int_distribution<int>(std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max())(random));
            break;
        case 8:
            newLine();
            break;
        case 9:
            echoKey();
            break;
        case 10:
            if (below(20) == 0) {
                resize();
            }
            break;
        default:
            putText(randomText().c_str());
            break;
        }
    }

    VirtualTerminal terminal;
    std::mt19937 random;
};

TEST_P(DifferentialConsole, RandomDrawingShowsTheSameOnATerminal)
{
    for (int operation = 1; operation <= RANDOM_OPERATIONS; ++operation) {
        randomOperation();
        if (below(8) != 0) {
            continue;
        }
        pauseMs(0); // everything drawn goes out before a wait
        feedVirtualTerminal(&terminal, capturedOutput());
        std::string sent = capturedOutput();
        clearCapturedOutput();
        std::string differences =
            snapshotDifferences(snapshotModel(), snapshotTerminal(terminal), true);
        ASSERT_EQ(differences, "") << "after operation " << operation << ", the last bytes "
                                   << testing::PrintToString(sent) << "\nmodel:\n"
                                   << screenText();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DifferentialConsole,
                         ::testing::Values(SizeCase{"Standard", 80, 25},
                                           SizeCase{"Larger", 103, 31}),
                         caseName<SizeCase>);

} // namespace
