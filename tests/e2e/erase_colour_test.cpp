// The playing screen drawn whole must show every cell in its colours, backgrounds included,
// whether its blank runs went out as erases or as spaces: on libvterm, on the real program
// under terminal types that erase in colour and types unknown to the game, and inside GNU
// screen, which with its default settings erases in its own colours whatever the game asks.
#include "e2e/expected_screens.h"
#include "e2e/played_terminal.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_state.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// An SGR 40 erase of the 76 cells of a field row: sent only where erasing is trusted.
constexpr const char* FIELD_ROW_ERASE = "\x1b[76X";

struct DrawCase {
    const char* name;
    bool twoPlayers;
    bool eraseFillsBackground;
};

void PrintTo(const DrawCase& test, std::ostream* out)
{
    *out << test.name;
}

class FullDrawOnLibvterm : public ::testing::TestWithParam<DrawCase>
{
};

TEST_P(FullDrawOnLibvterm, ShowsEveryCellInItsColours)
{
    gameState = GameState{};
    gameState.twoPlayers = GetParam().twoPlayers;
    startHeadlessConsole(PLAY_COLUMNS, PLAY_ROWS, GetParam().eraseFillsBackground);
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    pauseMs(0);
    VirtualTerminal terminal;
    openVirtualTerminal(&terminal, PLAY_COLUMNS, PLAY_ROWS);
    feedVirtualTerminal(&terminal, capturedOutput());
    EXPECT_EQ(snapshotDifferences(freshPlayingScreen(GetParam().twoPlayers),
                                  snapshotTerminal(terminal), /*withCursor=*/false),
              "");
    closeVirtualTerminal(&terminal);
    EXPECT_EQ(capturedOutput().find(FIELD_ROW_ERASE) != std::string::npos,
              GetParam().eraseFillsBackground);
}

INSTANTIATE_TEST_SUITE_P(Boards, FullDrawOnLibvterm,
                         ::testing::Values(DrawCase{"OnePlayerErased", false, true},
                                           DrawCase{"TwoPlayersErased", true, true},
                                           DrawCase{"OnePlayerSpaces", false, false},
                                           DrawCase{"TwoPlayersSpaces", true, false}),
                         caseName<DrawCase>);

// The welcome menu answered for one player, then the first board under the pause banner.
void reachPausedBoard(PlayedTerminal* played)
{
    ASSERT_TRUE(waitForText(played, "1"));
    typeKeys(played, "1");
    ASSERT_TRUE(waitForText(played, "Press"));
    typeKeys(played, " p");
    ASSERT_TRUE(waitForText(played, "Crawlix paused"));
}

ScreenSnapshot pausedBoard()
{
    ScreenSnapshot screen = freshPlayingScreen(/*twoPlayers=*/false);
    paintPause(&screen);
    return screen;
}

// Waits until the terminal shows `expected`; the differences left when it never does.
std::string differencesAfterWaiting(PlayedTerminal* played, const ScreenSnapshot& expected)
{
    std::string differences;
    waitForScreen(played, [&] {
        differences = snapshotDifferences(expected, snapshotTerminal(played->screen), false);
        return differences.empty();
    });
    return differences;
}

struct TermCase {
    const char* name;
    const char* term;
    bool erased;
};

void PrintTo(const TermCase& test, std::ostream* out)
{
    *out << test.name;
}

class FullDrawOnAPty : public ::testing::TestWithParam<TermCase>
{
};

TEST_P(FullDrawOnAPty, ShowsEveryCellInItsColours)
{
    PlayedTerminal played;
    ASSERT_TRUE(startPlayedTerminal(&played, PLAY_COLUMNS, PLAY_ROWS,
                                    {std::string("TERM=") + GetParam().term}));
    reachPausedBoard(&played);
    EXPECT_EQ(differencesAfterWaiting(&played, pausedBoard()), "");
    EXPECT_EQ(played.session.output.find(FIELD_ROW_ERASE) != std::string::npos, GetParam().erased);
    stopPlayedTerminal(&played);
}

INSTANTIATE_TEST_SUITE_P(Terms, FullDrawOnAPty,
                         ::testing::Values(TermCase{"ErasingInColour", "xterm-256color", true},
                                           TermCase{"UnknownToTheGame", "crawlix-unheard-of",
                                                    false}),
                         caseName<TermCase>);

std::string commandPath(const std::string& name)
{
    std::string path;
    FILE* pipe = popen(("command -v " + name + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return path;
    }
    char buffer[512];
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        path = buffer;
        path.erase(path.find_last_not_of('\n') + 1);
    }
    pclose(pipe);
    return path;
}

constexpr const char* SESSION = "crawlix";

// The game inside GNU screen with its default settings, on a terminal the test reads.
class InsideGnuScreen : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        screen = commandPath("screen");
        if (screen.empty()) {
            GTEST_SKIP() << "GNU screen is not installed";
        }
        // Its sockets and a home of its own, so no one's .screenrc changes the defaults.
        folder = testing::TempDir() + "crawlix_gnu_screen_" + std::to_string(getpid());
        std::filesystem::create_directories(folder + "/sockets");
        std::filesystem::permissions(folder + "/sockets", std::filesystem::perms::owner_all);
    }
    void TearDown() override
    {
        if (!folder.empty()) {
            quitSession();
            stopPlayedTerminal(&played);
            std::filesystem::remove_all(folder);
        }
    }

    // Killing the screen the test started only detaches its session, which would run on with
    // the game in it after the test: the session itself is told to quit.
    void quitSession()
    {
        const std::string command = "SCREENDIR='" + folder + "/sockets' HOME='" + folder + "' '" +
                                    screen + "' -S " + SESSION + " -X quit >/dev/null 2>&1";
        [[maybe_unused]] const int ended = std::system(command.c_str()); // gone already is fine
    }

    // Runs the command in a screen window; the outer terminal claims to erase in colour.
    void start(const std::vector<std::string>& command)
    {
        std::vector<std::string> arguments = {"-q", "-S", SESSION};
        arguments.insert(arguments.end(), command.begin(), command.end());
        ASSERT_TRUE(startPlayedProgram(
            &played, screen, arguments, PLAY_COLUMNS, PLAY_ROWS,
            {"SCREENDIR=" + folder + "/sockets", "HOME=" + folder, "TERM=xterm-256color"}));
    }

    std::string screen;
    std::string folder;
    PlayedTerminal played;
};

TEST_F(InsideGnuScreen, TheFullDrawShowsEveryCellInItsColours)
{
    start({CRAWLIX_BINARY});
    reachPausedBoard(&played);
    EXPECT_EQ(differencesAfterWaiting(&played, pausedBoard()), "");
}

// The check above can see a wrong guess: told it runs on a terminal that erases in colour,
// the game erases, and screen shows those cells in the terminal's own background.
TEST_F(InsideGnuScreen, AGameWronglyToldItMayEraseInColourShowsWrongColours)
{
    start({"/usr/bin/env", "TERM=xterm-256color", CRAWLIX_BINARY});
    reachPausedBoard(&played);
    catchUp(&played, SCREEN_WAIT_MS / 8);
    EXPECT_NE(snapshotDifferences(pausedBoard(), snapshotTerminal(played.screen), false), "");
}

} // namespace
