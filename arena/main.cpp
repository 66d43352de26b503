// crawlix-arena: measures the computer's strength by playing games headless.
//   crawlix-arena [--games N] [--first-game F] [--seed S] [--reference-ms MS] P1 P2
// P1 and P2 are easy, normal, hard, random, area or reference. Game i's seed is mixed from S
// and i, for games F to F + N - 1 (a long run can be played in parts); the reference player
// searches for MS milliseconds of processor time a decision.
#include "arena/arena.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

constexpr int DEFAULT_GAMES = 100;
constexpr const char* FIRST_FOOD_TAKERS[3] = {"P1 took the first food", "P2 took the first food",
                                              "nobody took food"};
constexpr unsigned long DEFAULT_SEED = 1;

struct ArenaRun {
    int games = DEFAULT_GAMES;
    int firstGame = 0;
    unsigned long seed = DEFAULT_SEED;
    double referenceMs = DEFAULT_REFERENCE_MS;
    ArenaPlayer players[2] = {ARENA_HARD, ARENA_AREA};
};

enum ArenaOption {
    OPTION_GAMES = 'g',
    OPTION_FIRST_GAME = 'f',
    OPTION_SEED = 's',
    OPTION_REFERENCE_MS = 'r'
};

constexpr option OPTIONS[] = {{"games", required_argument, nullptr, OPTION_GAMES},
                              {"first-game", required_argument, nullptr, OPTION_FIRST_GAME},
                              {"seed", required_argument, nullptr, OPTION_SEED},
                              {"reference-ms", required_argument, nullptr, OPTION_REFERENCE_MS},
                              {nullptr, 0, nullptr, 0}};

// The whole of `text` is the number.
template <typename Number> bool readNumber(const char* text, Number& number)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, number);
    return error == std::errc{} && stop == end;
}

// The browser's standard library reads no floating-point number with from_chars.
template <> bool readNumber(const char* text, double& number)
{
    char* stop = nullptr;
    number = std::strtod(text, &stop);
    return *text != '\0' && stop == text + std::strlen(text);
}

bool readOption(int option, const char* value, ArenaRun& run)
{
    switch (option) {
    case OPTION_GAMES:
        return readNumber(value, run.games) && run.games > 0;
    case OPTION_FIRST_GAME:
        return readNumber(value, run.firstGame) && run.firstGame >= 0;
    case OPTION_SEED:
        return readNumber(value, run.seed);
    case OPTION_REFERENCE_MS:
        return readNumber(value, run.referenceMs) && run.referenceMs > 0.0;
    default:
        return false;
    }
}

bool readArguments(int argc, char** argv, ArenaRun& run)
{
    for (int option = 0; (option = getopt_long(argc, argv, "", OPTIONS, nullptr)) != -1;) {
        if (!readOption(option, optarg, run)) {
            return false;
        }
    }
    if (argc - optind != 2) {
        return false;
    }
    return arenaPlayerNamed(argv[optind], run.players[0]) &&
           arenaPlayerNamed(argv[optind + 1], run.players[1]);
}

} // namespace

int main(int argc, char** argv)
{
    ArenaRun run;
    if (!readArguments(argc, argv, run)) {
        std::fprintf(stderr, "usage: crawlix-arena [--games N] [--first-game F] [--seed S] "
                             "[--reference-ms MS] P1 P2\n"
                             "players: easy, normal, hard, random, area, reference\n");
        return 2;
    }
    setReferenceMs(run.referenceMs);
    int wins[3] = {0, 0, 0}; // player 1 won, tie, player 2 won
    long steps = 0;
    int choseDeath[2] = {0, 0};
    // Games by who took the first food (player 1, player 2, nobody) and who won them.
    int firstFood[3][3] = {};
    ArenaTimes times;
    for (int game = 0; game < run.games; ++game) {
        const std::uint32_t seed = arenaGameSeed(run.seed, run.firstGame + game);
        const ArenaGame played = playArenaGame(run.players[0], run.players[1], seed, times);
        const int outcome = played.score[0] > played.score[1]    ? 0
                            : played.score[0] == played.score[1] ? 1
                                                                 : 2;
        ++wins[outcome];
        const int taker = played.firstFoodTaker == NO_FIRST_FOOD ? 2 : played.firstFoodTaker;
        ++firstFood[taker][outcome];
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
    for (int taker = 0; taker < 3; ++taker) {
        std::printf("%s: %d games, P1 won %d, P2 won %d\n", FIRST_FOOD_TAKERS[taker],
                    firstFood[taker][0] + firstFood[taker][1] + firstFood[taker][2],
                    firstFood[taker][0], firstFood[taker][2]);
    }
    return 0;
}
