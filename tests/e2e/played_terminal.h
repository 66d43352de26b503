// The real crawlix program on a pseudo-terminal, with everything it writes shown on a terminal
// emulator as it arrives, so tests can wait for and read the screen a player would see.
#pragma once

#include "support/pty_session.h"
#include "support/vterm_screen.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Generous: waits end as soon as the screen shows what is wanted.
constexpr int SCREEN_WAIT_MS = 8000;
// A process that is told to end must be gone within this.
constexpr int PROMPT_EXIT_MS = 2000;

struct PlayedTerminal {
    PtySession session;
    VirtualTerminal screen;
    std::size_t shownBytes = 0; // how much of session.output the screen has been fed
};

// Starts crawlix on a terminal of the given size; session fields (underShell, stdoutFile) may
// be set on `played` beforehand.
bool startPlayedTerminal(PlayedTerminal* played, int columns = 80, int rows = 25,
                         const std::vector<std::string>& environment = {});
// Starts another program (one that runs crawlix in turn, say) on such a terminal.
bool startPlayedProgram(PlayedTerminal* played, const std::string& program,
                        const std::vector<std::string>& arguments, int columns, int rows,
                        const std::vector<std::string>& environment = {});
void stopPlayedTerminal(PlayedTerminal* played);
// Feeds what arrived since the last call to the screen, after collecting for up to timeoutMs.
void catchUp(PlayedTerminal* played, int timeoutMs = 0);
bool waitForScreen(PlayedTerminal* played, const std::function<bool()>& shows,
                   int timeoutMs = SCREEN_WAIT_MS);
// Waits until `text` (code page 437 bytes) shows anywhere on the screen.
bool waitForText(PlayedTerminal* played, std::string_view text, int timeoutMs = SCREEN_WAIT_MS);
void typeKeys(PlayedTerminal* played, std::string_view keys);
// Waits for the program to end and shows the last of its output.
bool waitForEnd(PlayedTerminal* played, int timeoutMs = PROMPT_EXIT_MS);
// The resize as a window manager does it: terminal and emulator both change size.
void resizePlayedTerminal(PlayedTerminal* played, int columns, int rows);

// These three read /proc, so they serve Linux alone; the fault tests are their only users.
// The program's CPU time so far (user + system), in milliseconds, from /proc.
long cpuTimeMs(pid_t pid);
// Waits until the program sits blocked for input (in the kernel's poll wait, which select
// uses too, by /proc/PID/wchan): a signal sent then finds it waiting, not on its way to it.
bool waitUntilBlocked(pid_t pid, int timeoutMs = PROMPT_EXIT_MS);
// The process's state letter from /proc ('S' sleeping, 'T' stopped, ...), or 0 when gone.
char processState(pid_t pid);

// Keys as the terminal sends them.
constexpr const char* KEY_UP = "\x1b[A";
constexpr const char* KEY_DOWN = "\x1b[B";
