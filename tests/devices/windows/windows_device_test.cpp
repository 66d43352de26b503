// The Windows console device with a fake console behind it: start-up and its refusals, cells
// painted in the console's own palette, keys, Ctrl+C, window size changes, putting the
// console back on every way out, and a whole game whose every screen the window shows exactly
// as the console's model holds it.
#include "console/console.h"
#include "devices/headless/console_model.h"
#include "devices/windows/fake_console.h"
#include "engine/game_loop.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

constexpr WORD YELLOW_ON_BLUE = 0x1E; // a start-up attribute unlike the game's colours
constexpr WORD GREY_ON_BLACK = 0x07;
constexpr int VK_UP_KEY = 0x26;
constexpr int VK_DOWN_KEY = 0x28;
constexpr int VK_RETURN_KEY = 0x0D;
constexpr int VK_SHIFT_KEY = 0x10;
// With processed input on, Windows handles Ctrl+C itself; line input holds keys back until Enter,
// and echo prints them. All three have to be off while the game is running.
constexpr DWORD PLAIN_KEY_MODES = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

class WindowsDevice : public testing::Test
{
  protected:
    void SetUp() override { resetFakeConsole(80, 25, YELLOW_ON_BLUE); }
    // Runs even when an ASSERT ends the test early. Tests that stop the console themselves are
    // fine too, since a second stop is expected to do nothing.
    void TearDown() override { stopConsole(); }
};

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

struct Refusal {
    const char* name;
    bool inputIsConsole;
    bool outputIsConsole;
    int columns;
    int rows;
    // The text after the "crawlix: " prefix, closing newline included, because the whole of
    // standard error is compared.
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const Refusal& refusal)
{
    return out << refusal.name;
}

// Needs no teardown: each case expects the start to be refused, which leaves no console to stop.
class WindowsDeviceRefusal : public testing::TestWithParam<Refusal>
{
};

TEST_P(WindowsDeviceRefusal, SaysWhyInOneLineAndTouchesNothing)
{
    const Refusal& refusal = GetParam();
    // The reset marks both handles as consoles, so the case's own flags have to be set after it.
    resetFakeConsole(refusal.columns, refusal.rows, YELLOW_ON_BLUE);
    fake.inputIsConsole = refusal.inputIsConsole;
    fake.outputIsConsole = refusal.outputIsConsole;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(startOnFakeConsole());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("crawlix: ") + refusal.message);
    // A refused start must not even set a mode to its old value, as the fake counts calls rather
    // than changes.
    EXPECT_EQ(fake.modeChanges, 0);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_TRUE(fake.cursor.bVisible);
}

// Each case breaks one condition alone. The two size cases miss by one, 79 columns with enough
// rows and 24 rows with plenty of columns, which pins both limits exactly.
INSTANTIATE_TEST_SUITE_P(
    Consoles, WindowsDeviceRefusal,
    testing::Values(
        Refusal{"InputNotAConsole", false, true, 80, 25,
                "standard input is not a terminal; run crawlix in a terminal of at least 80x25\n"},
        Refusal{"OutputNotAConsole", true, false, 80, 25,
                "standard output is not a terminal; run crawlix in a terminal of at least 80x25\n"},
        Refusal{
            "TooNarrow", true, true, 79, 25,
            "the terminal is 79x25; crawlix needs at least 80x25, enlarge it and start again\n"},
        Refusal{"TooShort", true, true, 120, 24,
                "the terminal is 120x24; crawlix needs at least 80x25, enlarge it and start "
                "again\n"}),
    caseName<Refusal>);

