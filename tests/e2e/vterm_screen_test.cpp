// The terminal emulator the end-to-end tests read screens through: it must report glyphs as
// code page 437 bytes and colours as PC palette indices, exactly as the console models them.
#include "support/headless_game.h"
#include "support/vterm_screen.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
namespace
{

struct ShownCase {
    const char* name;
    const char* bytes;
    int column;
    int row;
    int glyph;
    int foreground;
    int background;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ShownCase& test, std::ostream* out)
{
    *out << test.name;
}

class VtermScreen : public ::testing::TestWithParam<ShownCase>
{
};

TEST_P(VtermScreen, ReportsCellsInTheConsolesTerms)
{
    VirtualTerminal terminal;
    openVirtualTerminal(&terminal, 80, 25);
    feedVirtualTerminal(&terminal, GetParam().bytes);
    EXPECT_EQ(shownGlyph(terminal, GetParam().column, GetParam().row), GetParam().glyph);
    EXPECT_EQ(shownForeground(terminal, GetParam().column, GetParam().row), GetParam().foreground);
    EXPECT_EQ(shownBackground(terminal, GetParam().column, GetParam().row), GetParam().background);
    closeVirtualTerminal(&terminal);
}

// The ANSI colour index has red and blue swapped against the PC one: 94 (ANSI bright 4, blue)
// is PC 9, 31 (ANSI 1, red) is PC 4, 33 (ANSI 3, yellow) is PC 6, brown.
INSTANTIATE_TEST_SUITE_P(
    Cells, VtermScreen,
    ::testing::Values(
        ShownCase{"BorderBlank", "\x1b[94;104m ", 1, 1, ' ', 9, 9},
        ShownCase{"Head", "\x1b[91;40m\xc3\xb6", 1, 1, 0x94, 12, 0},
        ShownCase{"Food", "\x1b[92;40m\xe2\x98\xbc", 1, 1, 0x0F, 10, 0},
        ShownCase{"DarkColours", "\x1b[31;43mx", 1, 1, 'x', 4, 6},
        ShownCase{"DefaultColours", "\x1b[97;100m\x1b[mz", 1, 1, 'z', COLOR_DEFAULT, COLOR_DEFAULT},
        ShownCase{"NotAPaletteColour", "\x1b[38;5;200mq", 1, 1, 'q', COLOR_NOT_PC, COLOR_DEFAULT},
        ShownCase{"NotACodePageGlyph", "\xe2\x82\xac", 1, 1, GLYPH_NOT_CP437, COLOR_DEFAULT,
                  COLOR_DEFAULT},
        ShownCase{"Untouched", "\x1b[5;10HZ", 11, 5, ' ', COLOR_DEFAULT, COLOR_DEFAULT},
        ShownCase{"Positioned", "\x1b[5;10HZ", 10, 5, 'Z', COLOR_DEFAULT, COLOR_DEFAULT}),
    caseName<ShownCase>);

TEST(VtermScreenModel, AConsoleDrawingShowsTheSameAsItsModel)
{
    startHeadlessGame();
    setColor(COLOR_LIGHT_BLUE, COLOR_LIGHT_BLUE);
    putText(std::string(78, ' ').c_str());
    moveCursor(42, 12);
    setColor(COLOR_LIGHT_RED, COLOR_BLACK);
    putChar(0x94);
    moveCursor(70, 25);
    putText("wraps and scrolls");
    pauseMs(1); // what waits has been written
    VirtualTerminal terminal;
    openVirtualTerminal(&terminal, 80, 25);
    feedVirtualTerminal(&terminal, capturedOutput());
    EXPECT_EQ(snapshotDifferences(snapshotModel(), snapshotTerminal(terminal), true), "");
    EXPECT_EQ(shownRowText(terminal, 11), std::string(41, ' ') + "\x94");
    closeVirtualTerminal(&terminal);
}

TEST(VtermScreenModel, TellsWhetherTheCursorIsShown)
{
    VirtualTerminal terminal;
    openVirtualTerminal(&terminal, 80, 25);
    EXPECT_TRUE(terminal.cursorVisible);
    feedVirtualTerminal(&terminal, "\x1b[?25l");
    EXPECT_FALSE(terminal.cursorVisible);
    feedVirtualTerminal(&terminal, "\x1b[?25h\x1b[3;7H");
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_EQ(shownCursorColumn(terminal), 7);
    EXPECT_EQ(shownCursorRow(terminal), 3);
    closeVirtualTerminal(&terminal);
}

} // namespace
