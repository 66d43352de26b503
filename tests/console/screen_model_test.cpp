// The console's model of the screen: where text lands, how it wraps, tabs and scrolls, and
// that the bytes sent keep a terminal showing exactly the same.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "support/case_name.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{

// Each test starts from a fresh headless screen of 80 columns by 25 rows, the size its row and
// column numbers count on; a test that needs another size starts the game again with its own.
class ScreenModel : public ::testing::Test
{
  protected:
    void SetUp() override { startHeadlessGame(); }
};

TEST_F(ScreenModel, StartsBlankInTheTerminalsOwnColoursWithTheCursorHome)
{
    // Trailing blanks are dropped from each row, so 25 blank rows leave only the 24 line breaks
    // between them.
    EXPECT_EQ(screenText(), std::string(24, '\n'));
    EXPECT_EQ(cellForeground(80, 25), COLOR_DEFAULT);
    EXPECT_EQ(cellBackground(80, 25), COLOR_DEFAULT);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
}

TEST_F(ScreenModel, TextTakesTheCurrentColourAndAdvancesTheCursor)
{
    moveCursor(5, 3);
    setColor(COLOR_LIGHT_RED, COLOR_BLACK);
    putText("ab");
    putNumber(-305);
    putChar(0x94);
    EXPECT_EQ(rowText(3), "    ab-305\x94");
    EXPECT_EQ(cellForeground(5, 3), COLOR_LIGHT_RED);
    // Two letters, the four characters of -305 and one high byte fill columns 5 to 11, so column
    // 11 is the last coloured cell and column 12 must still be untouched.
    EXPECT_EQ(cellBackground(11, 3), COLOR_BLACK);
    EXPECT_EQ(cellForeground(12, 3), COLOR_DEFAULT);
    EXPECT_EQ(cursorColumn(), 12);
    EXPECT_EQ(cursorRow(), 3);
}

TEST_F(ScreenModel, WritingTheLastColumnWrapsToTheNextRow)
{
    moveCursor(79, 4);
    putText("xyz");
    // From column 79, x and y take the last two columns and z lands in column 1 of row 5, which
    // leaves the cursor in column 2.
    EXPECT_EQ(rowText(4), std::string(78, ' ') + "xy");
    EXPECT_EQ(rowText(5), "z");
    EXPECT_EQ(cursorColumn(), 2);
    EXPECT_EQ(cursorRow(), 5);
}

TEST_F(ScreenModel, LineBreaksGoToColumnOneOfTheNextRow)
{
    moveCursor(10, 2);
    putText("a\nb");
    EXPECT_EQ(rowText(3), "b");
    EXPECT_EQ(cursorColumn(), 2);
}

// Stops lie eight columns apart, at 1, 9, 17 and so on to 73. From 73 on, the next would be 81,
// past the edge, so the tab goes to column 1 of the next row.
struct TabCase {
    int fromColumn;
    int toColumn;
    int toRow;
};

void PrintTo(const TabCase& test, std::ostream* out)
{
    *out << "from column " << test.fromColumn;
}

class TabStops : public ::testing::TestWithParam<TabCase>
{
};

TEST_P(TabStops, ATabGoesToTheNextStopAndOverwritesNothing)
{
    startHeadlessGame();
    moveCursor(1, 2);
    // Filling 79 columns rather than 80 keeps the cursor from wrapping, and the dots would show a
    // gap if the tab wrote blanks on its way.
    putText(std::string(79, '.').c_str());
    moveCursor(GetParam().fromColumn, 2);
    putText("\t");
    EXPECT_EQ(cursorColumn(), GetParam().toColumn);
    EXPECT_EQ(cursorRow(), GetParam().toRow);
    EXPECT_EQ(rowText(2), std::string(79, '.'));
}

INSTANTIATE_TEST_SUITE_P(Columns, TabStops,
                         ::testing::Values(TabCase{1, 9, 2}, TabCase{8, 9, 2}, TabCase{9, 17, 2},
                                           TabCase{12, 17, 2}, TabCase{72, 73, 2},
                                           TabCase{73, 1, 3}, TabCase{80, 1, 3}));

