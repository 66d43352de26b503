// The computer opponent: positions where one move is plainly right or plainly fatal, at every
// level; the same game giving the same moves; and whole games against it on the headless
// console through the keys a person types.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/computer.h"
#include "engine/food.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "engine/play_options.h"
#include "engine/scripted_play.h"
#include "support/case_name.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{

constexpr std::uint32_t SEED = 20240601;
constexpr std::array<ComputerLevel, 3> LEVELS = {COMPUTER_EASY, COMPUTER_NORMAL, COMPUTER_HARD};

// Where a new game puts player 1's head, heading right.
constexpr int FIRST_START_COLUMN = 40;
constexpr int START_ROW = 10;

// --- Positions ----------------------------------------------------------------------------

// A patch of the playfield drawn as rows of cell codes ('.' free, '*' food) from (column,
// row) on; the rest of the playfield is free. Player 1's head is in the patch or at its
// parking place, far from everything.
struct Position {
    const char* name;
    int column;
    int row;
    std::vector<std::string> patch;
    char firstDirection;
    char secondDirection;
    int firstScore; // player 2's is 0
    char move;      // player 2's plainly right move, or its plainly fatal one
    bool fatal;
};

constexpr int PARKED_COLUMN = 70;
constexpr int PARKED_ROW = 18;

void PrintTo(const Position& position, std::ostream* out)
{
    *out << position.name;
}

void placeHead(int player, int column, int row)
{
    gameState.players[player].column = column;
    gameState.players[player].row = row;
    boardCell(column, row) = headCell(player);
}

void setUpPosition(const Position& position)
{
    startHeadlessGame();
    gameState.twoPlayers = true;
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    std::fill(std::begin(gameState.board.cells), std::end(gameState.board.cells), CELL_EMPTY);
    placeHead(0, PARKED_COLUMN, PARKED_ROW);
    for (std::size_t line = 0; line < position.patch.size(); ++line) {
        for (std::size_t at = 0; at < position.patch[line].size(); ++at) {
            const int column = position.column + static_cast<int>(at);
            const int row = position.row + static_cast<int>(line);
            const char code = position.patch[line][at];
            if (code == CELL_HEAD1) {
                boardCell(PARKED_COLUMN, PARKED_ROW) = CELL_EMPTY;
                placeHead(0, column, row);
            } else if (code == CELL_HEAD2) {
                placeHead(1, column, row);
            } else {
                boardCell(column, row) = code == '.' ? CELL_EMPTY : code == '*' ? CELL_FOOD : code;
            }
        }
    }
    gameState.players[0].direction = position.firstDirection;
    gameState.players[1].direction = position.secondDirection;
    gameState.players[0].score = position.firstScore;
}

class ComputerPosition : public ::testing::TestWithParam<Position>
{
};

TEST_P(ComputerPosition, TakesThePlainlyRightMoveAtEveryLevel)
{
    const Position& position = GetParam();
    for (const ComputerLevel level : LEVELS) {
        SCOPED_TRACE(level);
        setUpPosition(position);
        const char chosen = computerDirection(1, level);
        if (position.fatal) {
            EXPECT_NE(chosen, position.move);
        } else {
            EXPECT_EQ(chosen, position.move);
        }
        EXPECT_NE(chosen, oppositeOf(position.secondDirection));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Computer, ComputerPosition,
    ::testing::Values(
        // The only way out of a corridor one cell wide is straight on.
        Position{"Corridor", 10, 5, {"a.a", "a.a", "aBa", "aba"}, LEFT, UP, 0, UP, false},
        // Straight on is one free cell with trail all round it.
        Position{"OneCellDeadEnd", 20, 9, {"..a.", "bB.a", "..a."}, LEFT, RIGHT, 0, RIGHT, true},
        // One free cell between the heads: player 1 gets there first, and a head-on meeting
        // takes 5 from each while player 1 leads.
        Position{"HeadOnThreat", 30, 10, {"A.B"}, RIGHT, LEFT, 1, LEFT, true},
        // Player 1 heads left, but can turn down into the cell ahead of the computer first:
        // while the two can reach each other, every answer of player 1's counts, not only
        // the way it is heading.
        Position{"TurnThreat", 30, 9, {".A.", "..B"}, LEFT, LEFT, 0, LEFT, true},
        Position{"FoodOneStepAway", 50, 4, {"*", "B"}, RIGHT, LEFT, 0, UP, false},
        // Food nearer to the computer than to player 1: the nearer it gets, the surer it is
        // of reaching it first.
        Position{"FoodThreeStepsAway", 50, 4, {"*", ".", ".", "B"}, RIGHT, LEFT, 0, UP, false},
        // Ten points ahead, the wall straight on would end the game as a win on points: the
        // computer plays on instead.
        Position{"FarAheadBesideTheWall", 0, 10, {"B"}, RIGHT, LEFT, -10, LEFT, true},
        // In the corner of an empty field, right is the only move that stays on the board.
        Position{"EmptyFieldCorner", 0, 0, {"B"}, RIGHT, UP, 0, RIGHT, false}),
    caseName<Position>);

// `hard` steering player 1, who moves first: one step from food it has won the race to, with
// player 2's head beside it, it takes the food. Turning away instead would leave its trail
// where player 2's head could run into it, which player 2 never does on purpose; weighed as a
// win, that answer once drew the computer off the food.
TEST(ComputerAsPlayerOne, TakesTheFoodBesideTheOtherHead)
{
    setUpPosition(
        Position{"FoodBesideTheOtherHead", 10, 15, {"*A", ".B"}, LEFT, LEFT, 0, LEFT, false});

    EXPECT_EQ(computerDirection(0, COMPUTER_HARD), LEFT);
}

// --- Whole games --------------------------------------------------------------------------

// Player 1 keeps heading right and runs off the board on step 36 (tick 180 after the
// legend's countdown); a person at the keyboard also tries W, A, S and D on the way.
class AgainstTheComputer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        startScriptedGame();
        playOptions.computer = COMPUTER_HARD;
    }
    void TearDown() override { playOptions = PlayOptions{}; }
};

