// The real program in terminals whose locale is not UTF-8: every glyph goes out as one byte of
// the locale's set, so each screen keeps its shape cell for cell, with the set's own character
// where it has one and an ASCII stand-in where it does not; and a character typed in the set
// is one key or none, never its bytes. The emulator reads UTF-8, so what
// the program writes is turned from the set into UTF-8 on the way in.
#include "e2e/expected_screens.h"
#include "e2e/played_terminal.h"

#include "engine/game_state.h"
#include "support/case_name.h"
#include "support/test_locale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sys/wait.h>

namespace
{

constexpr unsigned char FIRST_HIGH_BYTE = 0x80;
constexpr unsigned char UTF8_TWO_BYTE_LEAD = 0xC0;
constexpr unsigned char UTF8_CONTINUATION = 0x80;
constexpr unsigned char LOW_SIX_BITS = 0x3F;
constexpr int BITS_PER_CONTINUATION = 6;

struct LocaleCase {
    const char* name;
    TestLocale locale;  // LC_ALL for the program, generated for the test when not built in
    bool latin1;        // the set's high bytes are Latin-1 (else the program must send ASCII)
    unsigned char head; // the glyph a head shows as
    // Typed at the players question before "1": a character of the set that the code page
    // lacks (so it is no key at all), whose later bytes, read as keys of their own, would
    // answer the question ("2", "x").
    const char* typedFirst;
};

void PrintTo(const LocaleCase& test, std::ostream* out)
{
    *out << test.name;
}

// Latin-1 is Unicode's first 256 code points.
std::string latin1ToUtf8(std::string_view bytes)
{
    std::string utf8;
    for (char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < FIRST_HIGH_BYTE) {
            utf8 += byte;
            continue;
        }
        utf8 += static_cast<char>(UTF8_TWO_BYTE_LEAD | (value >> BITS_PER_CONTINUATION));
        utf8 += static_cast<char>(UTF8_CONTINUATION | (value & LOW_SIX_BITS));
    }
    return utf8;
}

void replaceGlyph(ScreenSnapshot* screen, int from, int to)
{
    for (ShownCell& cell : screen->cells) {
        cell.glyph = cell.glyph == from ? to : cell.glyph;
    }
}

class E2eCharacterSet : public ::testing::TestWithParam<LocaleCase>
{
  protected:
    void SetUp() override
    {
        std::vector<std::string> environment{std::string("LC_ALL=") + GetParam().locale.name};
        std::string folder;
        if (!generateTestLocale(GetParam().locale, &folder)) {
            GTEST_SKIP() << "cannot generate the " << GetParam().locale.name
                         << " locale (Debian's locales package has its sources)";
        }
        if (!folder.empty()) {
            environment.push_back("LOCPATH=" + folder);
        }
        openVirtualTerminal(&screen, PLAY_COLUMNS, PLAY_ROWS);
        ASSERT_TRUE(
            startPtySession(&session, CRAWLIX_BINARY, {}, PLAY_COLUMNS, PLAY_ROWS, environment));
    }
    void TearDown() override
    {
        closePtySession(&session);
        closeVirtualTerminal(&screen);
    }

    // Feeds what arrived to the emulator, in UTF-8.
    void catchUpScreen()
    {
        std::string_view fresh = std::string_view(session.output).substr(fed);
        feedVirtualTerminal(&screen, GetParam().latin1 ? latin1ToUtf8(fresh) : std::string(fresh));
        fed = session.output.size();
    }

    void expectScreen(ScreenSnapshot expected, const char* what)
    {
        replaceGlyph(&expected, GLYPH_FOOD, '*');
        replaceGlyph(&expected, GLYPH_HEAD, GetParam().head);
        const auto start = std::chrono::steady_clock::now();
        while (!snapshotDifferences(expected, snapshotTerminal(screen), false).empty() &&
               std::chrono::steady_clock::now() - start <
                   std::chrono::milliseconds(SCREEN_WAIT_MS)) {
            readOutput(&session, SCREEN_WAIT_MS / 100);
            catchUpScreen();
        }
        EXPECT_EQ(snapshotDifferences(expected, snapshotTerminal(screen), false), "")
            << what << ":\n"
            << shownScreenText(screen);
    }

    PtySession session;
    VirtualTerminal screen;
    std::size_t fed = 0;
};

TEST_P(E2eCharacterSet, EveryScreenKeepsItsShapeWithOneByteAGlyph)
{
    expectScreen(welcomeScreen(), "welcome menu");
    sendKeys(&session, GetParam().typedFirst);
    sendKeys(&session, "1");
    expectScreen(welcomeLegendScreen(/*twoPlayers=*/false), "legend, the food as '*'");
    sendKeys(&session, " p");
    ScreenSnapshot paused = freshPlayingScreen(/*twoPlayers=*/false);
    paintPause(&paused);
    expectScreen(paused, "fresh board under the pause banner");
    sendKeys(&session, " x");
    expectScreen(gameOverScreen("You got 0 points.", /*counted=*/false), "standings");
    // One at a time: a key typed again before the first is read counts once.
    sendKeys(&session, " ");
    expectScreen(farewellScreen(), "farewell");
    sendKeys(&session, " ");
    ASSERT_TRUE(waitForExit(&session, PROMPT_EXIT_MS));
    ASSERT_TRUE(WIFEXITED(session.status));
    EXPECT_EQ(WEXITSTATUS(session.status), 0);
    if (!GetParam().latin1) {
        for (char byte : session.output) {
            ASSERT_LT(static_cast<unsigned char>(byte), FIRST_HIGH_BYTE) << "ASCII only";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, E2eCharacterSet,
    ::testing::Values(LocaleCase{"C", ASCII_LOCALE, false, 'O', ""},
                      LocaleCase{"Latin1", LATIN1_LOCALE, true, GLYPH_HEAD, "\xc3"},
                      // I-circumflex ends in '2'; an em dash in 'X'; a corner bracket
                      // in 'x'
                      LocaleCase{"Gb18030", GB18030_LOCALE, false, 'O', "\x81\x30\x88\x32"},
                      LocaleCase{"Big5", BIG5_LOCALE, false, 'O', "\xa1\x58"},
                      LocaleCase{"ShiftJis", SJIS_LOCALE, false, 'O', "\x81\x78"},
                      LocaleCase{"EucJp", EUCJP_LOCALE, false, 'O', "\xa4\xa2"}),
    caseName<LocaleCase>);

} // namespace
