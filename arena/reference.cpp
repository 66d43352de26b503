// The reference player: alpha-beta over steps, each step both players' moves with the other
// player answering (the cautious view, settled in the game's order: player 1 first), deepened
// one step at a time while its processor time lasts. A position is judged by
// - the points ahead;
// - who reaches the food first (a tie goes to player 1, who moves first);
// - the cells where food can fall (columns 0-74, rows 0-19) that each head reaches first;
// - the room behind each head, counted chamber by chamber: cut at the articulation points of
//   its region, a walk can go into only one of the chambers beyond a door, so the room is the
//   head's chamber and the largest room behind one of its doors, each chamber bounded by the
//   checkerboard (every move changes colour);
// and once the heads are cut off from each other, by the room alone: the other player's moves
// no longer matter, and the search fills its own space.
#include "arena/reference.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>

#include "engine/game_state.h"

namespace
{

// The playfield inside a one-cell wall, row by row, so no move needs a bounds check.
constexpr int WIDTH = BOARD_COLUMNS + 2;
constexpr int HEIGHT = BOARD_ROWS + 2;
constexpr int CELLS = WIDTH * HEIGHT;
constexpr int NO_CELL = -1;
constexpr int UNREACHED = CELLS;
// Food falls on the playfield but for its last column and its last row.
constexpr int FOOD_COLUMNS = BOARD_COLUMNS - 1;
constexpr int FOOD_ROWS = BOARD_ROWS - 1;

constexpr char DIRECTIONS[4] = {UP, LEFT, DOWN, RIGHT};
constexpr int MOVE_CHOICES = 3;
constexpr int MAX_DEPTH = 30;
// The clock is read once every this many positions.
constexpr long CLOCK_EVERY = 8;
constexpr double MS_PER_SECOND = 1000.0;

// Values in hundredths of a point; a finished game outweighs any position.
constexpr int POINT = 100;
constexpr int WIN = 1000000;
constexpr int INFINITE = 2 * WIN;
constexpr int STEP_SOONER = 100;
// Who reaches the food first, and how much sooner.
constexpr int FOOD_RACE = 6 * POINT;
constexpr int FOOD_STEP = 10;
// All the cells where food can fall, reached first.
constexpr int TERRITORY = 6 * POINT;
// A cell of room behind the head; and, cut off, the one with more room outlives the other.
constexpr int ROOM_CELL = 4;
constexpr int OUTLIVE = 8 * POINT;
// Filling its own space, a head that keeps to walls and trails leaves it in one piece.
constexpr int OPEN_SIDE = 3;

struct RefBoard {
    bool blocked[CELLS];
    bool foodCell[CELLS]; // where food can fall
    int head[2];
    char direction[2];
    int score[2];
    int movesToPoint[2];
    int food;
    bool died[2];
    int foodTaker;
};

struct RefUndo {
    int head[2];
    char direction[2];
    int score[2];
    int movesToPoint[2];
    int entered[2];
};

enum RefEnd { GOES_ON, ENDS, TAKES_FOOD };

struct Chambers {
    int distance[2][CELLS];
    int queue[CELLS];
    int order[CELLS]; // when the articulation search found a cell; 0 not yet
    int low[CELLS];
    bool articulation[CELLS];
    int seen[CELLS]; // the room count that saw a cell, by its stamp
    int stamp;
    int doors[CELLS];
    int doorTop;
    int time;
    int player;
    bool contact;
};

struct RefSearch {
    int self;
    int other;
    bool apart;
    std::clock_t deadline;
    long positions;
    bool mayStop; // the first deepening always finishes
    bool outOfTime;
};

RefBoard board;
Chambers chambers;
RefSearch search;

int cellAt(int column, int row)
{
    return (row + 1) * WIDTH + column + 1;
}

int offsetOf(char direction)
{
    switch (direction) {
    case UP:
        return -WIDTH;
    case DOWN:
        return WIDTH;
    case LEFT:
        return -1;
    case RIGHT:
        return 1;
    default:
        return 0;
    }
}

// Every move changes the colour: WIDTH is even, so a row's colours alternate with the rows.
int colourOf(int cell)
{
    return (cell / WIDTH + cell % WIDTH) % 2;
}

void loadBoard()
{
    std::fill(std::begin(board.blocked), std::end(board.blocked), true);
    std::fill(std::begin(board.foodCell), std::end(board.foodCell), false);
    board.food = NO_CELL;
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            const char cell = boardCell(column, row);
            const int at = cellAt(column, row);
            board.blocked[at] = cell != CELL_EMPTY && cell != CELL_FOOD;
            board.foodCell[at] = column < FOOD_COLUMNS && row < FOOD_ROWS;
            if (cell == CELL_FOOD) {
                board.food = at;
            }
        }
    }
    for (int player = 0; player < 2; ++player) {
        const Player& record = gameState.players[player];
        board.head[player] = cellAt(record.column, record.row);
        board.direction[player] = record.direction;
        board.score[player] = record.score;
        board.movesToPoint[player] = record.movesToPoint;
    }
}

