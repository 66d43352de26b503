// crawlix-arena: measures the computer's strength by playing games headless.
//   crawlix-arena --games N --seed S P1 P2
// P1 and P2 are easy, normal, hard, random or area. Game i's seed is mixed from S and i.
#include "arena/arena.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace
{

constexpr int DEFAULT_GAMES = 100;
constexpr unsigned long DEFAULT_SEED = 1;

struct ArenaRun {
    int games = DEFAULT_GAMES;
    unsigned long seed = DEFAULT_SEED;
    ArenaPlayer players[2] = {ARENA_HARD, ARENA_AREA};
};

bool readArguments(int argc, char** argv, ArenaRun& run)
{
    int named = 0;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--games" && index + 1 < argc) {
            run.games = std::atoi(argv[++index]);
        } else if (argument == "--seed" && index + 1 < argc) {
            run.seed = std::strtoul(argv[++index], nullptr, 10);
        } else if (named < 2 && arenaPlayerNamed(argument, run.players[named])) {
            ++named;
        } else {
            return false;
        }
    }
    return named == 2 && run.games > 0;
}

} // namespace

int main(int argc, char** argv)
{
    ArenaRun run;
    if (!readArguments(argc, argv, run)) {
        std::fprintf(stderr, "usage: crawlix-arena --games N --seed S P1 P2\n"
                             "players: easy, normal, hard, random, area\n");
        return 2;
    }
    int wins[3] = {0, 0, 0}; // player 1 won, tie, player 2 won
    long steps = 0;
    int choseDeath[2] = {0, 0};
    ArenaTimes times;
    for (int game = 0; game < run.games; ++game) {
        const std::uint32_t seed = arenaGameSeed(run.seed, game);
        const ArenaGame played = playArenaGame(run.players[0], run.players[1], seed, times);
        const int outcome = played.score[0] > played.score[1]    ? 0
                            : played.score[0] == played.score[1] ? 1
                                                                 : 2;
        ++wins[outcome];
        steps += played.steps;
        for (int player = 0; player < 2; ++player) {
            choseDeath[player] += played.choseDeath[player] ? 1 : 0;
        }
    }
    std::printf("%s (player 1) vs %s (player 2): %d games, %.1f steps a game\n",
                arenaPlayerName(run.players[0]), arenaPlayerName(run.players[1]), run.games,
                static_cast<double>(steps) / run.games);
    std::printf("P1 wins %d, ties %d, P2 wins %d; a death chosen in %d and %d games", wins[0],
                wins[1], wins[2], choseDeath[0], choseDeath[1]);
    for (int player = 0; player < 2; ++player) {
        if (!times.decisionMs[player].empty()) {
            std::printf("; P%d decisions: median %.3f ms, worst %.3f ms (processor time: "
                        "median %.3f ms, worst %.3f ms)",
                        player + 1, medianOf(times.decisionMs[player]),
                        worstOf(times.decisionMs[player]), medianOf(times.decisionCpuMs[player]),
                        worstOf(times.decisionCpuMs[player]));
        }
    }
    std::printf("\n");
    return 0;
}
