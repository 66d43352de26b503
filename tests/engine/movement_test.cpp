// One step of one head, played on a board set up by hand: what a normal move draws, the point
// for every 25th move, taking the food, and every way of dying, each checked on the screen
// the player sees (the playing screen, or the game-over screen the step led to).
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_state.h"
#include "engine/movement.h"
#include "engine/scripted_play.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

// Scores that make every ending tell apart who lost points: player 1 leads by 3.
constexpr int FIRST_SCORE = 12;
constexpr int SECOND_SCORE = 9;
// Far enough from the next point that no step in these tests earns one.
constexpr int NO_POINT_SOON = 10;

struct HeadAt {
    int column;
    int row;
    char direction;
};

void placeHead(int player, HeadAt head)
{
    Player& record = gameState.players[player];
    boardCell(record.column, record.row) = CELL_EMPTY;
    record.column = head.column;
    record.row = head.row;
    record.direction = head.direction;
    record.movesToPoint = NO_POINT_SOON;
    boardCell(head.column, head.row) = headCell(player);
}

// A two-player game in progress with the heads where the case wants them, drawn.
void setUpTwoPlayers(HeadAt first, HeadAt second)
{
    gameState.twoPlayers = true;
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    placeHead(0, first);
    placeHead(1, second);
    gameState.players[0].score = FIRST_SCORE;
    gameState.players[1].score = SECOND_SCORE;
    refreshBoard(/*reset=*/false, /*foodTaken=*/false, 0);
}

class MovementStep : public ::testing::Test
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

TEST_F(MovementStep, AMoveTurnsTheOldCellIntoTrailAndDrawsTheHeadInThePlayersColour)
{
    setUpTwoPlayers({40, 10, RIGHT}, {35, 10, LEFT});
    const std::string scoreLines = rowText(24) + "\n" + rowText(25);

    EXPECT_TRUE(stepPlayer(0));
    EXPECT_TRUE(stepPlayer(1));

    const int row = screenRowOf(10);
    EXPECT_EQ(
        rowText(row),
        boardRowText({{34, GLYPH_HEAD}, {35, GLYPH_TRAIL}, {40, GLYPH_TRAIL}, {41, GLYPH_HEAD}}));
    struct Cell {
        int column;
        int foreground;
    };
    for (Cell cell : {Cell{34, COLOR_LIGHT_MAGENTA}, Cell{35, COLOR_LIGHT_MAGENTA},
                      Cell{40, COLOR_LIGHT_RED}, Cell{41, COLOR_LIGHT_RED}}) {
        EXPECT_EQ(cellForeground(screenColumnOf(cell.column), row), cell.foreground) << cell.column;
        EXPECT_EQ(cellBackground(screenColumnOf(cell.column), row), COLOR_BLACK) << cell.column;
    }
    EXPECT_EQ(rowText(24) + "\n" + rowText(25), scoreLines);
}

TEST_F(MovementStep, TheTwentyFifthMoveRewritesOnlyThatPlayersScoreLine)
{
    setUpTwoPlayers({40, 10, RIGHT}, {35, 10, LEFT});
    gameState.players[1].movesToPoint = 1;

    EXPECT_TRUE(stepPlayer(0));
    EXPECT_TRUE(stepPlayer(1));

    EXPECT_EQ(rowText(24), "Player 1: 12");
    EXPECT_EQ(rowText(25), "Player 2: 10");
    EXPECT_EQ(cellForeground(11, 25), COLOR_LIGHT_GREEN);
}

TEST_F(MovementStep, AFatalTwentyFifthMoveStillEarnsItsPoint)
{
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    placeHead(0, {BOARD_COLUMNS - 1, 10, RIGHT});
    gameState.players[0].score = 4;
    gameState.players[0].movesToPoint = 1;
    leaveAfterGameOver(0);

    EXPECT_FALSE(stepPlayer(0));

    EXPECT_EQ(screenShowing("Game Over"), onePlayerGameOver("You died with 5 points."));
}

TEST_F(MovementStep, TakingTheFoodScoresTenAndWipesBothTrailsButKeepsTheHeads)
{
    setUpTwoPlayers({40, 10, RIGHT}, {35, 10, LEFT});
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(stepPlayer(0));
        ASSERT_TRUE(stepPlayer(1));
    }
    boardCell(44, 10) = CELL_FOOD;

    EXPECT_TRUE(stepPlayer(0));

    const int row = screenRowOf(10);
    EXPECT_EQ(rowText(row), boardRowText({{32, GLYPH_HEAD}, {44, GLYPH_HEAD}}));
    EXPECT_EQ(cellForeground(screenColumnOf(32), row), COLOR_LIGHT_MAGENTA);
    EXPECT_EQ(cellForeground(screenColumnOf(44), row), COLOR_LIGHT_RED);
    EXPECT_EQ(rowText(24), "Player 1: 22");
    EXPECT_EQ(rowText(25), "Player 2: 9");

    // Both keep their directions: the next moves go on the way they went.
    EXPECT_TRUE(stepPlayer(0));
    EXPECT_TRUE(stepPlayer(1));
    EXPECT_EQ(
        rowText(row),
        boardRowText({{31, GLYPH_HEAD}, {32, GLYPH_TRAIL}, {44, GLYPH_TRAIL}, {45, GLYPH_HEAD}}));
}

struct TrailAt {
    int column;
    int row;
    char cell; // CELL_TRAIL1, CELL_TRAIL2, or CELL_EMPTY for none
};

struct Ending {
    const char* name;
    HeadAt first;
    HeadAt second;
    std::vector<int> players; // who steps, in order; the last step is the fatal one
    TrailAt trail;            // a trail cell laid beforehand, if any
    const char* death;
    const char* winner;
    const char* loser;
};

