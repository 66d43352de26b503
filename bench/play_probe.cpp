// What the real game costs the machine while someone plays: it runs the crawlix binary on a
// pseudo-terminal, steers a one-player game along a zigzag for a minute (or the seconds given
// on the command line), and reads the game's CPU time, resident memory and write calls from
// /proc at the start of play, every ten seconds, and at the end.
#include "support/pty_session.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int DEFAULT_SECONDS = 60;
constexpr int SAMPLE_EVERY_SECONDS = 10;
constexpr int START_WAIT_MS = 5000;
constexpr int POLL_MS = 10;
constexpr double TICK_MS = 50;
constexpr double CPU_BUDGET_PERCENT = 0.3;

// Every step draws exactly one head (a step that takes the food redraws the board, which
// holds one head too), so counting heads in the output counts steps.
constexpr std::string_view HEAD_GLYPH = "\xc3\xb6";

struct Leg {
    const char* key; // the arrow that starts this leg
    int steps;
};

// From column 40, row 10, heading right: across and two rows down, over and over. Every leg
// keeps ten columns from the sides, so a step counted late or early still never kills.
constexpr std::array LEGS = {
    Leg{"\x1b[C", 30}, Leg{"\x1b[B", 2}, Leg{"\x1b[D", 60}, Leg{"\x1b[B", 2},
    Leg{"\x1b[C", 60}, Leg{"\x1b[B", 2}, Leg{"\x1b[D", 60}, Leg{"\x1b[B", 2},
    Leg{"\x1b[C", 60}, Leg{"\x1b[B", 2}, Leg{"\x1b[D", 60},
};

struct Sample {
    double seconds;  // since play began
    double cpuMs;    // user plus system time, from the scheduler's nanosecond count
    long rssKb;      // VmRSS
    long peakKb;     // VmHWM, the peak resident set
    long writeCalls; // syscw: write system calls so far
    long steps;      // steps seen so far
};

