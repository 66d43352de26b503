// The line that ends every screen: countdown, pause banner and the key it hands back.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_state.h"
#include "screens/prompt_line.h"
#include "support/case_name.h"
#include "support/headless_game.h"
#include "support/screen_expect.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

TEST(PromptLine, CountsDownInPlaceWipingLongerText)
{
    startHeadlessGame();
    setColor(COLOR_LIGHT_RED, COLOR_BLACK);
    moveCursor(1, 7);
    putText(std::string(50, 'X').c_str());
    moveCursor(3, 7);
    gameState.tickCount = 4;
    clearCapturedOutput();

    promptLine(/*paused=*/false, 2, /*askKey=*/false);

    // Columns 3 to 41 hold the countdown and its 20 trailing blanks; the X's beyond survive.
    const std::string countdown = "Wait 1 second(s)...";
    const std::string wiped(20, ' ');
    EXPECT_EQ(screenText(),
              screenWith({"", "", "", "", "", "", "XX" + countdown + wiped + std::string(9, 'X')}));
    EXPECT_EQ(inkRow(7), "CC" + inked(countdown, COLOR_LIGHT_GREY) + wiped + "CCCCCCCCC");
    EXPECT_EQ(cursorColumn(), 3);
    EXPECT_EQ(cursorRow(), 7);
    EXPECT_EQ(consoleClockMs(), 2000);
    EXPECT_EQ(gameState.tickCount, 0);
    // The 2 went out first, then the 1 over it: only the digit changes, so only it is sent.
    const std::string& sent = capturedOutput();
    const std::size_t two = sent.find("Wait 2 second(s)...");
    ASSERT_NE(two, std::string::npos);
    EXPECT_EQ(sent.find("Wait 1"), std::string::npos);
    EXPECT_NE(sent.find('1', two + countdown.size()), std::string::npos);
}

TEST(PromptLine, PauseBannerGoesOverTheBoardInGreen)
{
    startHeadlessGame();
    gameState.twoPlayers = true;
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    const auto columns = static_cast<std::size_t>(screenColumns());
    std::vector<std::string> text;
    std::vector<std::string> ink;
    for (int row = 1; row <= screenRows(); ++row) {
        text.push_back(rowText(row));
        ink.push_back(inkRow(row));
        text.back().resize(columns, ' ');
        ink.back().resize(columns, ' ');
    }
    // Banner on row 11 from column 33, prompt on row 13 from column 26.
    text[10].replace(32, 14, "Crawlix paused");
    ink[10].replace(32, 14, inked("Crawlix paused", COLOR_GREEN));
    text[12].replace(25, 28, "Press any key to continue...");
    ink[12].replace(25, 28, inked("Press any key to continue...", COLOR_GREEN));
    for (std::size_t index = 0; index < text.size(); ++index) {
        text[index].erase(text[index].find_last_not_of(' ') + 1);
        ink[index].erase(ink[index].find_last_not_of(' ') + 1);
    }
    gameState.tickCount = 3;
    scriptInput("k");

    EXPECT_EQ(promptLine(/*paused=*/true, 0, /*askKey=*/true), 'k');

    EXPECT_EQ(screenText(), screenWith(text));
    for (int row = 1; row <= screenRows(); ++row) {
        EXPECT_EQ(inkRow(row), ink[static_cast<std::size_t>(row - 1)]) << "ink of row " << row;
    }
    EXPECT_EQ(paperRow(11), "9" + std::string(BOARD_COLUMNS, '0') + "9");
    EXPECT_EQ(paperRow(13), "9" + std::string(BOARD_COLUMNS, '0') + "9");
    EXPECT_EQ(gameState.tickCount, 0);
}

struct KeyCase {
    const char* name;
    bool paused;
    int waitSeconds;
    std::string input; // nothing at all is the end of input
    unsigned char key;
    int nextKey; // what readKey gives afterwards, when the input left something waiting
    std::int64_t clockMs;
};

void PrintTo(const KeyCase& test, std::ostream* out)
{
    *out << test.name;
}

class PromptKey : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(PromptKey, ReturnsTheKeyAsReadAndRestartsTheStepCount)
{
    const KeyCase& test = GetParam();
    startHeadlessGame();
    gameState.tickCount = 4;
    if (!test.input.empty()) {
        scriptInput(test.input);
    }

    EXPECT_EQ(promptLine(test.paused, test.waitSeconds, /*askKey=*/true), test.key);

    EXPECT_EQ(gameState.tickCount, 0);
    EXPECT_EQ(consoleClockMs(), test.clockMs);
    if (test.nextKey != KEY_LOST) {
        EXPECT_TRUE(keyWaiting());
        EXPECT_EQ(readKey(), test.nextKey);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PromptLine, PromptKey,
    ::testing::Values(KeyCase{"UpperCaseStaysUpper", false, 0, "I", 'I', KEY_LOST, 0},
                      KeyCase{"LowerCaseStaysLower", true, 0, "x", 'x', KEY_LOST, 0},
                      KeyCase{"AfterACountdown", false, 2, "q", 'q', KEY_LOST, 2000},
                      // The arrow reads as 0 and leaves its scan code, Up's 72, waiting.
                      KeyCase{"ArrowLeavesItsSecondHalf", false, 0, "\x1b[A", 0, 72, 0},
                      KeyCase{"EndOfInputIsTheLowByteOfKeyLost", false, 0, "", 0xFF, KEY_LOST, 0}),
    caseName<KeyCase>);

TEST(PromptLine, WithoutAKeyItStillRestartsTheStepCount)
{
    startHeadlessGame();
    gameState.tickCount = 4;
    promptLine(/*paused=*/false, 0, /*askKey=*/false);
    EXPECT_EQ(gameState.tickCount, 0);
    EXPECT_EQ(screenText(), screenWith({}));
    EXPECT_FALSE(keyboardLost()) << "no key was read";
}

} // namespace
