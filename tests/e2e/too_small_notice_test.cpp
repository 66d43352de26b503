// The notice shown while a window too small for the game holds it, read on a terminal of
// that very size: broken between words to fit, and a shorter text where even that does not.
#include "support/vterm_screen.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

struct NoticeCase {
    const char* name;
    int columns;
    int rows;
    std::vector<std::string> shown; // the window's rows from the top; the rest are blank
};

// Test names and failure messages show the case by its name.
void PrintTo(const NoticeCase& test, std::ostream* out)
{
    *out << test.name;
}

class TooSmallNotice : public ::testing::TestWithParam<NoticeCase>
{
};

TEST_P(TooSmallNotice, FitsTheWindowWithoutBreakingAWord)
{
    const NoticeCase& notice = GetParam();
    startHeadlessConsole();
    putText("The game's screen, gone once the window shrinks");
    scriptResize(notice.columns, notice.rows);
    pauseMs(1); // held until the script ends, which loses the keyboard
    VirtualTerminal terminal;
    openVirtualTerminal(&terminal, notice.columns, notice.rows);
    feedVirtualTerminal(&terminal, capturedOutput());
    for (int row = 1; row <= notice.rows; ++row) {
        const auto index = static_cast<std::size_t>(row - 1);
        EXPECT_EQ(shownRowText(terminal, row),
                  index < notice.shown.size() ? notice.shown[index] : "")
            << "row " << row;
    }
    closeVirtualTerminal(&terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TooSmallNotice,
    ::testing::Values(
        NoticeCase{"OneColumnShort",
                   79,
                   25,
                   {"Crawlix needs at least 80x25; this terminal is 79x25. Enlarge it to go on."}},
        NoticeCase{
            "LastWordOnARowOfItsOwn",
            70,
            20,
            {"Crawlix needs at least 80x25; this terminal is 70x20. Enlarge it to go", "on."}},
        NoticeCase{
            "HalfWidth",
            40,
            10,
            {"Crawlix needs at least 80x25; this", "terminal is 40x10. Enlarge it to go on."}},
        NoticeCase{"TooFewRowsForTheFullText", 20, 3, {"Enlarge to 80x25."}},
        NoticeCase{"ShortTextFillingTheOnlyRow", 17, 1, {"Enlarge to 80x25."}},
        NoticeCase{"ShortTextOnTwoRows", 10, 2, {"Enlarge to", "80x25."}},
        NoticeCase{"ShorterStill", 5, 2, {"Need", "80x25"}},
        NoticeCase{"OnlyTheSize", 5, 1, {"80x25"}}, NoticeCase{"NothingFits", 4, 4, {}}),
    caseName<NoticeCase>);

} // namespace
