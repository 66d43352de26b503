// Everything a terminal can do to a running game: hang up, send a signal, stop and continue
// it, change size under it, or not be a terminal at all. However the game ends it must give
// the terminal back as it found it (echo and line editing on, colours reset, cursor shown) and
// be gone within a couple of seconds; while it waits it must not spin.
// Linux only: it reads /proc and names signals with glibc's sigabbrev_np (tests/CMakeLists.txt
// leaves it out elsewhere).
#include "e2e/expected_screens.h"
#include "e2e/played_terminal.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "support/case_name.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{

constexpr const char* SHOW_CURSOR = "\x1b[?25h";
// Waiting, the game may use at most this share of the wall-clock time.
constexpr double MOST_CPU_WHILE_WAITING = 0.1;
constexpr int MEASURE_MS = 1500;

// Where a new one-player game shows its head.
const int START_SCREEN_COLUMN = boardScreenColumn(PLAYER1_START_COLUMN);
const int START_SCREEN_ROW = boardScreenRow(START_ROW);

bool raw(const termios& mode)
{
    return !(mode.c_lflag & (ECHO | ICANON | ISIG)) && !(mode.c_iflag & ICRNL);
}

// The head's screen column on the start row, or 0 when it is not there.
int headColumn(const VirtualTerminal& screen)
{
    for (int column = 1; column <= screen.columns; ++column) {
        if (shownGlyph(screen, column, START_SCREEN_ROW) == GLYPH_HEAD) {
            return column;
        }
    }
    return 0;
}

bool showsPlayingScreen(const VirtualTerminal& screen)
{
    return shownBackground(screen, 1, 1) == COLOR_LIGHT_BLUE &&
           shownBackground(screen, FRAME_COLUMNS, FRAME_ROWS) == COLOR_LIGHT_BLUE &&
           shownRowText(screen, SCORE_SCREEN_ROW).starts_with("Score: ") && headColumn(screen) > 0;
}

// The welcome menu answered for one player: the game is in play.
bool startPlaying(PlayedTerminal* played)
{
    if (!waitForText(played, "1 or 2 players, or exit?")) {
        return false;
    }
    typeKeys(played, "1");
    if (!waitForText(played, "Press any key to continue...")) {
        return false;
    }
    typeKeys(played, " ");
    return waitForScreen(played, [&] { return showsPlayingScreen(played->screen); });
}

// A step has happened: the head left its starting cell.
bool waitForAStep(PlayedTerminal* played)
{
    return waitForScreen(played, [&] { return headColumn(played->screen) > START_SCREEN_COLUMN; });
}

bool rowIsBlank(const VirtualTerminal& screen, int row)
{
    for (int column = 1; column <= screen.columns; ++column) {
        if (shownGlyph(screen, column, row) != ' ' ||
            shownBackground(screen, column, row) != COLOR_DEFAULT) {
            return false;
        }
    }
    return true;
}

// The shell's prompt goes to column 1 of the row right under the last one the game drew on.
void expectCursorOnAFreshLineBelowTheDrawing(const VirtualTerminal& screen)
{
    EXPECT_EQ(shownCursorColumn(screen), 1);
    const int row = shownCursorRow(screen);
    for (int below = row; below <= screen.rows; ++below) {
        EXPECT_TRUE(rowIsBlank(screen, below)) << "drawn on at or under the cursor: row " << below;
    }
    EXPECT_TRUE(row == 1 || !rowIsBlank(screen, row - 1)) << "a blank row above the cursor";
}

// The terminal as the game leaves it: mode back, colours and cursor back, the cursor under
// the game's drawing.
void expectTerminalGivenBack(const PlayedTerminal& played)
{
    EXPECT_TRUE(isCooked(ptyMode(&played.session)));
    EXPECT_TRUE(played.screen.cursorVisible);
    EXPECT_TRUE(penIsDefault(played.screen));
    expectCursorOnAFreshLineBelowTheDrawing(played.screen);
}

