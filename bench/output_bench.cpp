// What the game's drawing costs on the wire: bytes and write calls for a full board draw, for
// steps along a path with turns and for a whole scripted game, each beside what a naive encoding
// of the very same console operations would send, and how long a draw and a step take. Runs on
// the headless console; the last lines printed say whether each budget is met.
//
// [SECTION] Naive encoder
// [SECTION] Tallies and games
// [SECTION] Paths
// [SECTION] Scripted play
// [SECTION] Budgets and summary
// [SECTION] Benchmarks
#include "console/console.h"
#include "console/cp437.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "engine/movement.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Naive encoder
//-----------------------------------------------------------------------------

// The bench is linked with --wrap for each drawing operation of the console, so every call the
// game makes comes here first: the naive encoder adds what it would send for that very call,
// then the console's own operation runs. The naive encoder holds nothing back and remembers
// nothing: an SGR with both colours for every setColor, an absolute CUP for every moveCursor,
// text as it comes (line breaks as CR LF, glyphs in UTF-8), one write per call.

namespace
{

struct NaiveRecord {
    bool counting; // off while the bench times the console, so the timings are the console's
    long bytes;    // what the naive encoding sent since the tally began
    long writes;   // its write calls: one per operation that sends anything
};

NaiveRecord naive;

void naiveSend(const std::string& bytes)
{
    if (!naive.counting || bytes.empty()) {
        return;
    }
    naive.bytes += static_cast<long>(bytes.size());
    ++naive.writes;
}

constexpr int PC_BRIGHT = 8;
constexpr int PC_BASE_COLORS = 7;
// SGR codes: the eight colours start here, the bright ones there, and the default has its own.
constexpr int SGR_FOREGROUND = 30;
constexpr int SGR_BRIGHT_FOREGROUND = 90;
constexpr int SGR_DEFAULT_FOREGROUND = 39;
constexpr int SGR_BACKGROUND = 40;
constexpr int SGR_BRIGHT_BACKGROUND = 100;
constexpr int SGR_DEFAULT_BACKGROUND = 49;

int naiveSgr(int pc, int normalBase, int brightBase, int defaultCode)
{
    if (pc == COLOR_DEFAULT) {
        return defaultCode;
    }
    // PC colour bits are blue, green, red; ANSI's are red, green, blue.
    const int ansi = ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
    return ((pc & PC_BRIGHT) ? brightBase : normalBase) + (ansi & PC_BASE_COLORS);
}

std::string naiveColor(int foreground, int background)
{
    const int foregroundCode =
        naiveSgr(foreground, SGR_FOREGROUND, SGR_BRIGHT_FOREGROUND, SGR_DEFAULT_FOREGROUND);
    const int backgroundCode =
        naiveSgr(background, SGR_BACKGROUND, SGR_BRIGHT_BACKGROUND, SGR_DEFAULT_BACKGROUND);
    return "\x1b[" + std::to_string(foregroundCode) + ";" + std::to_string(backgroundCode) + "m";
}

std::string naiveText(const char* text)
{
    std::string bytes;
    for (; *text != '\0'; ++text) {
        const auto byte = static_cast<unsigned char>(*text);
        if (byte == '\n') {
            bytes += "\r\n";
        } else if (byte == '\t') {
            bytes += '\t';
        } else {
            bytes += glyphBytes(byte);
        }
    }
    return bytes;
}

} // namespace