constexpr int DEATH_TICK = 180;
constexpr int STEPS_SHOWN = 20;

void typeSecondPlayersKeys(std::int64_t start)
{
    const char* keys[] = {"w", "a", "s", "d", "a", "a"};
    int tick = 2;
    for (const char* key : keys) {
        typeAt(key, tickTime(tick, start));
        tick += TICKS_PER_STEP * 2;
    }
}

TEST_F(AgainstTheComputer, AWholeGameEndsWithTheGamesOwnGameOverScreen)
{
    const std::int64_t start = chooseTwoPlayers();
    typeSecondPlayersKeys(start);
    leaveAfterGameOver(tickTime(DEATH_TICK, start) + 1);

    EXPECT_EQ(runGameSeeded(SEED), 0);

    EXPECT_EQ(screenShowing("Game Over"),
              twoPlayerGameOver("Player 1 died.", "Player 2 won with 1 point(s).",
                                "Player 1 got -4 point(s)."));
}

// The board after a number of steps played through the keyboard and the loop's ticks, with
// the keyboard gone after the last one.
Board boardAfterTypedSteps(bool typeSecondPlayersLetters)
{
    startScriptedGame();
    playOptions.computer = COMPUTER_HARD;
    const std::int64_t start = chooseTwoPlayers();
    if (typeSecondPlayersLetters) {
        typeSecondPlayersKeys(start);
    }
    typeAt("q", tickTime(STEPS_SHOWN * TICKS_PER_STEP, start));
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);
    return gameState.board;
}

// The same steps driven straight through the engine, as the arena plays.
Board boardAfterDrivenSteps()
{
    startHeadlessGame();
    playOptions.computer = COMPUTER_HARD;
    gameState.twoPlayers = true;
    seedRandom(SEED);
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    updateFood(/*place=*/false);
    for (int step = 0; step < STEPS_SHOWN; ++step) {
        EXPECT_TRUE(takeStep());
    }
    return gameState.board;
}

bool sameBoard(const Board& one, const Board& other)
{
    return std::memcmp(one.cells, other.cells, sizeof one.cells) == 0;
}

// Every fifth tick is a step, the computer's decision included: player 1's head has gone one
// cell a step, and its score line shows nothing yet.
TEST_F(AgainstTheComputer, StepsKeepTheirTicksOnTheVirtualClock)
{
    boardAfterTypedSteps(/*typeSecondPlayersLetters=*/false);

    EXPECT_EQ(gameState.players[0].column, FIRST_START_COLUMN + STEPS_SHOWN);
    EXPECT_EQ(cellGlyph(screenColumnOf(FIRST_START_COLUMN + STEPS_SHOWN), screenRowOf(START_ROW)),
              GLYPH_HEAD);
    EXPECT_EQ(rowText(SCORE_SCREEN_ROW + 1), "Player 2: 0");
}

// The same game gives the same moves: typed twice, with and without W, A, S and D (which do
// nothing to the computer's snake), and driven through the engine directly.
TEST_F(AgainstTheComputer, TheSameGameGivesTheSameMoves)
{
    const Board typed = boardAfterTypedSteps(/*typeSecondPlayersLetters=*/false);
    const Board typedAgain = boardAfterTypedSteps(/*typeSecondPlayersLetters=*/false);
    const Board withLetters = boardAfterTypedSteps(/*typeSecondPlayersLetters=*/true);
    const Board driven = boardAfterDrivenSteps();

    EXPECT_TRUE(sameBoard(typed, typedAgain));
    EXPECT_TRUE(sameBoard(typed, withLetters));
    EXPECT_TRUE(sameBoard(typed, driven));
}

} // namespace