// [SECTION] Steps, settled as the game settles them.

RefEnd moveHead(int player, RefUndo& undo)
{
    const int other = 1 - player;
    if (--board.movesToPoint[player] <= 0) {
        ++board.score[player];
        board.movesToPoint[player] = MOVES_PER_POINT;
    }
    const int next = board.head[player] + offsetOf(board.direction[player]);
    if (board.blocked[next]) {
        board.score[player] -= DEATH_PENALTY;
        board.died[player] = true;
        if (next == board.head[other] &&
            board.direction[player] == oppositeOf(board.direction[other])) {
            board.score[other] -= DEATH_PENALTY;
            board.died[other] = true;
        }
        return ENDS;
    }
    if (next == board.food) {
        board.score[player] += FOOD_POINTS;
        board.foodTaker = player;
        return TAKES_FOOD;
    }
    board.blocked[next] = true;
    board.head[player] = next;
    undo.entered[player] = next;
    return GOES_ON;
}

RefEnd playStep(char first, char second, RefUndo& undo)
{
    std::copy_n(board.head, 2, undo.head);
    std::copy_n(board.direction, 2, undo.direction);
    std::copy_n(board.score, 2, undo.score);
    std::copy_n(board.movesToPoint, 2, undo.movesToPoint);
    undo.entered[0] = undo.entered[1] = NO_CELL;
    board.died[0] = board.died[1] = false;
    board.direction[0] = first;
    board.direction[1] = second;
    const RefEnd end = moveHead(0, undo);
    return end == GOES_ON ? moveHead(1, undo) : end;
}

void undoStep(const RefUndo& undo)
{
    for (const int entered : undo.entered) {
        if (entered != NO_CELL) {
            board.blocked[entered] = false;
        }
    }
    std::copy_n(undo.head, 2, board.head);
    std::copy_n(undo.direction, 2, board.direction);
    std::copy_n(undo.score, 2, board.score);
    std::copy_n(undo.movesToPoint, 2, board.movesToPoint);
}

// [SECTION] Distances, territory and chambers.

void findDistances(int player)
{
    int* distance = chambers.distance[player];
    std::fill(distance, distance + CELLS, UNREACHED);
    int tail = 0;
    chambers.queue[tail++] = board.head[player];
    distance[board.head[player]] = 0;
    for (int at = 0; at < tail; ++at) {
        const int cell = chambers.queue[at];
        for (const char direction : DIRECTIONS) {
            const int next = cell + offsetOf(direction);
            if (!board.blocked[next] && distance[next] == UNREACHED) {
                distance[next] = distance[cell] + 1;
                chambers.queue[tail++] = next;
            }
        }
    }
}

// Player 1 moves first, so a cell both reach in the same step is player 1's.
bool firstThere(int player, int cell)
{
    const int own = chambers.distance[player][cell];
    const int theirs = chambers.distance[1 - player][cell];
    return own < theirs || (own == theirs && own != UNREACHED && player == 0);
}

// The cells a player's room is counted in: its head, and the free cells it reaches (first,
// while the two are in contact).
bool inRoom(int cell)
{
    const int player = chambers.player;
    if (cell == board.head[player]) {
        return true;
    }
    if (board.blocked[cell] || chambers.distance[player][cell] == UNREACHED) {
        return false;
    }
    return !chambers.contact || firstThere(player, cell);
}

