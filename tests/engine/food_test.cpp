// The random generator, the food countdown and where the food lands.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/food.h"
#include "engine/game_state.h"
#include "support/headless_game.h"
#include "support/screen_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// Checks the first three draws after seeding against values worked out by hand, so a change to the
// multiplier, the increment, the discarded draw or the choice of bits shows up here.
TEST(Random, FollowsItsRecurrenceFromSeedZero)
{
    // The thrown-away draw takes state 0 to 1. Then 1 × 22695477 + 1 = 22695478, whose bits
    // 16 and up are 346; then 22695478 × 22695477 + 1 = 2156045615 (mod 2^32), whose bits 16
    // to 31 are 32898, and bit 31 masked off leaves 130.
    seedRandom(0);
    EXPECT_EQ(nextRandom(), 346);
    EXPECT_EQ(nextRandom(), 130);
    // The state carries on in full from 2156045615, not from the returned 130. The next state has
    // 43750 in bits 16 to 31, and masking off bit 31 leaves 10982.
    EXPECT_EQ(nextRandom(), 10982);
}

TEST(Random, SameSeedReplaysTheSameNumbers)
{
    seedRandom(12345);
    std::vector<int> first;
    for (int draw = 0; draw < 100; ++draw) {
        first.push_back(nextRandom());
    }
    // Seeding again has to discard the state the first 100 draws left behind, or the second series
    // would continue the first instead of repeating it.
    seedRandom(12345);
    for (int draw = 0; draw < 100; ++draw) {
        EXPECT_EQ(nextRandom(), first[static_cast<std::size_t>(draw)]) << "draw " << draw;
    }
}

// One seed and one range, both ends included, with the value the first draw after seeding must
// give.
struct RangeCase {
    std::uint32_t seed;
    int low;
    int high;
    int expected;
};

// GoogleTest finds this overload by argument type and uses it to describe the parameter in its
// output.
void PrintTo(const RangeCase& test, std::ostream* out)
{
    *out << "seed " << test.seed << ", " << test.low << " to " << test.high;
}

class RandomRange : public ::testing::TestWithParam<RangeCase>
{
};

// Seed 4256 makes the first draw 0 and seed 33429 makes it 32767, the two ends of nextRandom.
TEST_P(RandomRange, ReachesBothEnds)
{
    const RangeCase& test = GetParam();
    seedRandom(test.seed);
    EXPECT_EQ(randomRange(test.low, test.high), test.expected);
}

// The result is low + (high - low + 1) × draw / 32768, rounded down before low is added. For -20
// to -1 with draw 32767, 20 × 32767 / 32768 gives 19, and -20 + 19 = -1.
INSTANTIATE_TEST_SUITE_P(Random, RandomRange,
                         ::testing::Values(RangeCase{4256, 0, 74, 0}, RangeCase{33429, 0, 74, 74},
                                           RangeCase{4256, 50, 100, 50},
                                           RangeCase{33429, 100, 200, 200},
                                           RangeCase{33429, -20, -1, -1},
                                           // 2000000001 × 32767 / 32768 needs 64 bits.
                                           RangeCase{33429, 0, 2000000000, 1999938965}));

// The exact comparisons at the end catch both a value outside 0 to 19 and an end that is never
// drawn. With 20 values and 20000 draws, each value is expected about 1000 times.
TEST(Random, RangeStaysInsideItsEnds)
{
    seedRandom(1);
    int lowest = INT_MAX;
    int highest = INT_MIN;
    for (int draw = 0; draw < 20000; ++draw) {
        const int value = randomRange(0, 19);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 19);
}

struct ArmCase {
    bool twoPlayers;
    int expectedAfterSeed;
    int lowest;
    int highest;
};

void PrintTo(const ArmCase& test, std::ostream* out)
{
    *out << (test.twoPlayers ? "two players" : "one player");
}

class FoodCountdown : public ::testing::TestWithParam<ArmCase>
{
};

TEST_P(FoodCountdown, IsDrawnFromTheModesRange)
{
    const ArmCase& test = GetParam();
    startHeadlessGame();
    // Must be set before updateFood runs, because the mode decides which range the countdown is
    // drawn from.
    gameState.twoPlayers = test.twoPlayers;
    seedRandom(2024); // then draws 22601
    updateFood(/*place=*/false);
    EXPECT_EQ(gameState.foodCountdown, test.expectedAfterSeed);

    int lowest = INT_MAX;
    int highest = INT_MIN;
    for (int arming = 0; arming < 5000; ++arming) {
        // Each call without placing draws a new countdown over the old one, so repeating it
        // samples the whole range.
        updateFood(/*place=*/false);
        lowest = std::min(lowest, gameState.foodCountdown);
        highest = std::max(highest, gameState.foodCountdown);
    }
    EXPECT_EQ(lowest, test.lowest);
    EXPECT_EQ(highest, test.highest);
    EXPECT_EQ(screenText(), screenWith({})) << "arming draws nothing";
}

