// The real program inside a real tmux server (a private one, on a socket of its own): keys
// go in with send-keys, and the pane is read as a player sees it, through a tmux client
// attached on a terminal of its own and shown on the terminal emulator. tmux parses the
// program's bytes itself and redraws them with sequences of its own, so this checks the game
// on a second, independent terminal implementation.
#include "e2e/expected_screens.h"
#include "e2e/played_terminal.h"

#include "console/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace
{

constexpr int WAIT_MS = 8000;
constexpr int POLL_MS = 50;

class E2eTerminals : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "tmux is not installed";
        }
        socket = "crawlix-test-" + std::to_string(getpid());
        // No status line (the pane gets all 25 rows), and a finished pane stays to be read.
        config = testing::TempDir() + "crawlix_tmux.conf";
        std::ofstream(config) << "set -g status off\nset -g remain-on-exit on\n";
    }
    void TearDown() override
    {
        if (socket.empty()) {
            return;
        }
        detach();
        tmux("kill-server");
        // tmux leaves its socket file behind; it lives where tmux -L puts it.
        const char* folder = std::getenv("TMUX_TMPDIR");
        std::remove((std::string(folder != nullptr ? folder : "/tmp") + "/tmux-" +
                     std::to_string(getuid()) + "/" + socket)
                        .c_str());
    }

    int tmux(const std::string& arguments)
    {
        std::string command =
            "tmux -L " + socket + " -f " + config + " " + arguments + " </dev/null >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    std::string tmuxOutput(const std::string& arguments)
    {
        std::string command = "tmux -L " + socket + " " + arguments + " 2>/dev/null";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return output;
        }
        char buffer[4096];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, got);
        }
        pclose(pipe);
        return output;
    }

    void type(const std::string& keys) { tmux("send-keys -t game -l '" + keys + "'"); }

    // A client on a terminal of its own shows the pane as a player would see it, cells that
    // were erased in colour included (capture-pane leaves those out).
    void attach()
    {
        std::string path;
        if (FILE* pipe = popen("command -v tmux", "r"); pipe != nullptr) {
            char line[512];
            path = std::fgets(line, sizeof line, pipe) != nullptr ? line : "";
            pclose(pipe);
        }
        path.erase(path.find_last_not_of('\n') + 1);
        attached = startPlayedProgram(&client, path, {"-L", socket, "attach", "-t", "game"},
                                      PLAY_COLUMNS, PLAY_ROWS, {"TERM=xterm-256color"});
        ASSERT_TRUE(attached);
    }

    void detach()
    {
        if (attached) {
            stopPlayedTerminal(&client);
            client = PlayedTerminal{};
            attached = false;
        }
    }

    // The pane, every cell with its colours, shown on an emulator.
    ScreenSnapshot pane()
    {
        if (attached) {
            catchUp(&client, POLL_MS);
            return snapshotTerminal(client.screen);
        }
        std::string capture = tmuxOutput("capture-pane -p -e -N -t game");
        if (!capture.empty() && capture.back() == '\n') {
            capture.pop_back(); // a line break after the bottom row would scroll
        }
        std::string lines;
        for (char byte : capture) {
            lines += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
        }
        VirtualTerminal terminal;
        openVirtualTerminal(&terminal, PLAY_COLUMNS, PLAY_ROWS);
        feedVirtualTerminal(&terminal, lines);
        ScreenSnapshot shown = snapshotTerminal(terminal);
        closeVirtualTerminal(&terminal);
        return shown;
    }

    // Waits until the pane's cells are `expected`; the cursor is not captured.
    void expectPane(const ScreenSnapshot& expected, const char* what)
    {
        std::string differences;
        for (int waited = 0; waited < WAIT_MS; waited += POLL_MS) {
            differences = snapshotDifferences(expected, pane(), false);
            if (differences.empty()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        }
        ADD_FAILURE() << what << ":\n" << differences << snapshotText(pane());
    }

    std::string socket;
    std::string config;
    PlayedTerminal client;
    bool attached = false;
};

TEST_F(E2eTerminals, InsideTmuxTheGameLooksAndEndsTheSame)
{
    ASSERT_EQ(tmux("new-session -d -x 80 -y 25 -s game '" CRAWLIX_BINARY
                   "; echo crawlix ended with status $?'"),
              0);
    attach();
    expectPane(welcomeScreen(), "welcome menu");
    type("1");
    expectPane(welcomeLegendScreen(/*twoPlayers=*/false), "legend");
    type(" p");
    ScreenSnapshot paused = freshPlayingScreen(/*twoPlayers=*/false);
    paintPause(&paused);
    expectPane(paused, "fresh board under the pause banner");
    type(" x");
    expectPane(gameOverScreen("You got 0 points.", /*counted=*/false), "standings");
    type(" ");
    expectPane(farewellScreen(), "farewell");
    type(" ");
    // The pane's shell reports how the program ended, under the farewell it left (which
    // tmux may scroll up a line for its own note that the pane is finished).
    std::string text;
    for (int waited = 0; waited < WAIT_MS; waited += POLL_MS) {
        text = tmuxOutput("capture-pane -p -t game");
        if (text.find("crawlix ended with status") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    EXPECT_NE(text.find("Powered by Quorvex"), std::string::npos) << text;
    EXPECT_NE(text.find("crawlix ended with status 0"), std::string::npos) << text;
}

// tmux erases in the background colour, though its terminfo entries do not say so: the game
// erases under its own terminal type, and sends spaces under one it does not know. Either way
// every cell of the board shows in its colours.
TEST_F(E2eTerminals, InsideTmuxTheBoardShowsItsColoursUnderAnyTerminalType)
{
    for (const char* term : {"tmux-256color", "crawlix-unheard-of"}) {
        ASSERT_EQ(tmux("new-session -d -x 80 -y 25 -s game 'TERM=" + std::string(term) + " " +
                       CRAWLIX_BINARY + "'"),
                  0);
        attach();
        expectPane(welcomeScreen(), term);
        type("1");
        expectPane(welcomeLegendScreen(/*twoPlayers=*/false), term);
        type(" p");
        ScreenSnapshot paused = freshPlayingScreen(/*twoPlayers=*/false);
        paintPause(&paused);
        expectPane(paused, term);
        detach();
        tmux("kill-session -t game");
    }
}

} // namespace
