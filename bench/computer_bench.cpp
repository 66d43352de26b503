// How long the computer takes to decide: one decision at `hard` from the two-player start,
// timed over and over, and every decision of 200 arena games in which it plays player 2 (as
// in the game) against `normal`, with their median and worst against the budgets. The last
// lines printed say whether each budget is met.
#include "arena/arena.h"
#include "devices/headless/headless.h"
#include "engine/computer.h"
#include "engine/food.h"
#include "engine/game_state.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace
{

constexpr int BUDGET_GAMES = 200;
constexpr std::uint32_t FIRST_SEED = 1;
constexpr double MEDIAN_BUDGET_MS = 2.0;
constexpr double WORST_BUDGET_MS = 15.0;

double medianMs = 0.0;
double worstMs = 0.0;
double worstRetimedMs = 0.0;
int changedOnRetiming = 0;

void startPosition()
{
    startHeadlessConsole();
    gameState = GameState{};
    gameState.twoPlayers = true;
    seedRandom(FIRST_SEED);
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
}

void hardDecisionAtStart(benchmark::State& state)
{
    startPosition();
    for (auto _ : state) {
        benchmark::DoNotOptimize(computerDirection(1, COMPUTER_HARD));
    }
}

void easyDecisionAtStart(benchmark::State& state)
{
    startPosition();
    for (auto _ : state) {
        benchmark::DoNotOptimize(computerDirection(1, COMPUTER_EASY));
    }
}

// Each game's seed is spread out so the food falls in different places from game to game.
void hardDecisionsOverGames(benchmark::State& state)
{
    ArenaTimes times;
    for (auto _ : state) {
        for (int game = 0; game < BUDGET_GAMES; ++game) {
            const auto seed = FIRST_SEED + static_cast<std::uint32_t>(game) * 2654435761U;
            playArenaGame(ARENA_NORMAL, ARENA_HARD, seed, times);
        }
    }
    medianMs = medianOf(times.decisionMs[1]);
    worstMs = worstOf(times.decisionMs[1]);
    worstRetimedMs = worstOf(times.retimedMs[1]);
    changedOnRetiming = times.changedOnRetiming;
    state.counters["decisions"] = static_cast<double>(times.decisionMs[1].size());
    state.counters["median_ms"] = medianMs;
    state.counters["worst_ms"] = worstMs;
    // On a machine other programs keep busy, the processor time tells the search's own cost.
    state.counters["cpu_median_ms"] = medianOf(times.decisionCpuMs[1]);
    state.counters["cpu_worst_ms"] = worstOf(times.decisionCpuMs[1]);
    state.counters["retimed_worst_ms"] = worstRetimedMs;
}

void printSummary()
{
    if (worstMs == 0.0) {
        return; // the games were not played
    }
    const bool medianMet = medianMs <= MEDIAN_BUDGET_MS;
    const bool worstMet = worstMs <= WORST_BUDGET_MS;
    std::printf("hard decision, median over %d games: %.3f ms (budget %.1f ms) %s\n", BUDGET_GAMES,
                medianMs, MEDIAN_BUDGET_MS, medianMet ? "met" : "MISSED");
    std::printf("hard decision, worst over %d games: %.3f ms (budget %.1f ms) %s\n", BUDGET_GAMES,
                worstMs, WORST_BUDGET_MS, worstMet ? "met" : "MISSED");
    // A busy machine stalls the clock; the position's own cost shows when it is made again.
    std::printf(
        "hard decision, worst over %d games, each slower than %.0f ms made again and its "
        "fastest kept: %.3f ms (budget %.1f ms) %s; decisions that came out otherwise: %d\n",
        BUDGET_GAMES, ARENA_RETIME_ABOVE_MS, worstRetimedMs, WORST_BUDGET_MS,
        worstRetimedMs <= WORST_BUDGET_MS ? "met" : "MISSED", changedOnRetiming);
    std::printf("%s\n", medianMet && worstMet ? "All budgets met." : "SOME BUDGETS MISSED.");
}

} // namespace

BENCHMARK(easyDecisionAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(hardDecisionAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(hardDecisionsOverGames)->Iterations(1)->Unit(benchmark::kSecond);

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