// The names are the console's functions as the linker spells them; see bench/CMakeLists.txt.
extern "C" {
void __real__Z11clearScreenv();
void __real__Z10moveCursorii(int column, int row);
void __real__Z8setColorii(int foreground, int background);
void __real__Z7putTextPKc(const char* text);
void __real__Z7putCharh(unsigned char glyph);
void __real__Z9putNumberi(int value);
void __real__Z7newLinev();

void __wrap__Z11clearScreenv()
{
    naiveSend("\x1b[m\x1b[H\x1b[2J");
    __real__Z11clearScreenv();
}

void __wrap__Z10moveCursorii(int column, int row)
{
    if (naive.counting && column >= 1 && column <= screenColumns() && row >= 1 &&
        row <= screenRows()) {
        naiveSend("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    }
    __real__Z10moveCursorii(column, row);
}

void __wrap__Z8setColorii(int foreground, int background)
{
    if (naive.counting) {
        naiveSend(naiveColor(foreground, background));
    }
    __real__Z8setColorii(foreground, background);
}

void __wrap__Z7putTextPKc(const char* text)
{
    if (naive.counting) {
        naiveSend(naiveText(text));
    }
    __real__Z7putTextPKc(text);
}

void __wrap__Z7putCharh(unsigned char glyph)
{
    if (naive.counting) {
        const char text[] = {static_cast<char>(glyph), '\0'};
        naiveSend(naiveText(text));
    }
    __real__Z7putCharh(glyph);
}

void __wrap__Z9putNumberi(int value)
{
    if (naive.counting) {
        naiveSend(std::to_string(value));
    }
    __real__Z9putNumberi(value);
}

void __wrap__Z7newLinev()
{
    naiveSend("\r\n");
    __real__Z7newLinev();
}

// The game seeds its food from the calendar; a fixed seed makes every run play the same game,
// food and all, so the figures repeat.
std::uint32_t __wrap__Z15calendarSecondsv()
{
    constexpr std::uint32_t BENCH_SEED = 20240601;
    return BENCH_SEED;
}
}

//-----------------------------------------------------------------------------
// [SECTION] Tallies and games
//-----------------------------------------------------------------------------

namespace
{

struct Tally {
    double bytes;       // sent by the console
    double writes;      // write calls the console made
    double naiveBytes;  // sent by the naive encoding of the same operations
    double naiveWrites; // its write calls
};

long writesAtTallyStart;

// What was drawn before goes out first, so the tally holds only what follows.
void startTally()
{
    pauseMs(0);
    clearCapturedOutput();
    writesAtTallyStart = consoleWriteCount();
    naive = NaiveRecord{true, 0, 0};
}

// The console sends what it holds at the next wait, as the game loop's next tick would.
Tally endTally()
{
    pauseMs(0);
    naive.counting = false;
    return Tally{static_cast<double>(capturedOutput().size()),
                 static_cast<double>(consoleWriteCount() - writesAtTallyStart),
                 static_cast<double>(naive.bytes), static_cast<double>(naive.writes)};
}

// Every figure but the full draw's second form is for a terminal that erases in the
// background colour, as most do.
void startGame(bool twoPlayers, bool eraseFillsBackground = true)
{
    gameState = GameState{};
    gameState.twoPlayers = twoPlayers;
    startHeadlessConsole(MIN_COLUMNS, MIN_ROWS, eraseFillsBackground);
}

// A fresh console stands in for the welcome menu the draw follows: either way the terminal's
// colour is not the start-up one and the cursor is not home.
Tally firstDraw(bool twoPlayers, bool eraseFillsBackground)
{
    startGame(twoPlayers, eraseFillsBackground);
    startTally();
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    return endTally();
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Paths
//-----------------------------------------------------------------------------

namespace
{

struct Leg {
    char direction;
    int steps;
};

// Player 1's path from its start (column 40, row 10, heading right): a wandering spiral that
// turns in all four directions, never crosses itself and keeps to columns 39 to 69.
constexpr std::array PLAYER1_PATH = {
    Leg{RIGHT, 6}, Leg{UP, 3},     Leg{RIGHT, 6},  Leg{DOWN, 6},  Leg{LEFT, 8},
    Leg{DOWN, 3},  Leg{RIGHT, 16}, Leg{UP, 12},    Leg{LEFT, 18}, Leg{DOWN, 2},
    Leg{LEFT, 3},  Leg{DOWN, 13},  Leg{RIGHT, 30}, Leg{UP, 17},   Leg{LEFT, 30},
};

// Player 2 starts at the mirror image of player 1's start (column 35 = 75 - 40, heading left)
// and walks the mirror image of its path, in columns 6 to 36: the two never meet.
char mirrored(char direction)
{
    if (direction == LEFT) {
        return RIGHT;
    }
    return direction == RIGHT ? LEFT : direction;
}

std::vector<char> stepDirections()
{
    std::vector<char> directions;
    for (const Leg& leg : PLAYER1_PATH) {
        directions.insert(directions.end(), static_cast<std::size_t>(leg.steps), leg.direction);
    }
    return directions;
}

const std::vector<char> PATH = stepDirections();

// One step of the game as the loop makes it, with the tick's flush; false if a head died.
bool stepAlongPath(std::size_t step)
{
    gameState.players[0].direction = PATH[step];
    bool alive = stepPlayer(0);
    if (alive && gameState.twoPlayers) {
        gameState.players[1].direction = mirrored(PATH[step]);
        alive = stepPlayer(1);
    }
    pauseMs(0);
    return alive;
}

// Walks the whole path from a freshly drawn game; `alive` tells whether every step lived.
Tally walkPath(bool twoPlayers, bool* alive)
{
    startGame(twoPlayers);
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    startTally();
    *alive = true;
    for (std::size_t step = 0; step < PATH.size() && *alive; ++step) {
        *alive = stepAlongPath(step);
    }
    return endTally();
}

// The 25th move since the last point: the score line is rewritten before the head moves.
Tally pointStep()
{
    startGame(false);
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    gameState.players[0].movesToPoint = 1;
    startTally();
    stepPlayer(0);
    return endTally();
}

// Taking the food: 10 points and the whole playing screen drawn again.
Tally foodStep()
{
    startGame(false);
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    const Player& head = gameState.players[0];
    boardCell(head.column + 1, head.row) = CELL_FOOD;
    startTally();
    stepPlayer(0);
    return endTally();
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Scripted play
//-----------------------------------------------------------------------------

// The real game loop, runGame, on the headless console: the welcome menu answered, then a
// zigzag steered with arrows (and W, A, S, D for player 2) at the virtual times the loop reads
// them, until the script runs out and the game ends as on a lost keyboard.

namespace
{

constexpr int STEP_MS = TICK_MS * TICKS_PER_STEP;
constexpr int PLAYED_STEPS = 600;
// Play starts when the menu is answered, plus the two-second countdown with two players.
constexpr std::int64_t TWO_PLAYER_GRACE_MS = 2000;
// A key for step k arrives between steps k - 1 and k, player 1's a tick before player 2's,
// since the loop takes one key per tick.
constexpr int PLAYER1_KEY_DELAY_MS = 60;
constexpr int PLAYER2_KEY_DELAY_MS = 110;

// Player 1 zigzags down from row 10 over the full width, player 2 up: they never meet.
std::vector<char> zigzag(char across, char away)
{
    constexpr int FIRST_RUN = 35;
    std::vector<char> directions(FIRST_RUN, across);
    char heading = across;
    while (directions.size() < PLAYED_STEPS) {
        heading = mirrored(heading);
        directions.push_back(away);
        directions.insert(directions.end(), BOARD_COLUMNS - 1, heading);
    }
    directions.resize(PLAYED_STEPS);
    return directions;
}

const char* arrowKey(char direction)
{
    switch (direction) {
    case UP:
        return "\x1b[A";
    case DOWN:
        return "\x1b[B";
    case RIGHT:
        return "\x1b[C";
    default:
        return "\x1b[D";
    }
}

const char* letterKey(char direction)
{
    switch (direction) {
    case UP:
        return "w";
    case DOWN:
        return "s";
    case RIGHT:
        return "d";
    default:
        return "a";
    }
}

struct PlayResult {
    Tally output;  // over the whole run, menu included
    double ticks;  // game-loop ticks played
    bool survived; // the playing screen was still up when the script ran out
};

// Step s (counting from 0) falls due at playStartMs + (s + 1) * STEP_MS; a turn for it arrives
// after the step before.
void scriptTurns(const std::vector<char>& player1, const std::vector<char>& player2,
                 bool twoPlayers, std::int64_t playStartMs)
{
    char heading1 = RIGHT;
    char heading2 = LEFT;
    for (std::size_t step = 0; step < player1.size(); ++step) {
        const std::int64_t afterLastStepMs =
            playStartMs + static_cast<std::int64_t>(step) * STEP_MS;
        if (player1[step] != heading1) {
            heading1 = player1[step];
            scriptInput(arrowKey(heading1), afterLastStepMs + PLAYER1_KEY_DELAY_MS);
        }
        if (twoPlayers && player2[step] != heading2) {
            heading2 = player2[step];
            scriptInput(letterKey(heading2), afterLastStepMs + PLAYER2_KEY_DELAY_MS);
        }
    }
}

PlayResult playScripted(bool twoPlayers, int steps)
{
    gameState = GameState{};
    startHeadlessConsole();
    const std::int64_t playStartMs = twoPlayers ? TWO_PLAYER_GRACE_MS : 0;
    scriptInput(twoPlayers ? "2 " : "1 ", 0); // the players question, then the legend's prompt
    std::vector<char> player1 = zigzag(RIGHT, DOWN);
    std::vector<char> player2 = zigzag(LEFT, UP);
    player1.resize(static_cast<std::size_t>(steps));
    player2.resize(static_cast<std::size_t>(steps));
    scriptTurns(player1, player2, twoPlayers, playStartMs);
    // A key that does nothing, after the last step: the next poll finds the script over.
    scriptInput("z",
                playStartMs + static_cast<std::int64_t>(steps) * STEP_MS + PLAYER1_KEY_DELAY_MS);
    naive = NaiveRecord{true, 0, 0};
    runGame();
    naive.counting = false;
    const bool survived = cellBackground(1, 1) == COLOR_LIGHT_BLUE;
    return PlayResult{Tally{static_cast<double>(capturedOutput().size()),
                            static_cast<double>(consoleWriteCount()),
                            static_cast<double>(naive.bytes), static_cast<double>(naive.writes)},
                      static_cast<double>(consoleClockMs() - playStartMs) / TICK_MS, survived};
}

// Write calls per tick of play alone: a run that ends as play begins is taken off a long one,
// so the welcome menu's writes drop out.
struct PlayFigures {
    double writesPerTick;
    double naiveWritesPerTick;
    double bytesPerTick;
    double naiveBytesPerTick;
    double ticks;
    bool survived;
};

PlayFigures playFigures(bool twoPlayers)
{
    const PlayResult menuOnly = playScripted(twoPlayers, 0);
    const PlayResult full = playScripted(twoPlayers, PLAYED_STEPS);
    const double ticks = full.ticks - menuOnly.ticks;
    return PlayFigures{(full.output.writes - menuOnly.output.writes) / ticks,
                       (full.output.naiveWrites - menuOnly.output.naiveWrites) / ticks,
                       (full.output.bytes - menuOnly.output.bytes) / ticks,
                       (full.output.naiveBytes - menuOnly.output.naiveBytes) / ticks,
                       ticks,
                       full.survived};
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Budgets and summary
//-----------------------------------------------------------------------------

namespace
{

// The whole playing screen: erasing in colour where the terminal allows, and no dearer than
// the blank-by-blank encoding before it (2,243 and 2,270 bytes) where it does not.
constexpr double FULL_DRAW_BUDGET_BYTES_ERASING = 400;
constexpr double FULL_DRAW_BUDGET_BYTES_SPACES_ONE_PLAYER = 2243;
constexpr double FULL_DRAW_BUDGET_BYTES_SPACES_TWO_PLAYERS = 2270;
constexpr double FOOD_STEP_BUDGET_BYTES = 450;
constexpr double STEP_BUDGET_BYTES_ONE_PLAYER = 8;
constexpr double STEP_BUDGET_BYTES_PER_PLAYER_TWO_PLAYERS = 18;
constexpr double WRITES_PER_TICK_BUDGET = 1;
// A tick's work must stay well under a millisecond: the heaviest tick, the one whose step
// takes the food and draws the whole screen again, is held to a tenth of one.
constexpr double HEAVIEST_TICK_BUDGET_NS = 100000;

constexpr double NO_BUDGET = -1;

struct SummaryLine {
    std::string what;
    double ours;
    double naive;  // 0 when there is nothing naive to compare
    double budget; // NO_BUDGET for figures shown for information
};

std::vector<SummaryLine> summary;

bool met(double ours, double budget)
{
    return budget == NO_BUDGET || ours <= budget;
}

// A benchmark runs more than once; its figure is noted once.
void note(const std::string& what, double ours, double naiveFigure, double budget)
{
    for (SummaryLine& line : summary) {
        if (line.what == what) {
            line = SummaryLine{what, ours, naiveFigure, budget};
            return;
        }
    }
    summary.push_back(SummaryLine{what, ours, naiveFigure, budget});
}

void printFigure(double figure)
{
    if (figure > 0) {
        std::printf(" %10.2f", figure);
    } else {
        std::printf(" %10s", "-");
    }
}

const char* verdict(const SummaryLine& line)
{
    if (line.budget == NO_BUDGET) {
        return "";
    }
    return met(line.ours, line.budget) ? "yes" : "NO";
}

void printSummary()
{
    std::printf("\n%-50s %10s %10s %8s %10s  %s\n", "figure", "ours", "naive", "ratio", "budget",
                "met");
    bool allMet = true;
    for (const SummaryLine& line : summary) {
        std::printf("%-50s", line.what.c_str());
        printFigure(line.ours);
        printFigure(line.naive);
        if (line.naive > 0 && line.ours > 0) {
            std::printf(" %7.1fx", line.naive / line.ours);
        } else {
            std::printf(" %8s", "-");
        }
        printFigure(line.budget);
        std::printf("  %s\n", verdict(line));
        allMet = allMet && met(line.ours, line.budget);
    }
    std::printf("%s\n", allMet ? "All budgets met." : "SOME BUDGETS MISSED.");
}

// Our figure, the naive one, their ratio and the budget as counters, and the summary line.
void report(benchmark::State& state, const std::string& what, double ours, double naiveFigure,
            double budget)
{
    state.counters["ours"] = ours;
    state.counters["naive"] = naiveFigure;
    state.counters["naive_per_ours"] = ours > 0 ? naiveFigure / ours : 0;
    if (budget != NO_BUDGET) {
        state.counters["budget"] = budget;
        state.counters["budget_met"] = met(ours, budget) ? 1 : 0;
    }
    note(what, ours, naiveFigure, budget);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Benchmarks
//-----------------------------------------------------------------------------

namespace
{

// Bytes of the draw at the start of a game; the time is for the same draw over and over.
void fullDraw(benchmark::State& state)
{
    const bool twoPlayers = state.range(0) == 2;
    const bool erasing = state.range(1) == 1;
    const Tally first = firstDraw(twoPlayers, erasing);
    for (auto _ : state) {
        refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
        pauseMs(0);
        clearCapturedOutput();
    }
    double budget = FULL_DRAW_BUDGET_BYTES_ERASING;
    if (!erasing) {
        budget = twoPlayers ? FULL_DRAW_BUDGET_BYTES_SPACES_TWO_PLAYERS
                            : FULL_DRAW_BUDGET_BYTES_SPACES_ONE_PLAYER;
    }
    const char* what[2][2] = {
        {"full draw, one player, spaces (bytes)", "full draw, one player, erasing (bytes)"},
        {"full draw, two players, spaces (bytes)", "full draw, two players, erasing (bytes)"}};
    report(state, what[twoPlayers ? 1 : 0][erasing ? 1 : 0], first.bytes, first.naiveBytes, budget);
}

// Times game steps along the path, starting it again when it runs out. With `scoring` every
// step is the 25th since the last point and rewrites the score line.
void timePathSteps(benchmark::State& state, bool twoPlayers, bool scoring)
{
    std::size_t step = PATH.size();
    for (auto _ : state) {
        if (step == PATH.size()) {
            state.PauseTiming();
            startGame(twoPlayers);
            refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
            pauseMs(0);
            step = 0;
            state.ResumeTiming();
        }
        if (scoring) {
            gameState.players[0].movesToPoint = 1;
        }
        benchmark::DoNotOptimize(stepAlongPath(step));
        clearCapturedOutput();
        ++step;
    }
}

// Bytes per player step along the path; the time is per game step (both heads with two).
void pathSteps(benchmark::State& state)
{
    const bool twoPlayers = state.range(0) == 2;
    bool alive = false;
    const Tally walk = walkPath(twoPlayers, &alive);
    if (!alive) {
        state.SkipWithError("a head died on the path");
        return;
    }
    timePathSteps(state, twoPlayers, /*scoring=*/false);
    const double playerSteps = static_cast<double>(PATH.size()) * (twoPlayers ? 2 : 1);
    report(state,
           twoPlayers ? "step, two players (bytes per player step)"
                      : "step, one player (bytes per step)",
           walk.bytes / playerSteps, walk.naiveBytes / playerSteps,
           twoPlayers ? STEP_BUDGET_BYTES_PER_PLAYER_TWO_PLAYERS : STEP_BUDGET_BYTES_ONE_PLAYER);
}

void scoringStep(benchmark::State& state)
{
    const Tally point = pointStep();
    timePathSteps(state, /*twoPlayers=*/false, /*scoring=*/true);
    report(state, "step earning a move point (bytes)", point.bytes, point.naiveBytes, NO_BUDGET);
}

// The heaviest tick of play: the step that takes the food draws the whole screen again. The
// head eats its way right and left by turns, food always put in front of it.
void foodTakingStep(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Tally food = foodStep();
    startGame(false);
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Player& head = gameState.players[0];
        head.direction = head.direction == RIGHT ? LEFT : RIGHT;
        boardCell(head.column + (head.direction == RIGHT ? 1 : -1), head.row) = CELL_FOOD;
        stepPlayer(0);
        pauseMs(0);
        clearCapturedOutput();
    }
    const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    report(state, "step taking the food (bytes)", food.bytes, food.naiveBytes,
           FOOD_STEP_BUDGET_BYTES);
    note("heaviest tick: the food step (ns)",
         static_cast<double>(spent.count()) / static_cast<double>(state.iterations()), 0,
         HEAVIEST_TICK_BUDGET_NS);
}

// The game loop itself over a scripted game: write calls and time per tick.
void scriptedPlay(benchmark::State& state)
{
    const bool twoPlayers = state.range(0) == 2;
    const PlayFigures figures = playFigures(twoPlayers);
    if (!figures.survived) {
        state.SkipWithError("the scripted game ended in a death");
        return;
    }
    double ticks = 0;
    for (auto _ : state) {
        ticks += playScripted(twoPlayers, PLAYED_STEPS).ticks;
    }
    report(state,
           twoPlayers ? "write calls per tick, two players" : "write calls per tick, one player",
           figures.writesPerTick, figures.naiveWritesPerTick, WRITES_PER_TICK_BUDGET);
    state.counters["ticks_played"] = figures.ticks;
    state.counters["bytes_per_tick"] = figures.bytesPerTick;
    state.counters["naive_bytes_per_tick"] = figures.naiveBytesPerTick;
    // The zigzag keeps the heads far apart on different rows: the dearest jump between them.
    const double perPlayerStep = TICKS_PER_STEP / (twoPlayers ? 2.0 : 1.0);
    note(twoPlayers ? "zigzag game, two players (bytes per player step)"
                    : "zigzag game, one player (bytes per step)",
         figures.bytesPerTick * perPlayerStep, figures.naiveBytesPerTick * perPlayerStep,
         NO_BUDGET);
    state.counters["time_per_tick"] =
        benchmark::Counter(ticks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(fullDraw)
    ->ArgNames({"players", "erasing"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(pathSteps)->ArgName("players")->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);
BENCHMARK(scoringStep)->Unit(benchmark::kNanosecond);
BENCHMARK(foodTakingStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(scriptedPlay)->ArgName("players")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