void findArticulations(int cell, int parent)
{
    chambers.order[cell] = chambers.low[cell] = ++chambers.time;
    int children = 0;
    for (const char direction : DIRECTIONS) {
        const int next = cell + offsetOf(direction);
        if (!inRoom(next)) {
            continue;
        }
        if (chambers.order[next] == 0) {
            ++children;
            findArticulations(next, cell);
            chambers.low[cell] = std::min(chambers.low[cell], chambers.low[next]);
            if (parent != NO_CELL && chambers.low[next] >= chambers.order[cell]) {
                chambers.articulation[cell] = true;
            }
        } else if (next != parent) {
            chambers.low[cell] = std::min(chambers.low[cell], chambers.order[next]);
        }
    }
    if (parent == NO_CELL && children > 1) {
        chambers.articulation[cell] = true;
    }
}

// The longest walk the checkerboard allows through `counts` cells of each colour.
int walkOf(const int counts[2])
{
    const int fewer = std::min(counts[0], counts[1]);
    return counts[0] == counts[1] ? 2 * fewer : 2 * fewer + 1;
}

// The room from `start` on: its chamber (the cells reached without passing an articulation
// point) and the largest room behind one of the chamber's doors.
int roomFrom(int start)
{
    const int firstDoor = chambers.doorTop;
    int counts[2] = {0, 0};
    int tail = 0;
    chambers.queue[tail++] = start;
    chambers.seen[start] = chambers.stamp;
    for (int at = 0; at < tail; ++at) {
        const int cell = chambers.queue[at];
        ++counts[colourOf(cell)];
        if (chambers.articulation[cell] && cell != start) {
            continue;
        }
        for (const char direction : DIRECTIONS) {
            const int next = cell + offsetOf(direction);
            if (chambers.seen[next] == chambers.stamp || !inRoom(next)) {
                continue;
            }
            chambers.seen[next] = chambers.stamp;
            if (chambers.articulation[next]) {
                chambers.doors[chambers.doorTop++] = next;
            } else {
                chambers.queue[tail++] = next;
            }
        }
    }
    const int lastDoor = chambers.doorTop;
    int behind = 0;
    for (int door = firstDoor; door < lastDoor; ++door) {
        behind = std::max(behind, roomFrom(chambers.doors[door]));
    }
    chambers.doorTop = firstDoor;
    return walkOf(counts) + behind;
}

// The head is counted as taken.
int roomOf(int player)
{
    chambers.player = player;
    std::fill(std::begin(chambers.order), std::end(chambers.order), 0);
    std::fill(std::begin(chambers.articulation), std::end(chambers.articulation), false);
    chambers.time = 0;
    findArticulations(board.head[player], NO_CELL);
    ++chambers.stamp;
    chambers.doorTop = 0;
    return std::max(0, roomFrom(board.head[player]) - 1);
}

int openSides(int cell)
{
    int open = 0;
    for (const char direction : DIRECTIONS) {
        open += board.blocked[cell + offsetOf(direction)] ? 0 : 1;
    }
    return open;
}

// [SECTION] Judging a position for the searching player.

int pointsAhead()
{
    return (board.score[search.self] - board.score[search.other]) * POINT;
}

int foodRace()
{
    if (board.food == NO_CELL) {
        return 0;
    }
    const int own = chambers.distance[search.self][board.food];
    const int theirs = chambers.distance[search.other][board.food];
    if (own == UNREACHED && theirs == UNREACHED) {
        return 0;
    }
    const int margin = std::min(std::abs(own - theirs), FOOD_RACE / FOOD_STEP / 2);
    return firstThere(search.self, board.food) ? FOOD_RACE + FOOD_STEP * margin
                                               : -FOOD_RACE - FOOD_STEP * margin;
}

int territory()
{
    int own = 0;
    int theirs = 0;
    for (int cell = 0; cell < CELLS; ++cell) {
        if (!board.foodCell[cell] || board.blocked[cell]) {
            continue;
        }
        own += firstThere(search.self, cell) ? 1 : 0;
        theirs += firstThere(search.other, cell) ? 1 : 0;
    }
    return TERRITORY * (own - theirs) / (own + theirs + 1);
}

bool inContact()
{
    for (int cell = 0; cell < CELLS; ++cell) {
        if (chambers.distance[0][cell] != UNREACHED && chambers.distance[1][cell] != UNREACHED &&
            !board.blocked[cell]) {
            return true;
        }
    }
    return false;
}

