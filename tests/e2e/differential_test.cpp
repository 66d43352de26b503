// The same keys typed into the game twice: once in this process on the console's model, once
// into the real program on a pseudo-terminal shown through a terminal emulator. Every time the
// game waits for a key the two screens must agree cell by cell (glyph, foreground, background)
// and on the cursor, and the program must write the very same bytes as the model does for a
// terminal of that type: the same 16-colour sequences everywhere, blank runs erased where the
// type is known to erase in the background colour.
#include "e2e/played_terminal.h"
#include "support/fake_keyboard.h"

#include "console/console.h"
#include "devices/terminal/erase_colour.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// What is typed each time the game waits for a key. Nothing is typed during play: every game
// is paused or left by a key typed together with the answer that starts or resumes it, which
// the game reads on its next tick, long before a step could fall due; so no screen depends on
// timing or on the calendar's seed.
constexpr const char* ANSWERS[] = {
    // Rejected answers at the players question, each echoed on a line of its own, until the
    // menu scrolls: letters, digits, upper-case X, an arrow (echoed as a blank and 'H'), Tab,
    // Enter, Backspace, Ctrl+G, Ctrl+J, a typed o-umlaut, then a lone Escape.
    "q3X0\x1b[A\t\r\x7f\x07\n\xc3\xb6zyw54$%&/()=?!abcdefghijk\x1b",
    "1",  // one player
    "i",  // About from the legend
    " p", // leave About: the game starts and pauses at once
    " h", // resume, then the help
    " i", // resume, then About
    " e", // resume, then End
    " ",  // leave the standings: the welcome menu again
    "2",  // two players
    "i",  // About from the legend: the countdown runs under it
    " p", // leave About: countdown, then the game starts and pauses
    " x", // resume, then Exit: the standings
    " ",  // leave them: the farewell
    " ",  // leave the farewell: the program ends
};
constexpr std::size_t ANSWER_COUNT = std::size(ANSWERS);

// The real program writes this once before anything else.
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";

struct ModelRun {
    std::vector<ScreenSnapshot> atKeyWaits; // the model each time the game waited for a key
    ScreenSnapshot atEnd;
    std::string bytes; // all the console wrote, its closing bytes included
    int status = -1;
};

ModelRun runOnModel(bool eraseFillsBackground)
{
    ModelRun run;
    std::size_t answered = 0;
    FakeKeyboardAnswers keyboard;
    keyboard.atPrompt = [&] {
        run.atKeyWaits.push_back(snapshotModel());
        return answered < ANSWER_COUNT ? std::string(ANSWERS[answered++]) : std::string();
    };
    gameState = GameState{};
    openFakeKeyboard(keyboard, 80, 25, eraseFillsBackground);
    run.status = runGame();
    run.atEnd = snapshotModel();
    stopConsole();
    run.bytes = takeFakeOutput();
    return run;
}

// Where two byte streams part, with a little of each, for a readable failure.
std::string firstDifference(std::string_view expected, std::string_view actual)
{
    auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    auto at = static_cast<std::size_t>(mismatch.first - expected.begin());
    if (at == expected.size() && at == actual.size()) {
        return "";
    }
    constexpr std::size_t CONTEXT = 40;
    auto from = at > CONTEXT ? at - CONTEXT : 0;
    return "differ at byte " + std::to_string(at) + ":\nexpected ..." +
           testing::PrintToString(std::string(expected.substr(from, 2 * CONTEXT))) +
           "\nactual   ..." + testing::PrintToString(std::string(actual.substr(from, 2 * CONTEXT)));
}

// Each run takes well under a second. A wait that never ends (an Escape wait that never runs
// out, say) must fail it within a bound of its own instead of holding the run to CTest's limit.
constexpr unsigned TIME_BOUND_SECONDS = 30;

void giveUp(int)
{
    constexpr char MESSAGE[] = "differential test still running after its time bound: a wait "
                               "that never ends\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
    ::_exit(EXIT_FAILURE);
}

class DifferentialRealTerminal : public ::testing::TestWithParam<const char*>
{
  protected:
    void SetUp() override
    {
        std::signal(SIGALRM, giveUp);
        ::alarm(TIME_BOUND_SECONDS);
    }
    void TearDown() override
    {
        ::alarm(0);
        stopPlayedTerminal(&played);
    }
    PlayedTerminal played;
};

TEST_P(DifferentialRealTerminal, ShowsWhatTheModelHoldsAtEveryKeyWait)
{
    ModelRun model = runOnModel(terminalErasesInColour(GetParam()));
    ASSERT_EQ(model.status, 0);
    ASSERT_EQ(model.atKeyWaits.size(), ANSWER_COUNT);

    ASSERT_TRUE(startPlayedTerminal(&played, 80, 25, {std::string("TERM=") + GetParam()}));
    for (std::size_t wait = 0; wait < ANSWER_COUNT; ++wait) {
        const ScreenSnapshot& expected = model.atKeyWaits[wait];
        bool same = waitForScreen(&played, [&] {
            return snapshotDifferences(expected, snapshotTerminal(played.screen), true).empty();
        });
        ASSERT_TRUE(same) << "key wait " << wait << " (before typing "
                          << testing::PrintToString(ANSWERS[wait]) << "):\n"
                          << snapshotDifferences(expected, snapshotTerminal(played.screen), true)
                          << "model:\n"
                          << snapshotText(expected) << "terminal:\n"
                          << shownScreenText(played.screen);
        typeKeys(&played, ANSWERS[wait]);
    }
    ASSERT_TRUE(waitForEnd(&played));
    ASSERT_TRUE(WIFEXITED(played.session.status));
    EXPECT_EQ(WEXITSTATUS(played.session.status), 0);
    // Only the cells: leaving puts the terminal's cursor on a fresh line, the model's stays.
    EXPECT_EQ(snapshotDifferences(model.atEnd, snapshotTerminal(played.screen), false), "");
    EXPECT_EQ(firstDifference(std::string(HIDE_CURSOR) + model.bytes, played.session.output), "");
}

INSTANTIATE_TEST_SUITE_P(Terms, DifferentialRealTerminal,
                         ::testing::Values("xterm-256color", "screen", "tmux-256color", "linux"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                             std::string name = test.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