TEST_F(WindowsDevice, PlaysWithKeysOneByOneNoEchoAndNoCursor)
{
    ASSERT_TRUE(startOnFakeConsole());
    // FAKE_INPUT_MODE starts with these bits set, so a zero here shows that the device cleared
    // them.
    EXPECT_EQ(fake.inputMode & PLAIN_KEY_MODES, 0u);
    // Quick edit lets a mouse click start a selection, which halts output to the console.
    EXPECT_EQ(fake.inputMode & ENABLE_QUICK_EDIT_MODE, 0u);
    // Without this mode Windows does not report buffer size changes as input, and the device could
    // not follow the window.
    EXPECT_NE(fake.inputMode & ENABLE_WINDOW_INPUT, 0u);
    EXPECT_FALSE(fake.cursor.bVisible);
}

// ---------------------------------------------------------------------------------------------
// Putting the console back
// ---------------------------------------------------------------------------------------------

void expectConsoleAsFound()
{
    // The expected values are those resetFakeConsole puts in, so this suits tests that start in
    // YELLOW_ON_BLUE.
    EXPECT_EQ(fake.inputMode, FAKE_INPUT_MODE);
    EXPECT_EQ(fake.outputMode, FAKE_OUTPUT_MODE);
    EXPECT_EQ(fake.attribute, YELLOW_ON_BLUE);
    EXPECT_TRUE(fake.cursor.bVisible);
    EXPECT_EQ(fake.cursor.dwSize, 25u);
}

TEST_F(WindowsDevice, StoppingPutsTheConsoleBackWithThePromptOnAFreshLine)
{
    ASSERT_TRUE(startOnFakeConsole());
    setColor(COLOR_WHITE, COLOR_BLACK);
    // Leaves the cursor in the middle of the first line, so stopping has to write a line break:
    // the fake then goes from row 0 to row 1, column 0.
    putText("Bye");
    stopConsole();
    expectConsoleAsFound();
    EXPECT_EQ(fake.text, L"\r\n");
    EXPECT_EQ(fake.cursorPosition.X, 0);
    EXPECT_EQ(fake.cursorPosition.Y, 1);
    stopConsole();
    EXPECT_EQ(fake.text, L"\r\n") << "a second stop does nothing";
}

TEST_F(WindowsDevice, StoppingAtTheStartOfALineAddsNoBlankLine)
{
    ASSERT_TRUE(startOnFakeConsole());
    // The newline has already brought the cursor to the start of a line, so no further text is
    // expected.
    putText("Line\n");
    stopConsole();
    expectConsoleAsFound();
    EXPECT_EQ(fake.text, L"");
}

class WindowsDeviceEnding : public testing::TestWithParam<DWORD>
{
  protected:
    void SetUp() override { resetFakeConsole(80, 25, YELLOW_ON_BLUE); }
    void TearDown() override { stopConsole(); }
};

// The default handler ends the program once the device's handler has put the console back.
TEST_P(WindowsDeviceEnding, PutsTheConsoleBackBeforeTheProgramEnds)
{
    ASSERT_TRUE(startOnFakeConsole());
    putText("Playing");
    // Gives the device a chance to paint, so the handler is called on a console that is really in
    // use.
    pauseMs(1);
    ASSERT_NE(fake.handler, nullptr);
    // FALSE passes the event on to the next handler, which is what lets the default one end the
    // program; Ctrl+C, by contrast, must be answered with TRUE.
    EXPECT_FALSE(fake.handler(GetParam()));
    expectConsoleAsFound();
    EXPECT_EQ(fake.text, L"\r\n");
    // Row 24 is the last of 25 counted from zero. An ordinary stop leaves the prompt just below
    // the cursor's line instead.
    EXPECT_EQ(fake.cursorPosition.Y, 24) << "below everything drawn, at the window's foot";
    stopConsole();
    EXPECT_EQ(fake.text, L"\r\n") << "the exit path finds the console already put back";
}

INSTANTIATE_TEST_SUITE_P(Events, WindowsDeviceEnding,
                         testing::Values(CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT,
                                         CTRL_SHUTDOWN_EVENT));

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

