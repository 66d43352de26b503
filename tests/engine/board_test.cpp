// The playing screen as refreshBoard draws it: new games, redraws and the wipe after food.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/food.h"
#include "engine/game_state.h"
#include "support/case_name.h"
#include "support/headless_game.h"
#include "support/screen_expect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// What one board cell shows: its board column and row, glyph and foreground.
struct Shown {
    // Counted from 0 inside the frame, so (0, 0) is the top left playfield cell, shown at screen
    // column 2, row 2.
    int column;
    int row;
    // Unsigned, because code page 437 glyphs such as 0x94 lie above the range of a signed char.
    unsigned char glyph;
    int color;
};

// The playfield plus one border column on either side.
constexpr int FRAME_WIDTH = BOARD_COLUMNS + 2;
// Serves both as the number of framed rows and as the bottom border's screen row, counted from 1;
// the score lines start on the row after it.
constexpr int BOTTOM_BORDER_ROW = BOARD_ROWS + 2;

// Checks every row of the playing screen: the light blue frame, a black board on which only
// the `shown` cells are not blank, and the score lines in light green beneath.
void expectPlayingScreen(const std::vector<Shown>& shown, const std::vector<std::string>& scores)
{
    // `text`, `ink` and `paper` run in parallel: index i holds the expected glyphs, foregrounds
    // and backgrounds of screen row i + 1. Blank cells expect no ink, which is why `ink` can start
    // as a copy of the empty text.
    std::vector<std::string> text(BOTTOM_BORDER_ROW, std::string(FRAME_WIDTH, ' '));
    std::vector<std::string> ink = text;
    std::vector<std::string> paper(BOTTOM_BORDER_ROW, std::string(FRAME_WIDTH, '0'));
    for (std::string& row : paper) {
        row.front() = row.back() = '9';
    }
    paper.front() = paper.back() = std::string(FRAME_WIDTH, '9');
    for (const Shown& cell : shown) {
        // The added 1 steps over the border: board cell (40, 10) goes to index [11][41], which is
        // screen row 12, column 42.
        const auto row = static_cast<std::size_t>(cell.row + 1);
        const auto column = static_cast<std::size_t>(cell.column + 1);
        text[row][column] = static_cast<char>(cell.glyph);
        ink[row][column] = colorDigit(cell.color);
    }
    // Must follow the framed rows, since a line's place in the vectors decides its screen row. Its
    // black background is expected only as far as its text reaches.
    for (const std::string& line : scores) {
        text.push_back(line);
        ink.push_back(inked(line, COLOR_LIGHT_GREEN));
        paper.push_back(std::string(line.size(), '0'));
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Trailing blanks are dropped from both. On a wholly blank row the search gives npos, and
        // npos + 1 wraps to 0, so the whole row is erased. `paper` needs no trimming, as its
        // framed rows end in a border digit.
        text[index].erase(text[index].find_last_not_of(' ') + 1);
        ink[index].erase(ink[index].find_last_not_of(' ') + 1);
    }
    EXPECT_EQ(screenText(), screenWith(text));
    // Goes on past the drawn rows, so that leftovers beneath the score lines fail too: with one
    // player, 24 rows are drawn and row 25 must be bare.
    for (int row = 1; row <= screenRows(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const bool drawn = row <= static_cast<int>(text.size());
        EXPECT_EQ(inkRow(row), drawn ? ink[static_cast<std::size_t>(row - 1)] : "");
        EXPECT_EQ(paperRow(row), drawn ? paper[static_cast<std::size_t>(row - 1)] : "");
    }
}

// `player` is the index from 0; the trace names it from 1, as the score lines do.
void expectPlayer(int player, int column, int row, char direction, int score, int movesToPoint)
{
    SCOPED_TRACE("player " + std::to_string(player + 1));
    const Player& record = gameState.players[player];
    EXPECT_EQ(record.column, column);
    EXPECT_EQ(record.row, row);
    EXPECT_EQ(record.direction, direction);
    EXPECT_EQ(record.score, score);
    EXPECT_EQ(record.movesToPoint, movesToPoint);
}

// `before` has to be a copy taken ahead of the call under test. The cells are plain chars and can
// be compared as bytes; the players go field by field, so padding cannot matter and a failure
// names the value that changed.
void expectSameState(const GameState& before)
{
    EXPECT_EQ(std::memcmp(before.board.cells, gameState.board.cells, sizeof before.board.cells), 0);
    for (int player = 0; player < 2; ++player) {
        const Player& was = before.players[player];
        expectPlayer(player, was.column, was.row, was.direction, was.score, was.movesToPoint);
    }
    EXPECT_EQ(gameState.twoPlayers, before.twoPlayers);
    EXPECT_EQ(gameState.foodCountdown, before.foodCountdown);
    EXPECT_EQ(gameState.tickCount, before.tickCount);
}

int occupiedCells()
{
    int count = 0;
    for (const char cell : gameState.board.cells) {
        count += cell != CELL_EMPTY ? 1 : 0;
    }
    return count;
}

TEST(Board, OnePlayerGameStartsWithOneHeadAndLeavesPlayerTwoAlone)
{
    startHeadlessGame();
    // What a two-player game left behind, on the board where a drawing would show it.
    gameState.players[1] = Player{3, 7, UP, 99, 4};
    // A score left from an earlier game, so that the 0 expected below proves the reset cleared it.
    gameState.players[0].score = 42;

    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);

    expectPlayer(0, 40, 10, RIGHT, 0, MOVES_PER_POINT);
    expectPlayer(1, 3, 7, UP, 99, 4);
    EXPECT_EQ(boardCell(40, 10), CELL_HEAD1);
    // Only player 1's head: player 2's stale record must put nothing on the board either.
    EXPECT_EQ(occupiedCells(), 1);
    expectPlayingScreen({{40, 10, GLYPH_HEAD, COLOR_LIGHT_RED}}, {"Score: 0"});
    // The cursor rests just after the score text: "Score: 0" is 8 characters, so column 9.
    EXPECT_EQ(cursorColumn(), 9);
    EXPECT_EQ(cursorRow(), 24);
}

