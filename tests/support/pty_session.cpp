#include "support/pty_session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void setSize(int fd, int columns, int rows)
{
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(fd, TIOCSWINSZ, &size);
}

void setEnvironment(const std::vector<std::string>& environment)
{
    for (const auto& setting : environment) {
        putenv(const_cast<char*>(setting.c_str()));
    }
}

// As a program started by a parent that leaks descriptors finds itself: the limit raised
// for them, and each one open without close-on-exec.
void inheritDescriptors(int count)
{
    constexpr rlim_t ROOM = 64;
    rlimit limit = {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min(limit.rlim_max, static_cast<rlim_t>(count) + ROOM);
    setrlimit(RLIMIT_NOFILE, &limit);
    for (int opened = 0; opened < count && dup(STDERR_FILENO) >= 0; ++opened) {
    }
}

[[noreturn]] void execProgram(const PtySession& session, const std::string& program,
                              const std::vector<std::string>& arguments)
{
    inheritDescriptors(session.inheritedDescriptors);
    if (!session.stdoutFile.empty()) {
        int file = open(session.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        close(file);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTOU, SIGPIPE}) {
        ::signal(signal, SIG_DFL);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Dies the way the program did, so our waitpid sees the program's own ending.
[[noreturn]] void passOnEnding(int status)
{
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// What a job-control shell does for a foreground job: the program gets a process group of
// its own and the terminal's foreground, and the shell stays behind in the session. Without
// it the program's group is orphaned (its parent, the test, is in another session) and Linux
// ignores stop signals there; and the shell, as session leader, is the one a hang-up signals.
[[noreturn]] void runUnderShell(const PtySession& session, const std::string& program,
                                const std::vector<std::string>& arguments, int pidPipe)
{
    ::signal(SIGHUP, SIG_IGN); // outlive the hang-up to report how the program ended
    pid_t child = fork();
    if (child == 0) {
        close(pidPipe);
        setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN); // taking the foreground from the background is allowed so
        tcsetpgrp(STDIN_FILENO, getpid());
        execProgram(session, program, arguments);
    }
    setpgid(child, child);
    (void)!write(pidPipe, &child, sizeof child);
    close(pidPipe);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    passOnEnding(status);
}

[[noreturn]] void runChild(const PtySession& session, const char* slaveName,
                           const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, int pidPipe)
{
    // Only the program's side of the terminal stays open in the child: a copy of our side
    // would keep the terminal alive after we close it.
    close(session.master);
    close(session.slave);
    setsid();
    int slave = open(slaveName, O_RDWR); // the first terminal opened becomes the controlling one
    if (slave < 0) {
        _exit(127);
    }
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    // The program writes in its locale's character set and the tests read UTF-8, whatever
    // locale runs them; a test may ask for another.
    setenv("LC_ALL", "C.UTF-8", 1);
    setEnvironment(environment);
    if (session.underShell) {
        runUnderShell(session, program, arguments, pidPipe);
    }
    close(pidPipe);
    execProgram(session, program, arguments);
}

bool readSome(PtySession* session, int timeoutMs)
{
    if (session->master < 0) {
        poll(nullptr, 0, timeoutMs); // hung up: nothing more can come
        return false;
    }
    pollfd in = {session->master, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) <= 0) {
        return false;
    }
    char buffer[4096];
    ssize_t got = read(session->master, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    session->output.append(buffer, static_cast<std::size_t>(got));
    return true;
}

} // namespace

bool startPtySession(PtySession* session, const std::string& program,
                     const std::vector<std::string>& arguments, int columns, int rows,
                     const std::vector<std::string>& environment)
{
    session->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (session->master < 0 || grantpt(session->master) != 0 || unlockpt(session->master) != 0) {
        return false;
    }
    const char* slaveName = ptsname(session->master);
    if (slaveName == nullptr) {
        return false;
    }
    std::string name = slaveName;
    session->slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    if (session->slave < 0) {
        return false;
    }
    setSize(session->slave, columns, rows);
    int pidPipe[2];
    if (pipe(pidPipe) != 0) {
        return false;
    }
    session->pid = fork();
    if (session->pid == 0) {
        close(pidPipe[0]);
        runChild(*session, name.c_str(), program, arguments, environment, pidPipe[1]);
    }
    close(pidPipe[1]);
    session->programPid = session->pid;
    if (session->pid > 0 && session->underShell &&
        read(pidPipe[0], &session->programPid, sizeof session->programPid) !=
            static_cast<ssize_t>(sizeof session->programPid)) {
        session->programPid = -1;
    }
    close(pidPipe[0]);
    return session->pid > 0 && session->programPid > 0;
}

void sendKeys(PtySession* session, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = write(session->master, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool waitForOutput(PtySession* session, std::string_view needle, int timeoutMs, std::size_t from)
{
    auto start = Clock::now();
    while (session->output.find(needle, from) == std::string::npos) {
        int left = timeoutMs - msSince(start);
        if (left <= 0) {
            return false;
        }
        readSome(session, left);
    }
    return true;
}

bool readOutput(PtySession* session, int timeoutMs)
{
    return readSome(session, timeoutMs);
}

void drainOutput(PtySession* session, int ms)
{
    auto start = Clock::now();
    for (int left = ms; left > 0; left = ms - msSince(start)) {
        readSome(session, left);
    }
}

bool waitForExit(PtySession* session, int timeoutMs, bool readMeanwhile)
{
    auto start = Clock::now();
    while (!session->exited) {
        if (readMeanwhile) {
            readSome(session, 10);
        } else {
            poll(nullptr, 0, 10);
        }
        pid_t done = waitpid(session->pid, &session->status, WNOHANG);
        if (done == session->pid) {
            session->exited = true;
            break;
        }
        if (msSince(start) > timeoutMs) {
            return false;
        }
    }
    while (readSome(session, 0)) {
    }
    return true;
}

void resizePty(PtySession* session, int columns, int rows)
{
    setSize(session->master, columns, rows);
    kill(session->programPid, SIGWINCH);
}

void hangUp(PtySession* session)
{
    close(session->master);
    session->master = -1;
}

bool isCooked(const termios& mode)
{
    return (mode.c_lflag & ECHO) && (mode.c_lflag & ICANON) && (mode.c_lflag & ISIG) &&
           (mode.c_iflag & ICRNL) && (mode.c_oflag & OPOST);
}

termios ptyMode(const PtySession* session)
{
    termios mode = {};
    tcgetattr(session->slave, &mode);
    return mode;
}

void closePtySession(PtySession* session)
{
    if (session->pid > 0 && !session->exited) {
        if (session->programPid != session->pid) {
            kill(session->programPid, SIGKILL);
        }
        kill(session->pid, SIGKILL);
        waitpid(session->pid, &session->status, 0);
        session->exited = true;
    }
    if (session->master >= 0) {
        close(session->master);
    }
    if (session->slave >= 0) {
        close(session->slave);
    }
    session->master = session->slave = -1;
}