// 100 + 101 × 22601 / 32768 = 169; 50 + 51 × 22601 / 32768 = 85.
INSTANTIATE_TEST_SUITE_P(Food, FoodCountdown,
                         ::testing::Values(ArmCase{false, 169, 100, 200},
                                           ArmCase{true, 85, 50, 100}));

struct CellSnapshot {
    unsigned char glyph;
    int foreground;
    int background;
};

// Stores the cells row by row. Screen positions count from 1, so a cell's index is (row - 1) ×
// columns + column - 1: on 80 columns, column 13 of row 16 is index 15 × 80 + 12 = 1212. The food
// test relies on this order both ways.
std::vector<CellSnapshot> snapshotScreen()
{
    std::vector<CellSnapshot> cells;
    for (int row = 1; row <= screenRows(); ++row) {
        for (int column = 1; column <= screenColumns(); ++column) {
            cells.push_back(CellSnapshot{cellGlyph(column, row), cellForeground(column, row),
                                         cellBackground(column, row)});
        }
    }
    return cells;
}

TEST(Food, LandsOnTheFirstFreeCellDrawnAndDrawsOnlyThatCell)
{
    startHeadlessGame();
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    // After seed 7 the places drawn are (72, 6), (16, 5), (28, 9), then (11, 14).
    boardCell(72, 6) = CELL_TRAIL2;
    boardCell(16, 5) = CELL_HEAD1;
    boardCell(28, 9) = CELL_FOOD;
    // Refreshing without a reset keeps the occupied cells just planted. It comes before the
    // snapshot so that any later difference on the screen is updateFood's doing.
    refreshBoard(/*reset=*/false, /*foodTaken=*/false, 0);
    std::vector<CellSnapshot> expected = snapshotScreen();
    const int foodColumn = 11 + BOARD_SCREEN_OFFSET;
    const int foodRow = 14 + BOARD_SCREEN_OFFSET;
    expected[static_cast<std::size_t>((foodRow - 1) * screenColumns() + foodColumn - 1)] =
        CellSnapshot{GLYPH_FOOD, COLOR_LIGHT_GREEN, COLOR_BLACK};
    // Seeded right before the call, so that the places listed above are the first ones drawn.
    seedRandom(7);

    updateFood(/*place=*/true);

    EXPECT_EQ(boardCell(11, 14), CELL_FOOD);
    EXPECT_EQ(boardCell(72, 6), CELL_TRAIL2);
    EXPECT_EQ(boardCell(16, 5), CELL_HEAD1);
    EXPECT_EQ(boardCell(28, 9), CELL_FOOD);
    const std::vector<CellSnapshot> shown = snapshotScreen();
    for (std::size_t index = 0; index < shown.size(); ++index) {
        // Turns the index back into a screen position for the failure message: 1212 on 80 columns
        // gives 1212 % 80 + 1 = 13 and 1212 / 80 + 1 = 16.
        const int column = static_cast<int>(index) % screenColumns() + 1;
        const int row = static_cast<int>(index) / screenColumns() + 1;
        SCOPED_TRACE("column " + std::to_string(column) + ", row " + std::to_string(row));
        EXPECT_EQ(shown[index].glyph, expected[index].glyph);
        EXPECT_EQ(shown[index].foreground, expected[index].foreground);
        EXPECT_EQ(shown[index].background, expected[index].background);
    }
}

TEST(Food, NeverLandsInTheLastColumnOrRow)
{
    startHeadlessGame();
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    seedRandom(1);
    int highestColumn = INT_MIN;
    int highestRow = INT_MIN;
    int lowestColumn = INT_MAX;
    int lowestRow = INT_MAX;
    for (int placing = 0; placing < 20000; ++placing) {
        updateFood(/*place=*/true);
        // The food glyph was the last thing written: the cursor stands just right of it.
        const int column = cursorColumn() - 1 - BOARD_SCREEN_OFFSET;
        const int row = cursorRow() - BOARD_SCREEN_OFFSET;
        // Stops the test at once if the cursor does not lead to the food, since the next line
        // would then clear some other cell.
        ASSERT_EQ(boardCell(column, row), CELL_FOOD);
        // Frees the cell for the next round. Food left lying would use up the free cells long
        // before 20000 placings were done.
        boardCell(column, row) = CELL_EMPTY;
        highestColumn = std::max(highestColumn, column);
        highestRow = std::max(highestRow, row);
        lowestColumn = std::min(lowestColumn, column);
        lowestRow = std::min(lowestRow, row);
    }
    EXPECT_EQ(lowestColumn, 0);
    EXPECT_EQ(lowestRow, 0);
    // Board columns and rows count from 0, so the last index is the size minus 1 and the highest
    // one food may reach is the size minus 2.
    EXPECT_EQ(highestColumn, BOARD_COLUMNS - 2);
    EXPECT_EQ(highestRow, BOARD_ROWS - 2);
}

} // namespace