TEST(Board, TwoPlayerGameStartsWithTheHeadsOnOneRowMovingApart)
{
    startHeadlessGame();
    gameState.twoPlayers = true;
    // The same leftovers as in the one-player test, but with two players the reset must replace
    // them all.
    gameState.players[1] = Player{3, 7, UP, 99, 4};

    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);

    expectPlayer(0, 40, 10, RIGHT, 0, MOVES_PER_POINT);
    expectPlayer(1, 35, 10, LEFT, 0, MOVES_PER_POINT);
    EXPECT_TRUE(gameState.twoPlayers);
    EXPECT_EQ(occupiedCells(), 2);
    expectPlayingScreen(
        {{40, 10, GLYPH_HEAD, COLOR_LIGHT_RED}, {35, 10, GLYPH_HEAD, COLOR_LIGHT_MAGENTA}},
        {"Player 1: 0", "Player 2: 0"});
    EXPECT_EQ(cursorColumn(), 12);
    EXPECT_EQ(cursorRow(), 25);
}

// `score2` is used only when `twoPlayers` is set.
struct RedrawCase {
    const char* name;
    bool twoPlayers;
    int score1;
    int score2;
    std::vector<std::string> scoreLines;
};

// Has to stay in the namespace of `RedrawCase`, where GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const RedrawCase& test, std::ostream* out)
{
    *out << test.name;
}

class Redraw : public ::testing::TestWithParam<RedrawCase>
{
};

