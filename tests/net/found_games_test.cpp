// The screen that chooses among the games found on the local network, as a player sees it.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "net/found_games.h"
#include "support/case_name.h"
#include "support/headless_game.h"
#include "support/screen_expect.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

// The order matters: entry 0 is listed as 1, and so on. The first two share an address and differ
// in port, and the third has a name, which the list shows after a slash. The flag picks between
// the --host and --serve descriptions.
const std::vector<FoundGame> GAMES = {{"10.77.0.1", {1, true, 7331, ""}},
                                      {"10.77.0.1", {2, false, 7400, ""}},
                                      {"10.77.0.2", {3, false, 7331, "friday"}}};

struct ChoiceCase {
    const char* name;
    std::string keys;
    // Zero-based index into GAMES, one less than the number typed, so key 3 gives 2;
    // NO_GAME_CHOSEN when the player exits.
    int chosen;
};

void PrintTo(const ChoiceCase& test, std::ostream* out)
{
    *out << test.name;
}

class FoundGames : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(FoundGames, ListsTheGamesAndAsksUntilANumberOrX)
{
    const ChoiceCase& test = GetParam();
    startHeadlessGame();
    scriptInput(test.keys);

    EXPECT_EQ(chooseFoundGame(GAMES), test.chosen);

    ExpectedScreen expected;
    addRows(expected, {"Crawlix on the local network", "============================"},
            COLOR_YELLOW);
    addRows(expected,
            {"", "  1  10.77.0.1:7331          a game waiting for a player (--host)",
             "  2  10.77.0.1:7400          a server pairing players (--serve)",
             "  3  10.77.0.2:7331/friday   a server pairing players (--serve)", ""},
            COLOR_LIGHT_GREY);
    // Each refused key brings a new prompt row. For "04a2" the rows end in 0, 4, a and 2: the
    // accepted 2 also stands after "Invalid input!", because that text answers the key before it.
    // A case must therefore end at its first accepted key.
    for (std::size_t at = 0; at < test.keys.size(); ++at) {
        addRow(expected, at == 0 ? "Join which game, or exit? (1-3/X) " : "Invalid input! (1-3/X) ",
               COLOR_LIGHT_GREY);
        addToRow(expected, test.keys.substr(at, 1), COLOR_DEFAULT);
    }
    expectScreen(expected);
    EXPECT_FALSE(keyboardLost()) << "every key typed was needed, and no more";
}

// 0 and 4 are the nearest numbers outside 1-3.
INSTANTIATE_TEST_SUITE_P(Discovery, FoundGames,
                         ::testing::Values(ChoiceCase{"First", "1", 0}, ChoiceCase{"Last", "3", 2},
                                           ChoiceCase{"AfterWrongKeys", "04a2", 1},
                                           ChoiceCase{"Exit", "x", NO_GAME_CHOSEN},
                                           ChoiceCase{"ExitUpperCase", "9X", NO_GAME_CHOSEN}),
                         caseName<ChoiceCase>);

} // namespace