TEST_F(WindowsDevice, PaintsGlyphsInThePaletteAndTheStartUpAttribute)
{
    // Replaces the fixture's console with one whose window shows buffer rows 200 to 224, so mixing
    // up window and buffer positions cannot go unnoticed.
    resetFakeConsole(80, 25, YELLOW_ON_BLUE, /*bufferRows=*/300, /*top=*/200);
    ASSERT_TRUE(startOnFakeConsole());
    clearScreen();
    setColor(COLOR_LIGHT_RED, COLOR_BLACK);
    putChar(0x94);
    setColor(COLOR_LIGHT_GREEN, COLOR_BLACK);
    putChar(0x0F);
    setColor(COLOR_LIGHT_BLUE, COLOR_LIGHT_BLUE);
    // A blank still has to carry its background: light blue on light blue is 9 | 9 << 4 = 0x99.
    putChar(' ');
    moveCursor(5, 3);
    pauseMs(1);

    struct Expected {
        int column;
        wchar_t character;
        WORD attribute;
    };
    // Column 4 is never written after the clearing, so it must keep the start-up attribute and not
    // the colours set later.
    for (const Expected& cell : {Expected{1, L'\u00f6', 0x0C}, Expected{2, L'\u263c', 0x0A},
                                 Expected{3, L' ', 0x99}, Expected{4, L' ', YELLOW_ON_BLUE}}) {
        EXPECT_EQ(fakeCell(cell.column, 1).Char.UnicodeChar, cell.character) << cell.column;
        EXPECT_EQ(fakeCell(cell.column, 1).Attributes, cell.attribute) << cell.column;
    }
    EXPECT_EQ(differenceFromModel(), "");
    EXPECT_EQ(fake.cursorPosition.X, 4);
    // Row 3 of the window, counted from 1, is buffer row 200 + 3 - 1 = 202.
    EXPECT_EQ(fake.cursorPosition.Y, 202);
    EXPECT_EQ(fake.writes.size(), 1u) << "one console call for the whole screen";
}

