// The computer's strength, guarded by short arena runs from fixed seeds: whole games against
// the baselines and the other levels, played headless on the virtual clock as crawlix-arena
// plays them.
#include "arena/arena.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace
{

constexpr unsigned long SEED = 2026;

struct Pairing {
    const char* name;
    ArenaPlayer computer;
    ArenaPlayer opponent;
    int gamesASeat;
};

void PrintTo(const Pairing& pairing, std::ostream* out)
{
    *out << pairing.name;
}

ArenaGame playSeated(const Pairing& pairing, int player, int game)
{
    ArenaTimes times;
    const std::uint32_t seed = arenaGameSeed(SEED, game);
    return player == 0 ? playArenaGame(pairing.computer, pairing.opponent, seed, times)
                       : playArenaGame(pairing.opponent, pairing.computer, seed, times);
}

bool won(const ArenaGame& game, int player)
{
    return game.score[player] > game.score[1 - player];
}

// --- Strength -----------------------------------------------------------------------------

constexpr int STRENGTH_GAMES_A_SEAT = 10;
// Of 20 games, both seats together.
constexpr int LEAST_HARD_WINS = 15;

// `hard` beats the baseline that only keeps the most room, in either seat.
TEST(ArenaStrength, HardBeatsAreaFromFixedSeeds)
{
    const Pairing pairing{"HardVsArea", ARENA_HARD, ARENA_AREA, STRENGTH_GAMES_A_SEAT};
    int wins = 0;
    for (int player = 0; player < 2; ++player) {
        for (int game = 0; game < pairing.gamesASeat; ++game) {
            wins += won(playSeated(pairing, player, game), player) ? 1 : 0;
        }
    }
    EXPECT_GE(wins, LEAST_HARD_WINS);
}

// --- Never dying on purpose ---------------------------------------------------------------

class ArenaDeaths : public ::testing::TestWithParam<Pairing>
{
};

// However far ahead it is, the computer (each level, against another level or a baseline,
// in both seats) never runs into a wall, a trail or a head while a move
// it could take leads to a free cell: it wins by playing, not by ending the game.
TEST_P(ArenaDeaths, TheComputerNeverChoosesADeath)
{
    const Pairing& pairing = GetParam();
    for (int player = 0; player < 2; ++player) {
        for (int game = 0; game < pairing.gamesASeat; ++game) {
            SCOPED_TRACE(testing::Message() << "player " << player + 1 << ", game " << game);
            const ArenaGame played = playSeated(pairing, player, game);
            EXPECT_FALSE(played.choseDeath[0]); // the baselines never do
            EXPECT_FALSE(played.choseDeath[1]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Arena, ArenaDeaths,
                         ::testing::Values(Pairing{"HardVsEasy", ARENA_HARD, ARENA_EASY, 2},
                                           Pairing{"NormalVsEasy", ARENA_NORMAL, ARENA_EASY, 2},
                                           Pairing{"HardVsArea", ARENA_HARD, ARENA_AREA, 3}),
                         caseName<Pairing>);

} // namespace
