/*
 * Runs a program on a pseudo-terminal and keeps an emulated screen in step with what it writes.
 * Output gathers in the session, and catchUp feeds the part not yet shown to the emulator; the
 * waiting functions build on it, so the screen moves on only when one of them or a resize runs. A
 * start call must come first and stopPlayedTerminal last. The process queries at the end need just
 * a pid and read /proc.
 */
#include "e2e/played_terminal.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

constexpr int POLL_SLICE_MS = 20;

// /proc/PID/stat: the command may hold spaces, so fields are counted after its ')'.
std::vector<std::string> statFields(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::vector<std::string> fields;
    // The last ')' is taken because the command may itself hold one. Two characters on is the
    // state letter, so it becomes element 0. A process that is gone leaves the line empty and the
    // result too.
    auto close = line.rfind(')');
    if (close == std::string::npos) {
        return fields;
    }
    std::istringstream rest(line.substr(close + 2));
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// Field numbers of proc(5), counted from the state field (number 3).
constexpr std::size_t STATE_FIELD = 0;
constexpr std::size_t UTIME_FIELD = 14 - 3;
constexpr std::size_t STIME_FIELD = 15 - 3;
constexpr long MS_PER_SECOND = 1000;

} // namespace

bool startPlayedTerminal(PlayedTerminal* played, int columns, int rows,
                         const std::vector<std::string>& environment)
{
    // The emulator is open even when the start then fails and this returns false.
    openVirtualTerminal(&played->screen, columns, rows);
    return startPtySession(&played->session, CRAWLIX_BINARY, {}, columns, rows, environment);
}

bool startPlayedProgram(PlayedTerminal* played, const std::string& program,
                        const std::vector<std::string>& arguments, int columns, int rows,
                        const std::vector<std::string>& environment)
{
    openVirtualTerminal(&played->screen, columns, rows);
    return startPtySession(&played->session, program, arguments, columns, rows, environment);
}

void stopPlayedTerminal(PlayedTerminal* played)
{
    closePtySession(&played->session);
    closeVirtualTerminal(&played->screen);
}

void catchUp(PlayedTerminal* played, int timeoutMs)
{
    if (timeoutMs > 0) {
        readOutput(&played->session, timeoutMs);
    }
    while (readOutput(&played->session, 0)) {
    }
    const std::string& output = played->session.output;
    // Only the tail is fed: with 100 bytes shown and 130 gathered, the last 30 go in. Feeding
    // bytes twice would draw them twice.
    feedVirtualTerminal(&played->screen, std::string_view(output).substr(played->shownBytes));
    played->shownBytes = output.size();
}

bool waitForScreen(PlayedTerminal* played, const std::function<bool()>& shows, int timeoutMs)
{
    auto start = Clock::now();
    while (true) {
        // Looking comes before the deadline check, so the screen is tested at least once, even
        // with a timeout of 0.
        catchUp(played);
        if (shows()) {
            return true;
        }
        int left = timeoutMs - msSince(start);
        if (left <= 0) {
            return false;
        }
        catchUp(played, std::min(left, POLL_SLICE_MS));
    }
}

bool waitForText(PlayedTerminal* played, std::string_view text, int timeoutMs)
{
    return waitForScreen(
        played, [&] { return shownScreenText(played->screen).find(text) != std::string::npos; },
        timeoutMs);
}

void typeKeys(PlayedTerminal* played, std::string_view keys)
{
    sendKeys(&played->session, keys);
}

bool waitForEnd(PlayedTerminal* played, int timeoutMs)
{
    bool ended = waitForExit(&played->session, timeoutMs);
    catchUp(played);
    return ended;
}

void resizePlayedTerminal(PlayedTerminal* played, int columns, int rows)
{
    // Output already waiting is drawn at the old size. The emulator changes before the pty, so a
    // redraw set off by the resize meets the new size.
    catchUp(played);
    resizeVirtualTerminal(&played->screen, columns, rows);
    resizePty(&played->session, columns, rows);
}

long cpuTimeMs(pid_t pid)
{
    auto fields = statFields(pid);
    if (fields.size() <= STIME_FIELD) {
        return -1;
    }
    long ticks = std::stol(fields[UTIME_FIELD]) + std::stol(fields[STIME_FIELD]);
    // Multiplying first keeps the fraction: at 100 ticks a second, 7 ticks give 70 ms, where
    // dividing first would give 0.
    return ticks * MS_PER_SECOND / sysconf(_SC_CLK_TCK);
}

bool waitUntilBlocked(pid_t pid, int timeoutMs)
{
    auto start = Clock::now();
    while (msSince(start) < timeoutMs) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
        std::string where;
        in >> where;
        if (where.find("poll") != std::string::npos) {
            return true;
        }
        usleep(POLL_SLICE_MS * 100);
    }
    return false;
}

char processState(pid_t pid)
{
    auto fields = statFields(pid);
    return fields.empty() ? '\0' : fields[STATE_FIELD][0];
}