TEST_F(WindowsDevice, RepaintsOnlyTheRectangleOfWhatChanged)
{
    ASSERT_TRUE(startOnFakeConsole());
    pauseMs(1);
    // The first pause paints the whole screen; forgetting that write leaves just the changes below
    // to be judged.
    fake.writes.clear();
    setColor(COLOR_LIGHT_RED, COLOR_BLACK);
    moveCursor(10, 5);
    putChar('o');
    moveCursor(12, 6);
    putChar(0x94);
    pauseMs(1);
    ASSERT_EQ(fake.writes.size(), 1u);
    // The cells (10, 5) and (12, 6) become zero-based columns 9 to 11 and rows 4 to 5. One
    // rectangle of six cells covers both, though just two of them changed.
    EXPECT_EQ(fake.writes[0].Left, 9);
    EXPECT_EQ(fake.writes[0].Top, 4);
    EXPECT_EQ(fake.writes[0].Right, 11);
    EXPECT_EQ(fake.writes[0].Bottom, 5);
    pauseMs(1);
    EXPECT_EQ(fake.writes.size(), 1u) << "nothing changed, nothing painted";
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

std::vector<int> readKeys(int count)
{
    std::vector<int> keys;
    for (int index = 0; index < count; ++index) {
        // An extended key takes two reads, 0 and then its code, so count is a number of values and
        // not of key presses.
        keys.push_back(readKey());
    }
    return keys;
}

TEST_F(WindowsDevice, ReadsCharactersAndExtendedKeysSkippingReleasesAndModifiers)
{
    queueKey(0, VK_SHIFT_KEY, 0, SHIFT_PRESSED);
    queueKey(0, 'A', L'A', SHIFT_PRESSED);
    queueKey(0, 'A', L'A', SHIFT_PRESSED, 1, /*keyDown=*/false);
    queueKey(0, VK_UP_KEY, 0, ENHANCED_KEY);
    queueKey(0, VK_UP_KEY, 0, LEFT_CTRL_PRESSED);
    queueKey(0, 0x7B, 0);
    ASSERT_TRUE(startOnFakeConsole());
    // The lone Shift and the release give nothing. The other four events give 1 + 2 + 2 + 2 = 7
    // values.
    EXPECT_EQ(readKeys(7), (std::vector<int>{'A', 0, 72, 0, 141, 0, 134}));
    // With the queue empty an endless wait fails in the fake, and the device must report that as a
    // lost keyboard instead of hanging.
    EXPECT_EQ(readKey(), KEY_LOST);
}

TEST_F(WindowsDevice, EscapeIsAKeyAtOnce)
{
    queueKey(1000, 0x1B, 27);
    ASSERT_TRUE(startOnFakeConsole());
    EXPECT_EQ(readKey(), 27);
    // The wait for the key jumps the clock to 1000; a further timed wait after Escape would have
    // moved it on.
    EXPECT_EQ(fake.nowMs, 1000) << "no wait for the rest of a sequence";
}

// A held key must not pile up behind the game's one key per tick; a different key is never
// dropped.
TEST_F(WindowsDevice, RepeatsOfTheLastUnreadKeyCollapse)
{
    queueKey(0, 'W', L'w', 0, /*repeat=*/5);
    queueKey(0, 'W', L'w');
    queueKey(0, VK_DOWN_KEY, 0, 0, /*repeat=*/3);
    queueKey(0, 'W', L'w', 0, /*repeat=*/2);
    queueKey(500, 'W', L'w');
    ASSERT_TRUE(startOnFakeConsole());
    // The five repeats and the next press make one 'w', the three Downs make one 0, 80, and the
    // 'w' after Down counts again because the last unread key differs. The event at 500 is not due
    // yet.
    EXPECT_EQ(readKeys(4), (std::vector<int>{'w', 0, 80, 'w'}));
    EXPECT_EQ(readKey(), 'w') << "read before it came, the same key again is a new press";
}

TEST_F(WindowsDevice, CtrlCFromTheControlHandlerIsTheKeyThree)
{
    // Not due until 5000, so it cannot be what keyWaiting reports below; that has to be the
    // Ctrl+C.
    queueKey(5000, 'Q', L'q');
    ASSERT_TRUE(startOnFakeConsole());
    ASSERT_NE(fake.handler, nullptr);
    // TRUE marks the event as handled, so Windows does not go on to the default handler and end
    // the program.
    EXPECT_TRUE(fake.handler(CTRL_C_EVENT));
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 3);
    EXPECT_EQ(readKey(), 'q');
    EXPECT_EQ(fake.inputMode & PLAIN_KEY_MODES, 0u) << "the console is still in play";
}

// ---------------------------------------------------------------------------------------------
// Window size changes
// ---------------------------------------------------------------------------------------------

TEST_F(WindowsDevice, AGrownWindowIsPaintedAgainWhole)
{
    queueResize(100, 100, 30);
    queueKey(200, 'K', L'k');
    ASSERT_TRUE(startOnFakeConsole());
    setColor(COLOR_YELLOW, COLOR_BLACK);
    putText("Crawlix");
    // Waiting for the key at 200 makes the device read the resize at 100 on the way.
    EXPECT_EQ(readKey(), 'k');
    pauseMs(1);
    EXPECT_EQ(screenColumns(), 100);
    EXPECT_EQ(screenRows(), 30);
    // The fake throws its cells away on a resize, so this holds only if the device painted all 100
    // by 30 cells again, not just the text.
    EXPECT_EQ(differenceFromModel(), "");
    EXPECT_EQ(fakeCell(1, 1).Attributes, 0x0E);
}