std::string readProc(pid_t pid, const char* file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after `field` in a "Name: value" file such as status or io.
long procField(const std::string& text, const std::string& field)
{
    const auto at = text.find(field);
    if (at == std::string::npos) {
        return -1;
    }
    return std::strtol(text.c_str() + at + field.size(), nullptr, 10);
}

double cpuMs(pid_t pid)
{
    constexpr double NS_PER_MS = 1e6;
    return std::strtod(readProc(pid, "schedstat").c_str(), nullptr) / NS_PER_MS;
}

Sample sample(pid_t pid, Clock::time_point playStart, long steps)
{
    const std::string status = readProc(pid, "status");
    const std::chrono::duration<double> since = Clock::now() - playStart;
    return Sample{since.count(),
                  cpuMs(pid),
                  procField(status, "VmRSS:"),
                  procField(status, "VmHWM:"),
                  procField(readProc(pid, "io"), "syscw:"),
                  steps};
}

void printSample(const Sample& at)
{
    std::printf("%7.1f s %10.1f ms %9ld kB %9ld kB %12ld %8ld\n", at.seconds, at.cpuMs, at.rssKb,
                at.peakKb, at.writeCalls, at.steps);
}

long countSteps(const std::string& output, std::size_t from)
{
    long heads = 0;
    for (auto at = output.find(HEAD_GLYPH, from); at != std::string::npos;
         at = output.find(HEAD_GLYPH, at + HEAD_GLYPH.size())) {
        ++heads;
    }
    return heads;
}

// Answers the welcome menu; the board is up when this returns true.
bool startPlaying(PtySession* session, std::size_t* boardAt)
{
    if (!waitForOutput(session, "1 or 2 players", START_WAIT_MS)) {
        return false;
    }
    sendKeys(session, "1");
    if (!waitForOutput(session, "Press any key to continue...", START_WAIT_MS)) {
        return false;
    }
    *boardAt = session->output.size();
    sendKeys(session, " ");
    return waitForOutput(session, "Score: 0", START_WAIT_MS, *boardAt);
}

// Sends the next leg's arrow as soon as the step before it has been seen.
void steer(PtySession* session, long steps, std::size_t* leg, long* legEnds)
{
    while (*leg < LEGS.size() && steps >= *legEnds) {
        ++*leg;
        if (*leg < LEGS.size()) {
            sendKeys(session, LEGS[*leg].key);
            *legEnds += LEGS[*leg].steps;
        }
    }
}

void printVerdict(const Sample& first, const Sample& last)
{
    const double seconds = last.seconds - first.seconds;
    const double cpuPercent = (last.cpuMs - first.cpuMs) / (seconds * 10.0);
    const double ticks = seconds * 1000.0 / TICK_MS;
    std::printf("\nplayed %.1f s, %ld steps\n", seconds, last.steps - first.steps);
    std::printf("CPU: %.1f ms = %.3f%% of one core (budget %.1f%%): %s\n", last.cpuMs - first.cpuMs,
                cpuPercent, CPU_BUDGET_PERCENT, cpuPercent < CPU_BUDGET_PERCENT ? "met" : "MISSED");
    std::printf("peak resident memory: %ld kB at start, %ld kB at end: %s\n", first.peakKb,
                last.peakKb, last.peakKb <= first.peakKb ? "no growth" : "GREW");
    std::printf("write calls: %.3f per tick, %.2f per step\n",
                static_cast<double>(last.writeCalls - first.writeCalls) / ticks,
                static_cast<double>(last.writeCalls - first.writeCalls) /
                    static_cast<double>(last.steps - first.steps));
}

// The game ends as a player would end it: Exit, then a key for each of the last two screens.
void quitGame(PtySession* session)
{
    const std::size_t from = session->output.size();
    sendKeys(session, "x");
    if (waitForOutput(session, "Press any key", START_WAIT_MS, from)) {
        sendKeys(session, " ");
    }
    if (waitForOutput(session, "Thanks for playing", START_WAIT_MS, from)) {
        sendKeys(session, " ");
    }
    waitForExit(session, START_WAIT_MS);
}

} // namespace

int main(int argc, char** argv)
{
    const char* binary = argc > 1 ? argv[1] : CRAWLIX_BINARY;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : DEFAULT_SECONDS;
    PtySession session;
    std::size_t boardAt = 0;
    if (!startPtySession(&session, binary, {}, COLUMNS, ROWS) ||
        !startPlaying(&session, &boardAt)) {
        std::fprintf(stderr, "play_probe: could not start a game of %s\n", binary);
        closePtySession(&session);
        return EXIT_FAILURE;
    }
    const Clock::time_point playStart = Clock::now();
    const long stepsBefore = countSteps(session.output, boardAt);
    std::printf("%9s %13s %12s %12s %12s %8s\n", "time", "CPU", "VmRSS", "VmHWM", "write calls",
                "steps");
    const Sample first = sample(session.pid, playStart, 0);
    printSample(first);
    Sample last = first;
    std::size_t leg = 0;
    long legEnds = LEGS[0].steps;
    for (int second = 1; second <= seconds; ++second) {
        const Clock::time_point until = playStart + std::chrono::seconds(second);
        long steps = 0;
        while (Clock::now() < until) {
            drainOutput(&session, POLL_MS);
            steps = countSteps(session.output, boardAt) - stepsBefore;
            steer(&session, steps, &leg, &legEnds);
        }
        last = sample(session.pid, playStart, steps);
        if (second % SAMPLE_EVERY_SECONDS == 0 || second == seconds) {
            printSample(last);
        }
    }
    const bool died = session.output.find("Game Over", boardAt) != std::string::npos;
    printVerdict(first, last);
    quitGame(&session);
    closePtySession(&session);
    if (died) {
        std::printf("the game ended in a death during the run: the figures are not of play\n");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
