// Runs a program on a fresh pseudo-terminal, as a player's terminal would: type keys into
// it, collect what it draws, change the window's size, signal it, and look at the
// terminal's mode once it is gone.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct PtySession {
    // Set before starting, when wanted.
    std::string stdoutFile;       // the program's standard output goes to this file instead
    bool underShell = false;      // run as a job under a stand-in shell that owns the session
    int inheritedDescriptors = 0; // open descriptors the program starts with, besides 0-2

    int master = -1;       // our side of the terminal
    int slave = -1;        // kept open so the terminal's mode outlives the program
    pid_t pid = -1;        // the process we wait for: the program, or the stand-in shell
    pid_t programPid = -1; // the program itself
    std::string output;    // every byte the program wrote
    int status = 0;        // wait status once exited (a shell passes on the program's)
    bool exited = false;
};

// Starts `program` with the given arguments and extra environment ("NAME=value"), on a
// terminal of the given size in its usual cooked mode. False if anything failed.
bool startPtySession(PtySession* session, const std::string& program,
                     const std::vector<std::string>& arguments, int columns, int rows,
                     const std::vector<std::string>& environment = {});
void sendKeys(PtySession* session, std::string_view bytes);
// Collects output for up to timeoutMs or until `needle` has been seen after `from`.
bool waitForOutput(PtySession* session, std::string_view needle, int timeoutMs,
                   std::size_t from = 0);
// Collects what has arrived within timeoutMs; false when nothing came.
bool readOutput(PtySession* session, int timeoutMs);
// Collects output for about `ms`.
void drainOutput(PtySession* session, int ms);
// Waits for the program to end; false if it is still running after timeoutMs. Unless told
// not to, it reads what the program writes meanwhile (a terminal nobody reads fills up).
bool waitForExit(PtySession* session, int timeoutMs, bool readMeanwhile = true);
void resizePty(PtySession* session, int columns, int rows);
// The terminal goes away under the program, as when its window is closed: our side is
// closed, which hangs up the program's side.
void hangUp(PtySession* session);
// Echo, line editing, signal keys and output processing all on: the mode a shell expects.
bool isCooked(const termios& mode);
// The terminal's mode as the program left it.
termios ptyMode(const PtySession* session);
// Kills whatever is left and closes both sides.
void closePtySession(PtySession* session);