TEST_F(WindowsDevice, ATooSmallWindowHoldsTheGameWithANoticeUntilItGrows)
{
    queueResize(100, 60, 20);
    queueResize(400, 80, 25);
    queueKey(600, 'K', L'k');
    std::vector<std::string> windowTexts;
    // The notice is gone by the time readKey returns, so the window's text is collected at each
    // wait while it may still be on show.
    fake.atWait = [&](DWORD) { windowTexts.push_back(fakeWindowText()); };
    ASSERT_TRUE(startOnFakeConsole());
    putText("Crawlix");
    EXPECT_EQ(readKey(), 'k');
    EXPECT_EQ(fake.nowMs, 600) << "the key typed after the window grew again is kept";
    pauseMs(1);
    bool noticeShown = false;
    for (const std::string& text : windowTexts) {
        noticeShown = noticeShown || text.find("this terminal is 60x20") != std::string::npos;
    }
    EXPECT_TRUE(noticeShown);
    EXPECT_EQ(screenColumns(), 80);
    EXPECT_EQ(differenceFromModel(), "");
    // The model must come through the small window unharmed, with the game's text and not the
    // notice in it.
    EXPECT_EQ(rowText(1), "Crawlix");
}

// ---------------------------------------------------------------------------------------------
// A whole game
// ---------------------------------------------------------------------------------------------

// Welcome menu, a one-player game steered down into the border with a pause, help and About
// on the way, the game-over screen, the menu again and the farewell: at every key wait the
// window shows exactly what the model holds, text and colours. Keys come half a second apart,
// so each screen waits for its own.
TEST_F(WindowsDevice, EveryScreenOfAGameIsTheModelCellForCell)
{
    resetFakeConsole(80, 25, GREY_ON_BLACK);
    queueKey(0, '1', L'1');
    queueKey(100, VK_RETURN_KEY, L'\r');
    queueKey(1000, 'P', L'p');
    queueKey(1500, VK_RETURN_KEY, L'\r');
    queueKey(2000, 'H', L'h');
    queueKey(2500, VK_RETURN_KEY, L'\r');
    queueKey(3000, 'I', L'i');
    queueKey(3500, VK_RETURN_KEY, L'\r');
    // Steers down once the other screens are done. The next event is at 30000, which leaves 26.3
    // seconds of fake time for the game to run into the border.
    queueKey(3700, VK_DOWN_KEY, 0);
    queueKey(30000, VK_RETURN_KEY, L'\r'); // the game-over prompt
    queueKey(30001, 'X', L'x');            // the welcome menu: exit
    queueKey(30002, VK_RETURN_KEY, L'\r'); // the farewell
    std::vector<std::string> screens;
    std::vector<std::string> differences;
    fake.atWait = [&](DWORD milliseconds) {
        // A wait without limit means a screen is waiting for a key; timed waits, as between game
        // ticks, are left out.
        if (milliseconds == INFINITE) {
            screens.push_back(fakeWindowText());
            differences.push_back(differenceFromModel());
        }
    };
    ASSERT_TRUE(startOnFakeConsole());
    // A fixed seed makes the game repeat from run to run, which the key times above depend on.
    EXPECT_EQ(runGameSeeded(1), 0);
    stopConsole();

    const char* expectedScreens[] = {
        "1 or 2 players", "Press any key", "Crawlix paused", "Crawlix Help",
        "About Crawlix",  "You died with", "1 or 2 players", "Thanks for playing Crawlix"};
    std::string seen;
    for (const std::string& screen : screens) {
        seen += screen + "\n--------\n";
    }
    // Has to stop the test when the counts differ, because the loop uses one index for both lists;
    // the collected screens are printed to show where the game went another way.
    ASSERT_EQ(screens.size(), std::size(expectedScreens)) << seen;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        EXPECT_NE(screens[index].find(expectedScreens[index]), std::string::npos) << screens[index];
        // Screen and difference were recorded at the same wait, so equal indexes belong together.
        EXPECT_EQ(differences[index], "") << screens[index];
    }
}

} // namespace
