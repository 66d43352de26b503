// The real terminal on standard input and output: raw mode in and out, the window's size,
// and putting the terminal back however the program ends (normal exit, a signal sent with
// kill, a crash, or a stop with job control).
//
// [SECTION] Terminal record and restoring
// [SECTION] Signals
// [SECTION] Device operations
// [SECTION] Start-up
#include "devices/terminal/terminal.h"

#include "devices/terminal/erase_colour.h"

#include "console/byte_device.h"
#include "console/console.h"
#include "console/console_device.h"
#include "console/cp437.h"
#include "console/start_up.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Terminal record and restoring
//-----------------------------------------------------------------------------

namespace
{

constexpr int KEYBOARD_FD = STDIN_FILENO;
constexpr int SCREEN_FD = STDOUT_FILENO;

struct TerminalRecord {
    termios saved;                         // the mode the terminal was found in
    termios raw;                           // the mode the game plays in
    volatile std::sig_atomic_t open;       // between start-up and the final restore
    volatile std::sig_atomic_t rawActive;  // raw mode is on and must be undone
    volatile std::sig_atomic_t repaintDue; // a resize or a continue happened
    volatile std::sig_atomic_t continued;  // a continue came since the stop handler began
    // Where a restore leaves the cursor: the lowest row drawn on (NOTHING_SENT before the first
    // frame), within the window's rows. Kept up to date at every write, read by the handlers.
    volatile std::sig_atomic_t lastDrawnRow;
    volatile std::sig_atomic_t windowRows;
    int wakeRead;  // self-pipe: a signal handler writes a byte so that a wait for keys
    int wakeWrite; // ends at once, even when the signal came just before the wait began
};

TerminalRecord terminal;

constexpr std::sig_atomic_t NOTHING_SENT = -1;

// Cancel any sequence a signal cut short, colours back to the terminal's own, cursor shown;
// then the cursor goes to the start of the line under everything drawn, for the shell's prompt.
constexpr char RESTORE_BYTES[] = "\x18\x1b[m\x1b[?25h";

// The screen is descriptor 1, always within what select can wait on.
void waitWritable()
{
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(SCREEN_FD, &writable);
    ::select(SCREEN_FD + 1, nullptr, &writable, nullptr, nullptr);
}

// Async-signal-safe: only write, select and tcsetattr.
void writeAll(const char* bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(SCREEN_FD, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EAGAIN) {
            waitWritable();
            continue;
        }
        if (written <= 0) {
            return; // the terminal is gone; there is nobody left to tell
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe, so without the C library: the decimal digits of a positive value.
char* appendNumber(char* out, int value)
{
    constexpr int DECIMAL = 10;
    constexpr int MOST_DIGITS = 10; // of a 32-bit int
    char digits[MOST_DIGITS];
    int count = 0;
    for (; value > 0; value /= DECIMAL) {
        digits[count++] = static_cast<char>('0' + value % DECIMAL);
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

// Column 1 of the last row drawn on, then a line feed (output processing is still off): the
// row under it, the window scrolling up a line when that was its last.
char* appendMoveBelowDrawing(char* out)
{
    const int row =
        terminal.lastDrawnRow < terminal.windowRows ? terminal.lastDrawnRow : terminal.windowRows;
    if (row == NOTHING_SENT) {
        *out++ = '\r'; // nothing drawn yet: a fresh line under what the shell left
        *out++ = '\n';
        return out;
    }
    *out++ = '\x1b';
    *out++ = '[';
    out = appendNumber(out, row);
    *out++ = 'H';
    if (row > 0) {
        *out++ = '\n';
    }
    return out;
}

// A handler must reach the mode's restore and the exit even when the terminal has stopped
// reading: its write gives up after a few short waits for room instead of blocking.
constexpr int HANDLER_WRITE_TRIES = 5;
constexpr long HANDLER_WAIT_US = 20000;

// Async-signal-safe: only fcntl, write and select. The screen is non-blocking for this write
// alone, and its flags go back as they were, for the shell that shares them.
void writeFromHandler(const char* bytes, std::size_t length)
{
    const int flags = ::fcntl(SCREEN_FD, F_GETFL);
    ::fcntl(SCREEN_FD, F_SETFL, flags | O_NONBLOCK);
    for (int tries = 0; length > 0 && tries < HANDLER_WRITE_TRIES; ++tries) {
        ssize_t written = ::write(SCREEN_FD, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            break; // the terminal is gone; there is nobody left to tell
        }
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(SCREEN_FD, &writable);
        timeval wait = {0, HANDLER_WAIT_US};
        ::select(SCREEN_FD + 1, nullptr, &writable, nullptr, &wait);
    }
    ::fcntl(SCREEN_FD, F_SETFL, flags);
}

void restoreFromSignal()
{
    if (!terminal.rawActive) {
        return;
    }
    terminal.rawActive = 0;
    constexpr std::size_t ROOM = 32;
    char restore[ROOM];
    std::size_t length = sizeof RESTORE_BYTES - 1;
    std::memcpy(restore, RESTORE_BYTES, length);
    length = static_cast<std::size_t>(appendMoveBelowDrawing(restore + length) - restore);
    writeFromHandler(restore, length);
    ::tcsetattr(KEYBOARD_FD, TCSANOW, &terminal.saved);
}

void enterRaw()
{
    ::tcsetattr(KEYBOARD_FD, TCSANOW, &terminal.raw);
    terminal.rawActive = 1;
}

// Each key reaches the game as it is typed, byte for byte, and nothing the game writes is
// changed on the way.
termios rawModeOf(termios mode)
{
    mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT           // a break is not Ctrl+C
                                           | ICRNL          // Enter arrives as CR, not as LF
                                           | INLCR          // nor LF as CR
                                           | IGNCR          // and CR is not dropped
                                           | ISTRIP         // all eight bits of a byte
                                           | IXON           // Ctrl+S and Ctrl+Q are keys, not flow
                                           | PARMRK);       // no marks before bytes with errors
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);          // we send CR LF ourselves
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO             // keys are not shown
                                           | ECHONL         // not even Enter
                                           | ICANON         // no line editing: each key at once
                                           | ISIG           // Ctrl+C, Ctrl+Z and Ctrl+\ are keys
                                           | IEXTEN);       // nor Ctrl+V and Ctrl+O special
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB); // no parity bit,
    mode.c_cflag |= CS8;                                    // eight data bits
    mode.c_cc[VMIN] = 1;  // a read returns as soon as one byte is there
    mode.c_cc[VTIME] = 0; // and waits for it with no timer of its own
    return mode;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Signals
//-----------------------------------------------------------------------------

namespace
{

// Every signal whose default action ends the process and that can be caught: each one gets
// the terminal back first. SIGPIPE is ignored instead (see installSignalHandlers); the
// real-time signals, numbered only at run time, are added where they are used.
constexpr int ENDING_SIGNALS[] = {
    SIGTERM,   SIGHUP, SIGINT,  SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,
    SIGTRAP,   SIGSYS, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// Every signal the game handles, besides the ending ones.
constexpr int OTHER_HANDLED_SIGNALS[] = {SIGTSTP, SIGCONT, SIGWINCH};

// The real-time signals end the process by default too.
template <typename Visit> void forEachEndingSignal(Visit visit)
{
    for (int signal : ENDING_SIGNALS) {
        visit(signal);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        visit(signal);
    }
#endif
}

// While one handler runs, every other handled signal waits: a signal landing in the middle of
// a restore (stuck writing to a full terminal, say) or of the stop handler (between setting
// raw mode and marking it so) would otherwise leave the terminal raw.
sigset_t handledSignals()
{
    sigset_t handled;
    sigemptyset(&handled);
    forEachEndingSignal([&](int signal) { sigaddset(&handled, signal); });
    for (int signal : OTHER_HANDLED_SIGNALS) {
        sigaddset(&handled, signal);
    }
    return handled;
}

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_mask = handledSignals();
    ::sigaction(signal, &action, nullptr);
}

// Put the terminal back, then die of the same signal so the parent sees the true cause.
void onEndingSignal(int signal)
{
    restoreFromSignal();
    setHandler(signal, SIG_DFL);
    ::raise(signal); // delivered as soon as this handler returns
}

// Async-signal-safe: a full pipe already holds a wake-up, so a failed write loses nothing.
void wakeWaiter()
{
    char wake = 0;
    [[maybe_unused]] ssize_t ignored = ::write(terminal.wakeWrite, &wake, 1);
}

void requestRepaint()
{
    terminal.repaintDue = 1;
    wakeWaiter();
}

sigset_t justSignal(int signal)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    return set;
}

// A stop signal sent throws away any continue still pending, so a continue that came while the
// terminal was being put back would be lost, and nothing would wake the game again. So the
// stop is raised while blocked, where a continue from then on throws it away instead; one
// that came before is seen by its handler, let run at once, and the stop is dropped.
void onStop(int)
{
    int savedErrno = errno;
    restoreFromSignal();
    terminal.continued = 0;
    setHandler(SIGTSTP, SIG_DFL); // still blocked: this handler runs with it masked
    sigset_t continueSignal = justSignal(SIGCONT);
    ::sigprocmask(SIG_UNBLOCK, &continueSignal, nullptr);
    ::raise(SIGTSTP); // pending until unblocked
    if (terminal.continued) {
        setHandler(SIGTSTP, SIG_IGN); // throws the pending stop away
    }
    sigset_t stopSignal = justSignal(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stopSignal, nullptr); // stops here until continued
    setHandler(SIGTSTP, onStop);
    // With no job control to resume it (straight under a terminal window, ssh or setsid)
    // the kernel throws the stop away and play simply goes on, so take the terminal back.
    if (terminal.open) {
        enterRaw();
        requestRepaint();
    }
    errno = savedErrno;
}

// After any stop (ours, or SIGSTOP from outside) raw mode and the screen come back.
void onContinue(int)
{
    terminal.continued = 1;
    if (!terminal.open) {
        return; // already put back for good
    }
    int savedErrno = errno;
    enterRaw();
    requestRepaint();
    errno = savedErrno;
}

void onResize(int)
{
    int savedErrno = errno;
    requestRepaint();
    errno = savedErrno;
}

void installSignalHandlers()
{
    forEachEndingSignal([](int signal) { setHandler(signal, onEndingSignal); });
    setHandler(SIGTSTP, onStop);
    setHandler(SIGCONT, onContinue);
    setHandler(SIGWINCH, onResize);
    setHandler(SIGPIPE, SIG_IGN); // a closed terminal shows up as a failed read instead
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Device operations
//-----------------------------------------------------------------------------

namespace
{

constexpr long MS_PER_SECOND = 1000;
constexpr std::int64_t NS_PER_MS = 1000000;
constexpr std::int64_t NS_PER_SECOND = MS_PER_SECOND * NS_PER_MS;

bool windowSize(int* columns, int* rows)
{
    winsize size = {};
    if (::ioctl(SCREEN_FD, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return false;
    }
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}

void terminalWrite(const char* bytes, std::size_t length)
{
    // Taken before writing: a signal in the middle of the write then still lands below all
    // that this frame may draw.
    terminal.lastDrawnRow = lastDrawnRow();
    writeAll(bytes, length);
}

void drainWakeups()
{
    char drained[64];
    while (::read(terminal.wakeRead, drained, sizeof drained) > 0) {
    }
}

// Waits until the keyboard or the wake-up pipe can be read, or the time runs out: the count of
// ready descriptors as ppoll gives it. ppoll rather than select, which cannot wait on a
// descriptor numbered FD_SETSIZE or more, where a program started with many descriptors open
// finds its wake-up pipe; its timeout is relative, so the wait needs no clock of its own.
int waitReadable(pollfd (&readable)[2], int timeoutMs)
{
    readable[0] = pollfd{KEYBOARD_FD, POLLIN, 0};
    readable[1] = pollfd{terminal.wakeRead, POLLIN, 0};
    const timespec timeout = {timeoutMs / MS_PER_SECOND,
                              static_cast<long>(timeoutMs % MS_PER_SECOND * NS_PER_MS)};
    return ::ppoll(readable, 2, timeoutMs == READ_WAIT_FOREVER ? nullptr : &timeout, nullptr);
}

int terminalRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    pollfd readable[2];
    int ready = waitReadable(readable, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return 0;
    }
    if (ready < 0) {
        return READ_CLOSED;
    }
    if (readable[1].revents != 0) {
        drainWakeups();
        return 0; // the console looks at the resize or continue before waiting again
    }
    if (capacity <= 0) {
        return 1; // only asked to wait: the keys stay for the read that takes them
    }
    ssize_t got = ::read(KEYBOARD_FD, buffer, static_cast<std::size_t>(capacity));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return 0;
    }
    if (got <= 0) {
        return READ_CLOSED; // end of input, hang-up or a read error
    }
    return static_cast<int>(got);
}

std::int64_t monotonicNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

// nanosleep against a monotonic deadline: a signal that breaks the sleep, or a change of the
// calendar clock, neither shortens nor stretches it.
void terminalSleep(int milliseconds)
{
    const std::int64_t deadline = monotonicNs() + milliseconds * NS_PER_MS;
    for (std::int64_t left = deadline - monotonicNs(); left > 0; left = deadline - monotonicNs()) {
        timespec span = {static_cast<time_t>(left / NS_PER_SECOND),
                         static_cast<long>(left % NS_PER_SECOND)};
        ::nanosleep(&span, nullptr);
    }
}

std::int64_t terminalNow()
{
    return monotonicNs() / NS_PER_MS;
}

bool terminalTakeRepaint(int* columns, int* rows)
{
    if (!terminal.repaintDue) {
        return false;
    }
    terminal.repaintDue = 0;
    if (!windowSize(columns, rows)) {
        return false;
    }
    terminal.windowRows = *rows;
    return true;
}

void terminalClose()
{
    terminal.open = 0;
    if (!terminal.rawActive) {
        return;
    }
    terminal.rawActive = 0;
    ::tcsetattr(KEYBOARD_FD, TCSADRAIN, &terminal.saved);
}

constexpr ByteDevice TERMINAL_DEVICE = {terminalWrite,
                                        terminalRead,
                                        terminalSleep,
                                        terminalNow,
                                        terminalTakeRepaint,
                                        terminalClose,
                                        /*eraseFillsBackground=*/false};

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Start-up
//-----------------------------------------------------------------------------

namespace
{

bool openWakePipe()
{
    int ends[2];
    if (::pipe(ends) != 0) {
        return false;
    }
    for (int end : ends) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    terminal.wakeRead = ends[0];
    terminal.wakeWrite = ends[1];
    return true;
}

// Glyphs go out, and typed characters are read, in the character set of the player's locale.
void followLocaleCharacterSet()
{
    std::setlocale(LC_CTYPE, "");
    useLocaleCharacterSet();
}

} // namespace

bool startTerminalConsole()
{
    if (!::isatty(KEYBOARD_FD)) {
        return refuseStart(START_INPUT_NOT_A_TERMINAL);
    }
    if (!::isatty(SCREEN_FD)) {
        return refuseStart(START_OUTPUT_NOT_A_TERMINAL);
    }
    int columns = 0;
    int rows = 0;
    if (!windowSize(&columns, &rows)) {
        return refuseStart(START_SIZE_UNKNOWN);
    }
    if (!startSizeFits(columns, rows)) {
        return false;
    }
    if (::tcgetattr(KEYBOARD_FD, &terminal.saved) != 0 || !openWakePipe()) {
        return refuseStart(START_SET_UP_FAILED, std::strerror(errno));
    }
    followLocaleCharacterSet();
    // Decided before the terminal is touched: reading the terminfo entry may fail or take its
    // time, and a player must not sit meanwhile at a raw terminal that ignores Ctrl+C.
    ByteDevice device = TERMINAL_DEVICE;
    const char* term = std::getenv("TERM");
    device.eraseFillsBackground = terminalErasesInColour(term != nullptr ? term : "");
    terminal.lastDrawnRow = NOTHING_SENT;
    terminal.windowRows = rows;
    terminal.raw = rawModeOf(terminal.saved);
    terminal.open = 1;
    installSignalHandlers();
    enterRaw();
    std::atexit(stopConsole);
    openByteConsole(device, columns, rows);
    writeAll(HIDE_CURSOR_BYTES.data(), HIDE_CURSOR_BYTES.size());
    return true;
}

bool startPlatformConsole()
{
    return startTerminalConsole();
}
