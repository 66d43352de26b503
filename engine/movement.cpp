// One step of one head: the point earned for moving, the move itself, and what the cell it
// lands on means (a wall, a head, a trail, the food or free ground). Collisions are decided
// from the board alone, never from what the screen shows.
#include "engine/movement.h"

#include "console/console.h"
#include "engine/game_state.h"
#include "engine/play_options.h"
#include "screens/game_over.h"

namespace
{

// Player 2's line is the one below player 1's (or the lone player's).
void rewriteScore(int player)
{
    setColor(COLOR_LIGHT_GREEN, COLOR_BLACK);
    moveCursor(SCORE_SCREEN_COLUMN, SCORE_SCREEN_ROW + player);
    putScoreLine(player);
}

// The point comes before the move is settled, so even a fatal move earns it.
void earnMovePoint(int player)
{
    Player& record = gameState.players[player];
    --record.movesToPoint;
    if (record.movesToPoint <= 0) {
        ++record.score;
        record.movesToPoint = MOVES_PER_POINT;
        rewriteScore(player);
    }
}

void moveHead(Player& record)
{
    switch (record.direction) {
    case UP:
        --record.row;
        break;
    case DOWN:
        ++record.row;
        break;
    case LEFT:
        --record.column;
        break;
    case RIGHT:
        ++record.column;
        break;
    default:
        break;
    }
}

bool offBoard(const Player& record)
{
    return record.column < 0 || record.column >= BOARD_COLUMNS || record.row < 0 ||
           record.row >= BOARD_ROWS;
}

// The other head's stored direction counts, even when a key changed it after its last move.
bool headOn(int player)
{
    return gameState.players[player].direction ==
           oppositeOf(gameState.players[1 - player].direction);
}

void crawl(int player, int oldColumn, int oldRow)
{
    const Player& record = gameState.players[player];
    boardCell(oldColumn, oldRow) = trailCell(player);
    boardCell(record.column, record.row) = headCell(player);
    setColor(playerColor(player), COLOR_BLACK);
    moveCursor(oldColumn + BOARD_SCREEN_OFFSET, oldRow + BOARD_SCREEN_OFFSET);
    putChar(GLYPH_TRAIL);
    moveCursor(record.column + BOARD_SCREEN_OFFSET, record.row + BOARD_SCREEN_OFFSET);
    putChar(GLYPH_HEAD);
}

} // namespace

bool stepPlayer(int player)
{
    Player& record = gameState.players[player];
    earnMovePoint(player);
    const int oldColumn = record.column;
    const int oldRow = record.row;
    moveHead(record);
    if (offBoard(record)) {
        return gameOver(/*died=*/true, player, /*headOn=*/false);
    }
    switch (boardCell(record.column, record.row)) {
    case CELL_HEAD1:
    case CELL_HEAD2:
        return gameOver(/*died=*/true, player, headOn(player));
    case CELL_TRAIL1:
    case CELL_TRAIL2:
        return gameOver(/*died=*/true, player, /*headOn=*/false);
    case CELL_FOOD:
        refreshBoard(/*reset=*/true, /*foodTaken=*/true, player);
        return true;
    default:
        crawl(player, oldColumn, oldRow);
        return true;
    }
}

bool nextStepDies(int player)
{
    Player next = gameState.players[player];
    moveHead(next);
    if (offBoard(next)) {
        return true;
    }
    switch (boardCell(next.column, next.row)) {
    case CELL_HEAD1:
    case CELL_HEAD2:
    case CELL_TRAIL1:
    case CELL_TRAIL2:
        return true;
    default:
        return false;
    }
}

void steer(int player, char direction)
{
    Player& record = gameState.players[player];
    const bool turnedAlready = record.direction != gameState.turns[player].lastMove;
    if (playOptions.bufferedTurns && turnedAlready) {
        if (direction != record.direction && direction != oppositeOf(record.direction)) {
            gameState.turns[player].queued = direction;
        }
        return;
    }
    if (record.direction != oppositeOf(direction)) {
        record.direction = direction;
    }
}