// Trails, food in the top left corner and a trail in the bottom right one; player 2's cells
// only when two play.
TEST_P(Redraw, RepaintsEverythingAndChangesNothing)
{
    const RedrawCase& test = GetParam();
    startHeadlessGame();
    gameState.twoPlayers = test.twoPlayers;
    // Starts from a known board; the starting heads are then overwritten with trail, as if the
    // players had moved on one cell.
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    boardCell(0, 0) = CELL_FOOD;
    boardCell(75, 20) = CELL_TRAIL1;
    boardCell(40, 10) = CELL_TRAIL1;
    boardCell(41, 10) = CELL_HEAD1;
    std::vector<Shown> shown = {{0, 0, GLYPH_FOOD, COLOR_LIGHT_GREEN},
                                {75, 20, GLYPH_TRAIL, COLOR_LIGHT_RED},
                                {40, 10, GLYPH_TRAIL, COLOR_LIGHT_RED},
                                {41, 10, GLYPH_HEAD, COLOR_LIGHT_RED}};
    gameState.players[0] = Player{41, 10, UP, test.score1, 3};
    if (test.twoPlayers) {
        boardCell(35, 10) = CELL_TRAIL2;
        boardCell(35, 11) = CELL_HEAD2;
        shown.push_back({35, 10, GLYPH_TRAIL, COLOR_LIGHT_MAGENTA});
        shown.push_back({35, 11, GLYPH_HEAD, COLOR_LIGHT_MAGENTA});
        gameState.players[1] = Player{35, 11, DOWN, test.score2, 17};
    }
    // Values from the middle of a game, so that a redraw which restarted or advanced either
    // counter would show up in expectSameState.
    gameState.foodCountdown = -4;
    gameState.tickCount = 2;
    // Copied after the last change to the state and before the redraw, or the comparison would
    // prove nothing.
    const GameState before = gameState;
    // Something else scribbled on the screen; the redraw repairs it.
    clearScreen();
    // The word covers board columns 28 to 35 of board row 10: mostly empty cells, so the redraw
    // must paint blanks as well, and at its end the cell that holds player 2's trail when two
    // play.
    moveCursor(30, 12);
    putText("scribble");

    refreshBoard(/*reset=*/false, /*foodTaken=*/false, 0);

    expectSameState(before);
    expectPlayingScreen(shown, test.scoreLines);
}

INSTANTIATE_TEST_SUITE_P(Board, Redraw,
                         ::testing::Values(RedrawCase{"OnePlayer", false, 105, 0, {"Score: 105"}},
                                           RedrawCase{"TwoPlayersWithANegativeScore",
                                                      true,
                                                      1234,
                                                      -7,
                                                      {"Player 1: 1234", "Player 2: -7"}}),
                         caseName<RedrawCase>);

TEST(Board, FoodResetWipesBothTrailsAndPaysOnlyTheTaker)
{
    startHeadlessGame();
    gameState.twoPlayers = true;
    // Player 2 has just moved up onto the food at (20, 5); the board still shows its head
    // below, where it came from.
    boardCell(41, 10) = CELL_HEAD1;
    boardCell(41, 9) = CELL_TRAIL1;
    boardCell(20, 5) = CELL_FOOD;
    boardCell(20, 6) = CELL_HEAD2;
    boardCell(20, 7) = CELL_TRAIL2;
    gameState.players[0] = Player{41, 10, DOWN, 3, 11};
    gameState.players[1] = Player{20, 5, UP, 4, 12};
    // Fixes the draw behind the new food countdown, which makes the exact value below predictable.
    seedRandom(2024);

    refreshBoard(/*reset=*/true, /*foodTaken=*/true, 1);

    // Neither player is sent back to a starting place. The last argument, 1, is the taker's index:
    // player 2 goes from 4 to 14, while player 1 keeps 3 and both keep their moves to the next
    // point.
    expectPlayer(0, 41, 10, DOWN, 3, 11);
    expectPlayer(1, 20, 5, UP, 14, 12);
    // After seed 2024 the generator draws 22601: 50 + 51 × 22601 / 32768 = 85.
    EXPECT_EQ(gameState.foodCountdown, 85);
    // Five cells were occupied before. Both trails, the food and player 2's old head at (20, 6)
    // are gone, and the heads are put where the player records say.
    EXPECT_EQ(occupiedCells(), 2);
    EXPECT_EQ(boardCell(41, 10), CELL_HEAD1);
    EXPECT_EQ(boardCell(20, 5), CELL_HEAD2);
    expectPlayingScreen(
        {{41, 10, GLYPH_HEAD, COLOR_LIGHT_RED}, {20, 5, GLYPH_HEAD, COLOR_LIGHT_MAGENTA}},
        {"Player 1: 3", "Player 2: 14"});
}

} // namespace