class Fault : public ::testing::Test
{
  protected:
    void TearDown() override { stopPlayedTerminal(&played); }
    PlayedTerminal played;
};

//-----------------------------------------------------------------------------
// Hang-up
//-----------------------------------------------------------------------------

struct HangUpCase {
    const char* name;
    bool underShell; // a shell owns the session: the hang-up signal goes to it, not the game
    bool inPlay;     // or waiting at the welcome menu
};

// Test names and failure messages show the case by its name.
void PrintTo(const HangUpCase& test, std::ostream* out)
{
    *out << test.name;
}

class FaultHangUp : public Fault, public ::testing::WithParamInterface<HangUpCase>
{
};

TEST_P(FaultHangUp, TheGameEndsPromptly)
{
    played.session.underShell = GetParam().underShell;
    ASSERT_TRUE(startPlayedTerminal(&played));
    if (GetParam().inPlay) {
        ASSERT_TRUE(startPlaying(&played));
    } else {
        ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    }
    hangUp(&played.session);
    ASSERT_TRUE(waitForEnd(&played)) << "still running after the terminal went away";
    const int status = played.session.status;
    if (GetParam().underShell) {
        // Only end of input tells the game: it ends through its one exit path.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), EXIT_KEYBOARD_LOST);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGHUP);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultHangUp,
                         ::testing::Values(HangUpCase{"SignalledInPlay", false, true},
                                           HangUpCase{"SignalledAtTheMenu", false, false},
                                           HangUpCase{"EndOfInputInPlay", true, true},
                                           HangUpCase{"EndOfInputAtTheMenu", true, false}),
                         caseName<HangUpCase>);

//-----------------------------------------------------------------------------
// Signals sent with kill, at the menu or in the middle of a game
//-----------------------------------------------------------------------------

struct SignalCase {
    int signal;
    bool inPlay; // or waiting at the welcome menu
};

// glibc names the real-time signals only by their distance from the first and last.
std::string signalName(int signal)
{
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return signal - SIGRTMIN <= SIGRTMAX - signal ? "RTMIN" + std::to_string(signal - SIGRTMIN)
                                                      : "RTMAX" + std::to_string(SIGRTMAX - signal);
    }
    return sigabbrev_np(signal);
}

void PrintTo(const SignalCase& test, std::ostream* out)
{
    *out << signalName(test.signal) << (test.inPlay ? " in play" : " at the menu");
}

class FaultSignal : public Fault, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(FaultSignal, RestoresTheTerminalAndDiesOfTheSameSignal)
{
    ASSERT_TRUE(startPlayedTerminal(&played));
    if (GetParam().inPlay) {
        ASSERT_TRUE(startPlaying(&played));
        ASSERT_TRUE(waitForAStep(&played));
    } else {
        ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    }
    kill(played.session.programPid, GetParam().signal);
    ASSERT_TRUE(waitForEnd(&played));
    ASSERT_TRUE(WIFSIGNALED(played.session.status));
    EXPECT_EQ(WTERMSIG(played.session.status), GetParam().signal);
    expectTerminalGivenBack(played);
}

// The everyday ones at the menu and in play; every other signal that ends a process by
// default and can be caught, in play.
std::vector<SignalCase> everySignalAtTheMenuAndInPlay()
{
    std::vector<SignalCase> cases;
    for (bool inPlay : {false, true}) {
        for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
            cases.push_back(SignalCase{signal, inPlay});
        }
    }
    for (int signal :
         {SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
          SIGPOLL, SIGPWR, SIGSTKFLT, SIGABRT, SIGBUS, SIGFPE, SIGSEGV}) {
        cases.push_back(SignalCase{signal, true});
    }
    for (int signal : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
        cases.push_back(SignalCase{signal, true});
    }
    return cases;
}

