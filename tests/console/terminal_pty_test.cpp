// The real program on a pseudo-terminal: it takes the terminal into raw mode, and however
// it ends the terminal gets its mode, colours and cursor back.
#include "support/pty_session.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace
{

constexpr int WAIT_MS = 5000;
// The standard terminal sequence that makes the cursor visible.
constexpr const char* SHOW_CURSOR = "\x1b[?25h";

// Each test has a run of the program to itself and begins only when the welcome text is out, so no
// key is sent and no mode is read before the program has set up the terminal. If the start fails,
// the test body is skipped but the session is still closed.
class RealTerminal : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(startPtySession(&session, CRAWLIX_BINARY, {}, 80, 25));
        ASSERT_TRUE(waitForOutput(&session, "Welcome to Crawlix", WAIT_MS));
    }
    void TearDown() override { closePtySession(&session); }
    PtySession session;
};

TEST_F(RealTerminal, PlaysInRawModeWithNoKeyMakingASignal)
{
    termios mode = ptyMode(&session);
    EXPECT_FALSE(mode.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    // ICRNL would turn Enter's \r into \n, and IXON would keep Ctrl+S and Ctrl+Q for flow control.
    EXPECT_FALSE(mode.c_iflag & (ICRNL | IXON));
    sendKeys(&session, "\x03\x1a\x1c"); // Ctrl+C, Ctrl+Z, Ctrl+\ are only rejected answers
    ASSERT_TRUE(waitForOutput(&session, "Invalid input!", WAIT_MS));
    EXPECT_FALSE(waitForExit(&session, 300));
}

TEST_F(RealTerminal, ExitingLeavesTheFarewellAndACleanTerminal)
{
    sendKeys(&session, "x");
    ASSERT_TRUE(waitForOutput(&session, "Press any key to continue...", WAIT_MS));
    sendKeys(&session, " ");
    ASSERT_TRUE(waitForExit(&session, WAIT_MS));
    ASSERT_TRUE(WIFEXITED(session.status));
    EXPECT_EQ(WEXITSTATUS(session.status), 0);
    EXPECT_TRUE(isCooked(ptyMode(&session)));
    // Only output from the last farewell on counts, so a cursor shown earlier in the game cannot
    // satisfy the check.
    auto tail = session.output.substr(session.output.rfind("Thanks for playing Crawlix"));
    EXPECT_NE(tail.find(SHOW_CURSOR), std::string::npos);
    EXPECT_EQ(tail.substr(tail.size() - 2), "\r\n") << "the shell's prompt starts a new line";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RefusedStart, TooSmallATerminalGetsOneClearLineAndNoDrawing)
{
    PtySession session;
    // One column short of the minimum. The fixture is not used because its wait for the welcome
    // text would fail here.
    ASSERT_TRUE(startPtySession(&session, CRAWLIX_BINARY, {}, 79, 25));
    ASSERT_TRUE(waitForExit(&session, WAIT_MS));
    closePtySession(&session);
    ASSERT_TRUE(WIFEXITED(session.status));
    EXPECT_NE(WEXITSTATUS(session.status), 0);
    // Without a single Escape byte, no colour, cursor or clearing sequence can have been sent.
    EXPECT_EQ(session.output.find('\x1b'), std::string::npos);
    EXPECT_NE(session.output.find("79x25"), std::string::npos);
    EXPECT_NE(session.output.find("at least 80x25"), std::string::npos);
}

TEST(RefusedStart, WithoutATerminalItSaysSoOnStandardError)
{
    std::string errors = testing::TempDir() + "crawlix_errors.txt";
    // Output is discarded and errors go to a file that the shell empties first, so only this run's
    // message is counted.
    std::string command = std::string(CRAWLIX_BINARY) + " </dev/null >/dev/null 2>" + errors;
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    std::string text = readFile(errors);
    EXPECT_NE(text.find("standard input is not a terminal"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

} // namespace