int evaluate()
{
    if (search.mayStop && ++search.positions % CLOCK_EVERY == 0 &&
        std::clock() >= search.deadline) {
        search.outOfTime = true;
    }
    findDistances(0);
    findDistances(1);
    chambers.contact = inContact();
    const int own = roomOf(search.self);
    const int theirs = roomOf(search.other);
    if (!chambers.contact) {
        const int outlive = own > theirs ? OUTLIVE : own < theirs ? -OUTLIVE : 0;
        return pointsAhead() + foodRace() + outlive + ROOM_CELL * (own - theirs) -
               OPEN_SIDE * openSides(board.head[search.self]);
    }
    return pointsAhead() + foodRace() + territory() + ROOM_CELL * (own - theirs);
}

int endValue(int ply)
{
    return board.died[search.self] ? -WIN + STEP_SOONER * ply : WIN - STEP_SOONER * ply;
}

// The board is wiped: the points tell the two apart, the sooner the better for the taker.
int foodTakenValue(int ply)
{
    return pointsAhead() + (board.foodTaker == search.self ? -ply : ply);
}

// [SECTION] The search.

int movesOf(int player, char moves[MOVE_CHOICES])
{
    const char stored = board.direction[player];
    int count = 0;
    moves[count++] = stored;
    for (const char direction : DIRECTIONS) {
        if (direction != stored && direction != oppositeOf(stored)) {
            moves[count++] = direction;
        }
    }
    return count;
}

// Cut off, the other player keeps to its first move that does not die.
int choicesOf(int player, char moves[MOVE_CHOICES])
{
    const int count = movesOf(player, moves);
    if (!search.apart || player == search.self) {
        return count;
    }
    for (int move = 0; move < count; ++move) {
        if (!board.blocked[board.head[player] + offsetOf(moves[move])]) {
            moves[0] = moves[move];
            break;
        }
    }
    return 1;
}

int searchSteps(int depth, int ply, int alpha, int beta, char* bestMove);

int afterStep(char own, char theirs, int depth, int ply, int alpha, int beta)
{
    RefUndo undo;
    const RefEnd end = search.self == 0 ? playStep(own, theirs, undo) : playStep(theirs, own, undo);
    int value = 0;
    if (end == ENDS) {
        value = endValue(ply);
    } else if (end == TAKES_FOOD) {
        value = foodTakenValue(ply);
    } else {
        value = depth <= 1 ? evaluate() : searchSteps(depth - 1, ply + 1, alpha, beta, nullptr);
    }
    undoStep(undo);
    return value;
}

// The searching player's best move, the other player answering it.
int searchSteps(int depth, int ply, int alpha, int beta, char* bestMove)
{
    char own[MOVE_CHOICES] = {};
    char theirs[MOVE_CHOICES] = {};
    const int ownCount = movesOf(search.self, own);
    const int theirCount = choicesOf(search.other, theirs);
    if (bestMove != nullptr) {
        std::stable_partition(own, own + ownCount,
                              [bestMove](char move) { return move == *bestMove; });
    }
    int best = -INFINITE;
    for (int move = 0; move < ownCount && !search.outOfTime; ++move) {
        int worst = INFINITE;
        for (int answer = 0; answer < theirCount && !search.outOfTime; ++answer) {
            const int floor = std::max(alpha, best);
            worst = std::min(worst, afterStep(own[move], theirs[answer], depth, ply, floor,
                                              std::min(beta, worst)));
            if (worst <= floor) {
                break;
            }
        }
        if (worst > best) {
            best = worst;
            if (bestMove != nullptr && !search.outOfTime) {
                *bestMove = own[move];
            }
        }
        if (best >= beta) {
            break;
        }
    }
    return best;
}

} // namespace

char referenceDirection(int player, double cpuMs)
{
    loadBoard();
    search.self = player;
    search.other = 1 - player;
    search.deadline =
        std::clock() + static_cast<std::clock_t>(cpuMs * CLOCKS_PER_SEC / MS_PER_SECOND);
    search.positions = 0;
    search.outOfTime = false;
    search.mayStop = false;
    findDistances(0);
    findDistances(1);
    search.apart = !inContact();
    char best = board.direction[player];
    for (int depth = 1; depth <= MAX_DEPTH; ++depth) {
        char found = best;
        const int value = searchSteps(depth, 0, -INFINITE, INFINITE, &found);
        if (search.outOfTime) {
            break;
        }
        search.mayStop = true;
        best = found;
        if (value > WIN / 2 || value < -WIN / 2) {
            break;
        }
    }
    return best;
}