constexpr TrailAt NO_TRAIL = {0, 0, CELL_EMPTY};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class MovementEnding : public ::testing::TestWithParam<Ending>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

TEST_P(MovementEnding, EndsTheGameWithTheRightPlayersDeadAndPenalised)
{
    const Ending& ending = GetParam();
    setUpTwoPlayers(ending.first, ending.second);
    if (ending.trail.cell != CELL_EMPTY) {
        boardCell(ending.trail.column, ending.trail.row) = ending.trail.cell;
    }
    leaveAfterGameOver(0);

    for (std::size_t index = 0; index + 1 < ending.players.size(); ++index) {
        ASSERT_TRUE(stepPlayer(ending.players[index])) << "step " << index;
    }
    EXPECT_FALSE(stepPlayer(ending.players.back())); // the menu then chose to leave

    EXPECT_EQ(screenShowing("Game Over"),
              twoPlayerGameOver(ending.death, ending.winner, ending.loser));
}

constexpr const char* HEAD_ON = "Headon collision! Both players died.";
constexpr const char* FIRST_DIED = "Player 1 died.";
constexpr const char* SECOND_DIED = "Player 2 died.";
constexpr const char* FIRST_WINS_HEAD_ON = "Player 1 won with 7 point(s).";
constexpr const char* SECOND_LOSES = "Player 2 got 4 point(s).";
constexpr const char* FIRST_WINS = "Player 1 won with 12 point(s).";
constexpr const char* SECOND_WINS = "Player 2 won with 9 point(s).";
constexpr const char* FIRST_LOSES = "Player 1 got 7 point(s).";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MovementEnding, ::testing::Values(
    // Both aim at the one free cell between them: player 1 takes it, player 2 runs into it.
    Ending{"OneFreeCellBetween", {40, 10, RIGHT}, {42, 10, LEFT}, {0, 1}, NO_TRAIL,
           HEAD_ON, FIRST_WINS_HEAD_ON, SECOND_LOSES},
    // Both move once, then player 1 runs into player 2.
    Ending{"TwoFreeCellsBetween", {40, 10, RIGHT}, {43, 10, LEFT}, {0, 1, 0}, NO_TRAIL,
           HEAD_ON, FIRST_WINS_HEAD_ON, SECOND_LOSES},
    // Up and down meet head-on whichever of the two is the one that moves into the other.
    Ending{"HeadOnUpIntoDown", {40, 10, DOWN}, {40, 12, UP}, {0, 1}, NO_TRAIL,
           HEAD_ON, FIRST_WINS_HEAD_ON, SECOND_LOSES},
    Ending{"HeadOnDownIntoUp", {40, 12, UP}, {40, 10, DOWN}, {0, 1}, NO_TRAIL,
           HEAD_ON, FIRST_WINS_HEAD_ON, SECOND_LOSES},
    // Both aim at one free cell, player 2 from the side: player 1 is there first.
    Ending{"SameFreeCellFromTheSide", {40, 10, RIGHT}, {41, 9, DOWN}, {0, 1}, NO_TRAIL,
           SECOND_DIED, FIRST_WINS, SECOND_LOSES},
    Ending{"IntoTheSideOfTheOtherHead", {40, 10, UP}, {40, 9, LEFT}, {0}, NO_TRAIL,
           FIRST_DIED, SECOND_WINS, FIRST_LOSES},
    // Player 2 faced player 1 but has just been steered up: its stored direction counts.
    Ending{"FrontalAfterTheOtherWasSteeredAway", {40, 10, RIGHT}, {41, 10, UP}, {0}, NO_TRAIL,
           FIRST_DIED, SECOND_WINS, FIRST_LOSES},
    // Either player's trail kills either player.
    Ending{"Player1IntoOwnTrail", {40, 10, RIGHT}, {35, 10, LEFT}, {0}, {41, 10, CELL_TRAIL1},
           FIRST_DIED, SECOND_WINS, FIRST_LOSES},
    Ending{"Player2IntoPlayer1sTrail", {40, 10, RIGHT}, {35, 10, LEFT}, {0, 1}, {34, 10, CELL_TRAIL1},
           SECOND_DIED, FIRST_WINS, SECOND_LOSES},
    Ending{"Player1IntoPlayer2sTrail", {40, 10, RIGHT}, {35, 10, LEFT}, {0}, {41, 10, CELL_TRAIL2},
           FIRST_DIED, SECOND_WINS, FIRST_LOSES},
    Ending{"Player2IntoOwnTrail", {40, 10, RIGHT}, {35, 10, LEFT}, {0, 1}, {34, 10, CELL_TRAIL2},
           SECOND_DIED, FIRST_WINS, SECOND_LOSES},
    Ending{"RightEdge", {BOARD_COLUMNS - 1, 10, RIGHT}, {35, 10, LEFT}, {0}, NO_TRAIL,
           FIRST_DIED, SECOND_WINS, FIRST_LOSES},
    Ending{"LeftEdge", {40, 10, RIGHT}, {0, 10, LEFT}, {0, 1}, NO_TRAIL,
           SECOND_DIED, FIRST_WINS, SECOND_LOSES},
    Ending{"TopEdge", {40, 0, UP}, {35, 10, LEFT}, {0}, NO_TRAIL,
           FIRST_DIED, SECOND_WINS, FIRST_LOSES},
    Ending{"BottomEdge", {40, 10, RIGHT}, {35, BOARD_ROWS - 1, DOWN}, {0, 1}, NO_TRAIL,
           SECOND_DIED, FIRST_WINS, SECOND_LOSES}),
    caseName<Ending>);
// clang-format on

} // namespace