// sigabbrev_np is glibc's: these names, like the rest of this file, are for Linux.
INSTANTIATE_TEST_SUITE_P(Signals, FaultSignal, ::testing::ValuesIn(everySignalAtTheMenuAndInPlay()),
                         [](const ::testing::TestParamInfo<SignalCase>& test) {
                             return signalName(test.param.signal) +
                                    (test.param.inPlay ? "InPlay" : "AtTheMenu");
                         });

// Two players' scores fill the bottom row: the window scrolls up a line for the prompt.
TEST_F(Fault, ASignalInATwoPlayerGameLeavesTheScoresAboveThePrompt)
{
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    typeKeys(&played, "2");
    ASSERT_TRUE(waitForText(&played, "Press any key to continue..."));
    typeKeys(&played, " ");
    ASSERT_TRUE(waitForText(&played, "Player 2: "));
    kill(played.session.programPid, SIGTERM);
    ASSERT_TRUE(waitForEnd(&played));
    expectTerminalGivenBack(played);
    EXPECT_EQ(shownCursorRow(played.screen), SCORE_SCREEN_ROW + 1);
    EXPECT_TRUE(shownRowText(played.screen, SCORE_SCREEN_ROW).starts_with("Player 2: "));
}

// Held for a small window, the game has drawn only the notice: the prompt goes under it.
TEST_F(Fault, ASignalWhileHeldLeavesThePromptUnderTheNotice)
{
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(startPlaying(&played));
    resizePlayedTerminal(&played, 40, 10);
    ASSERT_TRUE(waitForText(&played, "terminal is 40x10. Enlarge it to go on."));
    kill(played.session.programPid, SIGTERM);
    ASSERT_TRUE(waitForEnd(&played));
    expectTerminalGivenBack(played);
    EXPECT_EQ(shownCursorRow(played.screen), 3) << "the notice fills two rows";
}

//-----------------------------------------------------------------------------
// Not a terminal
//-----------------------------------------------------------------------------