TEST_F(ScreenModel, ALineBreakOnTheBottomRowScrollsEverythingUp)
{
    moveCursor(1, 1);
    putText("top");
    moveCursor(1, 2);
    putText("second");
    moveCursor(3, 25);
    setColor(COLOR_WHITE, COLOR_BLACK);
    putText("bottom\nnew");
    EXPECT_EQ(rowText(1), "second");
    EXPECT_EQ(rowText(24), "  bottom");
    EXPECT_EQ(rowText(25), "new");
    // Column 10 lies beyond "new", in the row the scroll uncovered: it must be blank in the
    // start-up background, although black is the current one.
    EXPECT_EQ(cellBackground(10, 25), COLOR_DEFAULT);
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(ScreenModel, WritingTheBottomRightCellScrolls)
{
    moveCursor(1, 1);
    putText("gone");
    moveCursor(80, 25);
    putText("!");
    EXPECT_EQ(rowText(1), "");
    // The character is written in row 25, then the wrap scrolls the screen, so it is found one row
    // higher.
    EXPECT_EQ(cellGlyph(80, 24), '!');
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(ScreenModel, ClearScreenBlanksInTheStartUpColoursNotTheCurrentOnes)
{
    setColor(COLOR_LIGHT_BLUE, COLOR_LIGHT_BLUE);
    moveCursor(40, 12);
    putText("x");
    clearScreen();
    EXPECT_EQ(screenText(), std::string(24, '\n'));
    EXPECT_EQ(cellBackground(40, 12), COLOR_DEFAULT);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
    putText("y");
    EXPECT_EQ(cellBackground(1, 1), COLOR_LIGHT_BLUE) << "the colour set before stays in force";
}

TEST_F(ScreenModel, MovesOffTheScreenAreIgnoredNotClamped)
{
    moveCursor(7, 8);
    // The pairs break each bound in turn, then both at once. Clamping would show: 0, 5 would put
    // the cursor at column 1, row 5 instead of leaving it at 7, 8.
    for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
        moveCursor(column, row);
        EXPECT_EQ(cursorColumn(), 7);
        EXPECT_EQ(cursorRow(), 8);
    }
    moveCursor(80, 25);
    EXPECT_EQ(cursorColumn(), 80);
}

TEST_F(ScreenModel, ALargerTerminalIsUsedWhole)
{
    startHeadlessGame(100, 30);
    moveCursor(100, 30);
    EXPECT_EQ(cursorColumn(), 100);
    EXPECT_EQ(screenRows(), 30);
}

// A huge window (or one whose cell count overflows an int) costs no more than a model the game
// can use: the game draws in the top-left corner, and the rest is cleared by the terminal.
struct HugeWindowCase {
    const char* name;
    int columns;
    int rows;
};

void PrintTo(const HugeWindowCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class HugeWindows : public ::testing::TestWithParam<HugeWindowCase>
{
};

TEST_P(HugeWindows, KeepTheModelBoundedAndTheGameDrawable)
{
    constexpr int MODEL_BOUND_COLUMNS = 512;
    constexpr int MODEL_BOUND_ROWS = 256;
    startHeadlessGame(GetParam().columns, GetParam().rows);
    EXPECT_LE(screenColumns(), MODEL_BOUND_COLUMNS);
    EXPECT_LE(screenRows(), MODEL_BOUND_ROWS);
    // Rows come first here, while startHeadlessGame takes columns first. The bound must hold for a
    // resize as well as at the start.
    scriptResize(GetParam().rows, GetParam().columns, 0);
    scriptInput("k", 1);
    pauseMs(1); // the resize is answered before the wait
    EXPECT_LE(screenColumns(), MODEL_BOUND_COLUMNS);
    // However far the model is cut down, the smallest area the game needs must stay inside it, up
    // to its far corner.
    moveCursor(MIN_COLUMNS, MIN_ROWS);
    putText("x");
    EXPECT_EQ(rowText(MIN_ROWS).back(), 'x');
}

// 50000 times 50000 is 2.5 billion, more than a 32-bit int holds; 10000 squared still fits. The
// last case has few rows, so only its width is out of bounds.
INSTANTIATE_TEST_SUITE_P(Sizes, HugeWindows,
                         ::testing::Values(HugeWindowCase{"TenThousandSquare", 10000, 10000},
                                           HugeWindowCase{"IntOverflowingSquare", 50000, 50000},
                                           HugeWindowCase{"OneVeryWideRow", 1000000, 25}),
                         caseName<HugeWindowCase>);

TEST_F(ScreenModel, EchoedKeysShowInTheStartUpColours)
{
    // Escape, [ and A are the terminal's sequence for the Up key, which is read as 0 and then 72,
    // the code of 'H'. The echo therefore shows q, a blank and H in columns 10 to 12, and the
    // backspace moves the cursor from 13 back to 12.
    scriptInput("q\x1b[A\b");
    setColor(COLOR_YELLOW, COLOR_BLACK);
    moveCursor(10, 4);
    EXPECT_EQ(readKeyEcho(), 'q');
    EXPECT_EQ(readKeyEcho(), 0);
    EXPECT_EQ(readKeyEcho(), 72);
    EXPECT_EQ(rowText(4), "         q H");
    EXPECT_EQ(cellForeground(10, 4), COLOR_DEFAULT);
    EXPECT_EQ(readKeyEcho(), 8);
    EXPECT_EQ(cursorColumn(), 12) << "backspace steps left";
}

} // namespace
