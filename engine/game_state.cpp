// The one game record and the full drawing of the playing screen. Moves and food draw single
// cells elsewhere; this is the only place that paints the border, the board and the scores
// together, so a redraw here repairs anything another screen left behind.
#include "engine/game_state.h"

#include "console/console.h"
#include "engine/food.h"
#include "engine/play_options.h"

#include <array>
#include <cassert>

GameState gameState;
PlayOptions playOptions;

namespace
{

// A new game puts player 1 right of centre heading right and player 2 a little to its left
// heading left, so the two start on one row but apart.
constexpr int START_ROW = 10;
constexpr int PLAYER1_START_COLUMN = 40;
constexpr int PLAYER2_START_COLUMN = 35;

// The top and bottom border: one blank per board column plus the two side cells, then a
// line break.
constexpr int BORDER_LENGTH = BOARD_COLUMNS + 2;
constexpr auto BORDER_LINE = [] {
    std::array<char, BORDER_LENGTH + 2> line{};
    line.fill(' ');
    line[BORDER_LENGTH] = '\n';
    line[BORDER_LENGTH + 1] = '\0';
    return line;
}();

void startPlayer(int player, int column, char direction)
{
    Player& record = gameState.players[player];
    record.column = column;
    record.row = START_ROW;
    record.score = 0;
    record.movesToPoint = MOVES_PER_POINT;
    record.direction = direction;
    gameState.turns[player] = Turns{direction, NO_DIRECTION};
}

void resetBoard(bool foodTaken, int player)
{
    for (char& cell : gameState.board.cells) {
        cell = CELL_EMPTY;
    }
    if (foodTaken) {
        gameState.players[player].score += FOOD_POINTS;
        updateFood(/*place=*/false);
    } else {
        startPlayer(0, PLAYER1_START_COLUMN, RIGHT);
        if (gameState.twoPlayers) {
            startPlayer(1, PLAYER2_START_COLUMN, LEFT);
        }
    }
    // Heads stay where they are on a food reset: the taker's head is now where the food was.
    const Player& first = gameState.players[0];
    boardCell(first.column, first.row) = CELL_HEAD1;
    if (gameState.twoPlayers) {
        const Player& second = gameState.players[1];
        boardCell(second.column, second.row) = CELL_HEAD2;
    }
}

unsigned char cellShownAs(char cell)
{
    switch (cell) {
    case CELL_FOOD:
        return GLYPH_FOOD;
    case CELL_HEAD1:
    case CELL_HEAD2:
        return GLYPH_HEAD;
    case CELL_TRAIL1:
    case CELL_TRAIL2:
        return GLYPH_TRAIL;
    default:
        return ' ';
    }
}

int cellColor(char cell)
{
    switch (cell) {
    case CELL_FOOD:
        return COLOR_LIGHT_GREEN;
    case CELL_HEAD1:
    case CELL_TRAIL1:
        return playerColor(0);
    case CELL_HEAD2:
    case CELL_TRAIL2:
        return playerColor(1);
    default:
        return COLOR_BLACK;
    }
}

// Each cell sets its own colour even when it repeats the last one; the console drops the
// escape when nothing changes.
void drawBoardRow(int row)
{
    putText(" ");
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        const char cell = boardCell(column, row);
        setColor(cellColor(cell), COLOR_BLACK);
        putChar(cellShownAs(cell));
    }
    setColor(COLOR_LIGHT_BLUE, COLOR_LIGHT_BLUE);
    putText(" \n");
}

void drawScores()
{
    setColor(COLOR_LIGHT_GREEN, COLOR_BLACK);
    putScoreLine(0);
    if (gameState.twoPlayers) {
        putText("\n");
        putScoreLine(1);
    }
}

void drawPlayingScreen()
{
    clearScreen();
    setColor(COLOR_LIGHT_BLUE, COLOR_LIGHT_BLUE);
    putText(BORDER_LINE.data());
    for (int row = 0; row < BOARD_ROWS; ++row) {
        drawBoardRow(row);
    }
    putText(BORDER_LINE.data());
    drawScores();
}

} // namespace

char& boardCell(int column, int row)
{
    assert(column >= 0 && column < BOARD_COLUMNS && row >= 0 && row < BOARD_ROWS);
    return gameState.board.cells[column * BOARD_ROWS + row];
}

char headCell(int player)
{
    return player == 0 ? CELL_HEAD1 : CELL_HEAD2;
}

char trailCell(int player)
{
    return player == 0 ? CELL_TRAIL1 : CELL_TRAIL2;
}

int playerColor(int player)
{
    return player == 0 ? COLOR_LIGHT_RED : COLOR_LIGHT_MAGENTA;
}

char oppositeOf(char direction)
{
    switch (direction) {
    case UP:
        return DOWN;
    case DOWN:
        return UP;
    case LEFT:
        return RIGHT;
    case RIGHT:
        return LEFT;
    default:
        return NO_DIRECTION;
    }
}

void putScoreLine(int player)
{
    if (!gameState.twoPlayers) {
        putText("Score: ");
    } else {
        putText(player == 0 ? "Player 1: " : "Player 2: ");
    }
    putNumber(gameState.players[player].score);
}

void refreshBoard(bool reset, bool foodTaken, int player)
{
    if (reset) {
        resetBoard(foodTaken, player);
    }
    drawPlayingScreen();
}