TEST_F(Fault, OutputToAFileGetsOneClearLineAndNoDrawing)
{
    std::string file = testing::TempDir() + "crawlix_stdout.txt";
    played.session.stdoutFile = file;
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(waitForEnd(&played));
    ASSERT_TRUE(WIFEXITED(played.session.status));
    EXPECT_NE(WEXITSTATUS(played.session.status), 0);
    // Standard error still goes to the terminal, where the player reads it.
    const std::string& said = played.session.output;
    EXPECT_NE(said.find("standard output is not a terminal"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
    std::ifstream written(file);
    std::stringstream contents;
    contents << written.rdbuf();
    EXPECT_EQ(contents.str(), "");
    EXPECT_TRUE(isCooked(ptyMode(&played.session)));
}

// A terminfo entry that is no regular file, or far larger than any entry, is not read: the
// game starts as promptly as ever, and it never sits at a raw terminal meanwhile.
struct HostileEntryCase {
    const char* name;
    const char* linkTo; // the entry is a link to this, or else:
    bool fifo;          // a named pipe nobody writes to, or else a huge regular file
};

void PrintTo(const HostileEntryCase& test, std::ostream* out)
{
    *out << test.name;
}

class FaultHostileTerminfo : public Fault, public ::testing::WithParamInterface<HostileEntryCase>
{
};

TEST_P(FaultHostileTerminfo, StartsPromptly)
{
    constexpr std::size_t HUGE_BYTES = 64 * 1024 * 1024;
    const std::string folder = testing::TempDir() + "crawlix_hostile_" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/c");
    const std::string entry = folder + "/c/crawlix-hostile";
    if (GetParam().linkTo != nullptr) {
        std::filesystem::create_symlink(GetParam().linkTo, entry);
    } else if (GetParam().fifo) {
        ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
    } else {
        std::ofstream(entry).close();
        std::filesystem::resize_file(entry, HUGE_BYTES); // sparse: no disk is spent
    }
    ASSERT_TRUE(
        startPlayedTerminal(&played, 80, 25, {"TERM=crawlix-hostile", "TERMINFO=" + folder}));
    EXPECT_TRUE(waitForText(&played, "1 or 2 players, or exit?", PROMPT_EXIT_MS))
        << "no menu within " << PROMPT_EXIT_MS << " ms";
    stopPlayedTerminal(&played);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Entries, FaultHostileTerminfo,
                         ::testing::Values(HostileEntryCase{"Fifo", nullptr, true},
                                           HostileEntryCase{"EndlessDevice", "/dev/zero", false},
                                           HostileEntryCase{"HugeFile", nullptr, false}),
                         [](const ::testing::TestParamInfo<HostileEntryCase>& test) {
                             return std::string(test.param.name);
                         });

// Started with so many descriptors open that the wake-up pipe lands above FD_SETSIZE, where
// select could not wait on it, the game plays as always.
TEST_F(Fault, MoreInheritedDescriptorsThanSelectTakesStillPlay)
{
    played.session.inheritedDescriptors = FD_SETSIZE + 80;
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(startPlaying(&played));
    ASSERT_TRUE(waitForAStep(&played));
}

TEST_F(Fault, ManyInheritedDescriptorsBelowTheLimitStillPlay)
{
    played.session.inheritedDescriptors = FD_SETSIZE - 80;
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(startPlaying(&played));
    ASSERT_TRUE(waitForAStep(&played));
}

//-----------------------------------------------------------------------------
// Stop and continue
//-----------------------------------------------------------------------------

bool waitForState(pid_t pid, char state)
{
    for (int waited = 0; waited < PROMPT_EXIT_MS; waited += 10) {
        if (processState(pid) == state) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

TEST_F(Fault, AStopGivesTheTerminalBackAndContinuingRepaintsEverything)
{
    played.session.underShell = true; // stops are ignored without a shell's job control
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    typeKeys(&played, "1");
    ASSERT_TRUE(waitForText(&played, "Press any key to continue..."));
    typeKeys(&played, " p");
    ASSERT_TRUE(waitForText(&played, "Crawlix paused"));
    ScreenSnapshot paused = snapshotTerminal(played.screen);

    const pid_t game = played.session.programPid;
    ASSERT_TRUE(waitUntilBlocked(game));
    kill(game, SIGTSTP);
    ASSERT_TRUE(waitForState(game, 'T'));
    catchUp(&played, 100);
    expectTerminalGivenBack(played);

    std::size_t continuedAt = played.session.output.size();
    kill(game, SIGCONT);
    // Only what was written after continuing, on a blank terminal, must show the whole screen.
    VirtualTerminal repainted;
    openVirtualTerminal(&repainted, 80, 25);
    std::size_t fed = continuedAt;
    bool whole = waitForScreen(&played, [&] {
        feedVirtualTerminal(&repainted, std::string_view(played.session.output).substr(fed));
        fed = played.session.output.size();
        return snapshotDifferences(paused, snapshotTerminal(repainted), false).empty();
    });
    EXPECT_TRUE(whole) << snapshotDifferences(paused, snapshotTerminal(repainted), false);
    closeVirtualTerminal(&repainted);
    EXPECT_TRUE(raw(ptyMode(&played.session)));
    EXPECT_FALSE(played.screen.cursorVisible);
    EXPECT_EQ(snapshotDifferences(paused, snapshotTerminal(played.screen), false), "");

    typeKeys(&played, " x"); // and the game still plays
    EXPECT_TRUE(waitForText(&played, "You got 0 points."));
}

// Where the process waits in the kernel (Linux's /proc).
std::string kernelWait(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    in >> where;
    return where;
}

// Blocked writing to a terminal nobody reads, the game waits in the kernel's tty write.
bool waitUntilWriteBlocks(PlayedTerminal* played)
{
    constexpr int PAIRS_PER_ROUND = 50;
    constexpr int MOST_ROUNDS = 50;
    std::string rejected; // answers the menu rejects, no two alike in a row
    for (int pair = 0; pair < PAIRS_PER_ROUND; ++pair) {
        rejected += "zy";
    }
    for (int round = 0; round < MOST_ROUNDS; ++round) {
        sendKeys(&played->session, rejected);
        usleep(20000);
        if (kernelWait(played->session.programPid) == "wait_woken") {
            return true;
        }
    }
    return false;
}

// A second ending signal landing while the first one's restore is stuck writing to a full
// terminal must wait for that restore, not cut it short.
TEST_F(Fault, ASecondSignalDuringTheRestoreWaitsForIt)
{
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    ASSERT_TRUE(waitUntilWriteBlocks(&played));
    const pid_t game = played.session.programPid;
    kill(game, SIGTERM);
    usleep(100000); // into the restore's write, which waits for room
    kill(game, SIGHUP);
    ASSERT_TRUE(waitForEnd(&played));
    ASSERT_TRUE(WIFSIGNALED(played.session.status));
    const int ending = WTERMSIG(played.session.status);
    EXPECT_TRUE(ending == SIGTERM || ending == SIGHUP) << ending;
    EXPECT_TRUE(isCooked(ptyMode(&played.session)));
}

// A terminal that has stopped reading must not keep a signalled game alive: the restore in the
// handler gives up on the write and the game ends, its terminal's mode given back, while
// nobody reads yet.
TEST_F(Fault, ASignalEndsTheGameOnATerminalThatStoppedReading)
{
    constexpr int ENDS_WITHIN_MS = 1000;
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    ASSERT_TRUE(waitUntilWriteBlocks(&played));
    const pid_t game = played.session.programPid;
    kill(game, SIGWINCH);
    usleep(20000);
    kill(game, SIGTERM);
    EXPECT_TRUE(waitForExit(&played.session, ENDS_WITHIN_MS, /*readMeanwhile=*/false))
        << "still in the handler's write a second after the signal";
    EXPECT_TRUE(isCooked(ptyMode(&played.session)));
    ASSERT_TRUE(waitForEnd(&played));
    ASSERT_TRUE(WIFSIGNALED(played.session.status));
    EXPECT_EQ(WTERMSIG(played.session.status), SIGTERM);
}

// A continue that comes while the game is still giving the terminal back for a stop must not
// be lost: the game must not stay stopped after it. A terminal that has stopped reading holds
// the game in that restore long enough for the continue to land there every time.
TEST_F(Fault, AContinueDuringTheStopsRestoreIsNotLost)
{
    constexpr int IN_THE_RESTORE_US = 30000;
    constexpr int SETTLE_MS = 500;
    played.session.underShell = true; // stops are ignored without a shell's job control
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    ASSERT_TRUE(waitUntilWriteBlocks(&played));
    const pid_t game = played.session.programPid;
    kill(game, SIGTSTP);
    usleep(IN_THE_RESTORE_US);
    kill(game, SIGCONT);
    drainOutput(&played.session, SETTLE_MS); // the terminal reads again
    EXPECT_NE(processState(game), 'T') << "stopped for good after the continue";
    kill(game, SIGCONT); // so the rest can go on either way
    catchUp(&played, SETTLE_MS);
    typeKeys(&played, "1");
    EXPECT_TRUE(waitForText(&played, "Press any key to continue..."));
}

// Run straight by a terminal window (as its session leader, no shell between), the game's
// process group is orphaned and Linux throws the stop away: the game must carry on in raw
// mode with its screen, not keep running in the cooked mode it gave back for the stop.
TEST_F(Fault, AStopThatCannotHappenLeavesTheGamePlayable)
{
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    std::size_t stoppedAt = played.session.output.size();
    ASSERT_TRUE(waitUntilBlocked(played.session.programPid));
    kill(played.session.programPid, SIGTSTP);
    ASSERT_TRUE(waitForScreen(&played, [&] {
        return played.session.output.find(SHOW_CURSOR, stoppedAt) != std::string::npos;
    })) << "the terminal is given back for the stop";
    EXPECT_TRUE(waitForScreen(&played, [&] { return !played.screen.cursorVisible; }))
        << "and taken again at once";
    EXPECT_NE(processState(played.session.programPid), 'T');
    EXPECT_TRUE(raw(ptyMode(&played.session)));
    typeKeys(&played, "1"); // no Enter: a raw keyboard hands it over at once
    EXPECT_TRUE(waitForText(&played, "Press any key to continue..."));
}

//-----------------------------------------------------------------------------
// Resizing
//-----------------------------------------------------------------------------

TEST_F(Fault, GrowingDuringPlayRepaintsTheWholeBoard)
{
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(startPlaying(&played));
    resizePlayedTerminal(&played, 100, 30);
    std::size_t resizedAt = played.session.output.size();
    VirtualTerminal repainted;
    openVirtualTerminal(&repainted, 100, 30);
    std::size_t fed = resizedAt;
    bool whole = waitForScreen(&played, [&] {
        feedVirtualTerminal(&repainted, std::string_view(played.session.output).substr(fed));
        fed = played.session.output.size();
        return showsPlayingScreen(repainted);
    });
    EXPECT_TRUE(whole) << shownScreenText(repainted);
    catchUp(&played);
    EXPECT_EQ(
        snapshotDifferences(snapshotTerminal(repainted), snapshotTerminal(played.screen), false),
        "");
    closeVirtualTerminal(&repainted);
}

TEST_F(Fault, ShrinkingHoldsTheGameUntilTheSizeIsBack)
{
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(startPlaying(&played));
    ASSERT_TRUE(waitForAStep(&played));
    catchUp(&played);
    const int headBefore = headColumn(played.screen);
    resizePlayedTerminal(&played, 70, 20);
    ASSERT_TRUE(waitForText(&played, "Crawlix needs at least 80x25; this terminal is 70x20."));

    // Keys typed at the notice are thrown away: a player busy with the window must not steer.
    typeKeys(&played, "p");
    std::size_t heldAt = played.session.output.size();
    long cpuBefore = cpuTimeMs(played.session.programPid);
    drainOutput(&played.session, MEASURE_MS);
    long cpuUsed = cpuTimeMs(played.session.programPid) - cpuBefore;
    EXPECT_EQ(played.session.output.size(), heldAt) << "nothing is drawn while held";
    EXPECT_LT(static_cast<double>(cpuUsed), MOST_CPU_WHILE_WAITING * MEASURE_MS);

    resizePlayedTerminal(&played, 80, 25);
    std::size_t backAt = played.session.output.size();
    VirtualTerminal repainted;
    openVirtualTerminal(&repainted, 80, 25);
    bool whole = waitForScreen(&played, [&] {
        feedVirtualTerminal(&repainted, std::string_view(played.session.output).substr(backAt));
        backAt = played.session.output.size();
        return showsPlayingScreen(repainted);
    });
    ASSERT_TRUE(whole) << shownScreenText(repainted);
    // Six steps fall due in the time held; at most the one under way as the window shrank,
    // and one more as it came back, were made.
    int headAfter = headColumn(repainted);
    closeVirtualTerminal(&repainted);
    EXPECT_GE(headAfter, headBefore);
    EXPECT_LE(headAfter, headBefore + 2);
    EXPECT_TRUE(waitForScreen(&played, [&] { return headColumn(played.screen) > headAfter; }))
        << "play goes on after the hold";
    EXPECT_EQ(played.session.output.find("Crawlix paused"), std::string::npos);
}

// The same on the headless console: a resize at a known moment of virtual time.
struct ResizeRun {
    std::string bytes;
    ScreenSnapshot model;
    int headColumn;
};

constexpr std::int64_t PLAY_STARTS_MS = 10;

ResizeRun playWithResizes(const std::vector<std::tuple<int, int, std::int64_t>>& resizes,
                          std::int64_t lastKeyMs)
{
    startHeadlessGame();
    scriptInput("1", 0);
    scriptInput(" ", PLAY_STARTS_MS);
    for (auto [columns, rows, atMs] : resizes) {
        scriptResize(columns, rows, PLAY_STARTS_MS + atMs);
    }
    scriptInput("z", PLAY_STARTS_MS + lastKeyMs); // a key that does nothing in play
    runGameSeeded(1);
    ResizeRun run{capturedOutput(), snapshotModel(), 0};
    for (int column = 1; column <= screenColumns(); ++column) {
        if (cellGlyph(column, START_SCREEN_ROW) == GLYPH_HEAD) {
            run.headColumn = column;
        }
    }
    return run;
}

// Feeds the bytes to a terminal that changes size where the console starts over: at the
// notice for a small window and at each repaint.
ScreenSnapshot shownAfterResizes(const std::string& bytes,
                                 const std::vector<std::pair<int, int>>& sizes)
{
    VirtualTerminal terminal;
    openVirtualTerminal(&terminal, 80, 25);
    std::size_t from = 0;
    for (auto [columns, rows] : sizes) {
        const char* marker =
            columns < 80 || rows < 25 ? "\x1b[m\x1b[H\x1b[2JCrawlix needs" : "\x1b[?25l";
        std::size_t at = bytes.find(marker, from);
        feedVirtualTerminal(&terminal, std::string_view(bytes).substr(from, at - from));
        resizeVirtualTerminal(&terminal, columns, rows);
        from = at;
    }
    feedVirtualTerminal(&terminal, std::string_view(bytes).substr(from));
    ScreenSnapshot shown = snapshotTerminal(terminal);
    closeVirtualTerminal(&terminal);
    return shown;
}

TEST(FaultHeadlessResize, GrowingRepaintsOnTheNextTickAndKeepsPlaying)
{
    ResizeRun run = playWithResizes({{100, 30, 1000}}, 2000);
    EXPECT_EQ(run.model.columns, 100);
    EXPECT_EQ(run.model.rows, 30);
    EXPECT_EQ(run.headColumn, START_SCREEN_COLUMN + 8)
        << "eight steps in two seconds, as without the resize";
    EXPECT_EQ(snapshotDifferences(run.model, shownAfterResizes(run.bytes, {{100, 30}}), true), "");
}

TEST(FaultHeadlessResize, ShrinkingHoldsTheGameWithoutSteps)
{
    ResizeRun held = playWithResizes({{70, 20, 1000}, {80, 25, 3000}}, 4000);
    ResizeRun unheld = playWithResizes({}, 2000);
    EXPECT_NE(held.bytes.find("Crawlix needs at least 80x25; this terminal is 70x20."),
              std::string::npos);
    EXPECT_EQ(held.headColumn, unheld.headColumn) << "the two held seconds made no steps";
    EXPECT_EQ(
        snapshotDifferences(held.model, shownAfterResizes(held.bytes, {{70, 20}, {80, 25}}), true),
        "");
}

//-----------------------------------------------------------------------------
// No busy loop
//-----------------------------------------------------------------------------

TEST_F(Fault, WaitingAtAPromptOrPlayingUsesLittleCpu)
{
    ASSERT_TRUE(startPlayedTerminal(&played));
    ASSERT_TRUE(waitForText(&played, "1 or 2 players, or exit?"));
    const pid_t game = played.session.programPid;
    long before = cpuTimeMs(game);
    drainOutput(&played.session, MEASURE_MS);
    long atPrompt = cpuTimeMs(game) - before;

    ASSERT_TRUE(startPlaying(&played));
    before = cpuTimeMs(game);
    drainOutput(&played.session, MEASURE_MS);
    long inPlay = cpuTimeMs(game) - before;
    catchUp(&played);
    ASSERT_TRUE(showsPlayingScreen(played.screen)) << "still playing all along";

    EXPECT_LT(static_cast<double>(atPrompt), MOST_CPU_WHILE_WAITING * MEASURE_MS);
    EXPECT_LT(static_cast<double>(inPlay), MOST_CPU_WHILE_WAITING * MEASURE_MS);
}

} // namespace
