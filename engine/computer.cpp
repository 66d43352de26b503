// The computer's search: minimax with alpha-beta over steps (both players' moves, settled in
// the game's order), deepened one step at a time until a count of evaluated positions runs
// out. A position is scored by points, by who reaches the
// food first, by the cells each head reaches first and, once the two are cut off from each
// other, by how long each can go on filling its own space. All buffers are static and sized
// by the playfield, so a decision allocates nothing.
#include "engine/computer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/game_state.h"

namespace
{

// The playfield inside a one-cell wall, column by column, so no move needs a bounds check.
constexpr int GRID_ROWS = BOARD_ROWS + 2;
constexpr int GRID_COLUMNS = BOARD_COLUMNS + 2;
constexpr int NO_CELL = -1;
constexpr int NO_DISTANCE = -1;

// A column of the grid, a bit per row: a ring of the breadth-first search then costs a few
// operations a column rather than a branch a cell, which is most of a decision's time.
using Column = std::uint32_t;
static_assert(GRID_ROWS <= 32, "a column fits one word");
constexpr Column ALL_CLEAR = 0;
// The cells of the checkerboard's odd colour in an even column, and in an odd one.
constexpr Column ODD_IN_EVEN_COLUMN = 0xAAAAAAAAU;
constexpr Column ODD_IN_ODD_COLUMN = 0x55555555U;
// Food falls on the playfield but for its last row and its last column.
constexpr Column FOOD_ROWS = ((Column{1} << (BOARD_ROWS - 1)) - 1) << 1;
constexpr int FOOD_LAST_GRID_COLUMN = BOARD_COLUMNS - 1;

// Directions in the order moves are tried and ties are settled.
constexpr std::array<char, 4> DIRECTIONS = {UP, LEFT, DOWN, RIGHT};
constexpr int MOVE_CHOICES = 3; // any direction but straight back

// A place in a list of moves, counted as an int as the rest of the search counts.
constexpr std::size_t at(int index)
{
    return static_cast<std::size_t>(index);
}

// Values are in hundredths of a point; a decided game outweighs any position.
constexpr int POINT = 100;
constexpr int WON = 10000000;
constexpr int INFINITE = 2 * WON;
// A sooner win (or a later loss) is worth this much more per step.
constexpr int STEP_SOONER = 1000;
// What the food is worth to whoever reaches it first, less this much per step to go, down to
// the floor: nearer food is safer food.
constexpr int FOOD_VALUE = 7 * POINT;
constexpr int FOOD_STEP_COST = 20;
constexpr int FOOD_FLOOR = 2 * POINT;
// The whole playfield reached first is worth this much: where the food will fall.
constexpr int TERRITORY_VALUE = 8 * POINT;
constexpr int TERRITORY_WITH_FOOD = 3 * POINT;
// Cut off from each other, the one who can fill longer outlives the other.
constexpr int OUTLIVE_VALUE = 5 * POINT;
constexpr int FILL_CELL = 2;
// Taken food outweighs any position held beside it, up to a fill lead of this many cells,
// which, cut off from the other player, is a won game anyway.
constexpr int FILL_LEAD_CELLS = 100;
constexpr int FOOD_TAKEN_VALUE =
    OUTLIVE_VALUE + FILL_CELL * FILL_LEAD_CELLS + FOOD_VALUE + TERRITORY_VALUE;
// Filling its own space, a head that keeps to walls and trails leaves the space in one piece.
constexpr int OPEN_SIDE_COST = 8;
// The easiest computer looks only at its own room to move, up to this many cells.
constexpr int ROOM_ENOUGH = 100;
constexpr int ROOM_CELL = 4;
// Steps looked ahead at most: far more than any budget of positions lets the search finish,
// so the positions decide how deep it goes. The hardest level's budget finishes both players'
// second step (81 positions); 150 would start a third it could not finish.
constexpr int MAX_DEPTH = 40;
constexpr int HARD_POSITIONS = 90;
// At the first step, the worst answer counts this many times over the average answer.
constexpr long long WORST_SHARE = 3;
// The race to the food: whoever reaches it first is worth this much more again. Before it
// falls, the share of the cells where it can fall that each head reaches first counts up to
// RACE_VALUE once it is due in DUE_SOON steps, and TERRITORY_VALUE / 2 of it however far off.
constexpr int FOOD_RACE_BONUS = 5 * POINT;
constexpr int RACE_VALUE = FOOD_POINTS * POINT;
constexpr int DUE_SOON = 25;
// And however far off the food lies, each step nearer it is worth this much more to whoever
// reaches it first, up to FAR_STEPS steps: whoever is nearer wins the race by running it, and
// the food taken clears the trails, and any trap with them. Without it, food more than a few
// dozen steps off was left lying while a race that was won went lost.
constexpr int FAR_STEP_COST = 20;
constexpr int FAR_STEPS = 150;
// A cell of room behind the head, counted chamber by chamber at the first step, up to
// CHAMBER_ENOUGH cells, where it stops being a pocket; once the heads are cut off from each
// other the room is what decides who outlives whom, and counts whole. (Counted whole while in
// contact, the room drew player 1 round the other head into its half, and a strong player
// then sealed it into a corner.)
constexpr int CHAMBER_CELL = 4;
constexpr int CHAMBER_ENOUGH = 150;

// How well a level judges a position.
enum Judgement {
    JUDGE_ROOM,      // its own room to move and the food, as if alone
    JUDGE_TERRITORY, // also who reaches the food and every cell first, and who outlives whom
    JUDGE_RACE // also the race to the cells where food can fall, as it comes due, and the room
               // behind each head counted by chambers; the other player never dies on purpose
};

struct LevelSetup {
    int positions; // evaluated positions per decision
    int depth;     // steps looked ahead at most
    Judgement judgement;
};

constexpr std::array<LevelSetup, 4> LEVEL_SETUPS = {{
    {0, 0, JUDGE_ROOM},                                // COMPUTER_OFF
    {MOVE_CHOICES * MOVE_CHOICES, 1, JUDGE_ROOM},      // COMPUTER_EASY
    {MOVE_CHOICES * MOVE_CHOICES, 1, JUDGE_TERRITORY}, // COMPUTER_NORMAL
    {HARD_POSITIONS, MAX_DEPTH, JUDGE_RACE},           // COMPUTER_HARD
}};

// The game as the search plays it on: walls and trails block, heads block too.
struct SearchBoard {
    Column open[GRID_COLUMNS]; // the cells neither wall, trail nor head
    int head[2];
    char direction[2];
    int score[2];
    int movesToPoint[2];
    int food;          // NO_CELL when none lies on the playfield
    int foodCountdown; // steps until food falls, when none lies on the playfield
    int foodTaker;     // who took it, in the step that ended with STEP_TAKES_FOOD
    bool died[2];      // who died, in the step that ended with STEP_ENDS_GAME
};

// What a step changed, to take it back.
struct StepUndo {
    int head[2];
    char direction[2];
    int score[2];
    int movesToPoint[2];
    int entered[2]; // cells the heads moved onto, NO_CELL when a head did not move
};

enum StepEnd { STEP_GOES_ON, STEP_ENDS_GAME, STEP_TAKES_FOOD };

// Who reaches what first: one breadth-first search from both heads, one ring at a time.
struct Reach {
    Column owned[2][GRID_COLUMNS];    // the cells each player gets to first, its head included
    Column front[2][2][GRID_COLUMNS]; // each player's last ring, and the ring being found
    int cells[2];                     // heads not counted
    int foodCells[2];                 // of them, where food can fall
    int parityCells[2][2];            // cells of each colour of the checkerboard
    int foodDistance;                 // steps from the nearer head, or NO_DISTANCE
    int foodOwner;
    bool contact; // the two regions touch
};

// The columns a ring has cells in, a bit a column: a ring's work is then in proportion to
// the columns it touches, even when it is strung out along a corridor across the board.
struct ColumnSet {
    std::uint64_t words[2];
};

constexpr int WORD_BITS = 64;
static_assert(GRID_COLUMNS <= 2 * WORD_BITS, "the columns fit two words");
constexpr ColumnSet NO_COLUMNS = {{0, 0}};
// Every column but the walls at either end, which a ring never reaches.
constexpr ColumnSet INNER_COLUMNS = {
    {~std::uint64_t{1}, (std::uint64_t{1} << (GRID_COLUMNS - 1 - WORD_BITS)) - 1}};

struct Search {
    const LevelSetup* setup;
    int self;
    int other;
    bool apart;      // cut off at the root: the other player's moves no longer matter
    int budget;      // positions still to evaluate
    bool outOfNodes; // the deepening in progress cannot finish
    int evaluated;   // positions evaluated in the deepening in progress
    std::array<int, DIRECTIONS.size()> rooms; // chamberValue of each first move
};

constexpr int GRID_CELLS = GRID_COLUMNS * GRID_ROWS;

// The room behind a head, chamber by chamber: the articulation points of its region (the cells
// it reaches first) cut it into chambers, and a walk that goes through one of a chamber's doors
// never comes back, so the room is the head's chamber and the largest room behind one of its
// doors. Found without recursion, which a browser's small stack would not hold.
struct Chambers {
    int order[GRID_CELLS]; // when the depth-first search found a cell; 0 not yet
    int low[GRID_CELLS];   // the earliest cell reachable from its subtree by one back edge
    int parent[GRID_CELLS];
    int nextDirection[GRID_CELLS];
    bool door[GRID_CELLS]; // an articulation point
    bool seen[GRID_CELLS];
    int stack[GRID_CELLS];
    int queue[GRID_CELLS];
    int start[GRID_CELLS];  // a chamber's first cell
    int above[GRID_CELLS];  // the chamber whose door it is behind
    int walk[GRID_CELLS];   // the longest walk through the chamber alone
    int behind[GRID_CELLS]; // the largest room behind one of its doors
    int player;
};

SearchBoard board;
Reach reach;
Search search;
Chambers chambers;

int gridIndex(int column, int row)
{
    return (column + 1) * GRID_ROWS + row + 1;
}

int columnOf(int cell)
{
    return cell / GRID_ROWS;
}

Column rowBit(int cell)
{
    return Column{1} << (cell % GRID_ROWS);
}

bool blockedAt(int cell)
{
    return (board.open[columnOf(cell)] & rowBit(cell)) == 0;
}

void setOpen(int cell, bool open)
{
    if (open) {
        board.open[columnOf(cell)] |= rowBit(cell);
    } else {
        board.open[columnOf(cell)] &= ~rowBit(cell);
    }
}

int offsetOf(char direction)
{
    switch (direction) {
    case UP:
        return -1;
    case DOWN:
        return 1;
    case LEFT:
        return -GRID_ROWS;
    case RIGHT:
        return GRID_ROWS;
    default:
        return 0;
    }
}

// The checkerboard colour of a cell: every move changes it (GRID_ROWS is odd).
int parityOf(int cell)
{
    return cell % 2;
}

void loadBoard()
{
    std::fill(std::begin(board.open), std::end(board.open), ALL_CLEAR);
    board.food = NO_CELL;
    board.foodCountdown = gameState.foodCountdown;
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            const char cell = boardCell(column, row);
            setOpen(gridIndex(column, row), cell == CELL_EMPTY || cell == CELL_FOOD);
            if (cell == CELL_FOOD) {
                board.food = gridIndex(column, row);
            }
        }
    }
    for (int player = 0; player < 2; ++player) {
        const Player& record = gameState.players[player];
        board.head[player] = gridIndex(record.column, record.row);
        board.direction[player] = record.direction;
        board.score[player] = record.score;
        board.movesToPoint[player] = record.movesToPoint;
    }
}

// [SECTION] Steps, settled as the game settles them: player 1 first, then player 2.

void earnMovePoint(int player)
{
    if (--board.movesToPoint[player] <= 0) {
        ++board.score[player];
        board.movesToPoint[player] = MOVES_PER_POINT;
    }
}

StepEnd moveHead(int player, StepUndo& undo)
{
    const int other = 1 - player;
    earnMovePoint(player);
    const int next = board.head[player] + offsetOf(board.direction[player]);
    if (blockedAt(next)) {
        board.score[player] -= DEATH_PENALTY;
        board.died[player] = true;
        if (next == board.head[other] &&
            board.direction[player] == oppositeOf(board.direction[other])) {
            board.score[other] -= DEATH_PENALTY;
            board.died[other] = true;
        }
        return STEP_ENDS_GAME;
    }
    if (next == board.food) {
        board.score[player] += FOOD_POINTS;
        board.foodTaker = player;
        return STEP_TAKES_FOOD;
    }
    setOpen(next, false);
    board.head[player] = next;
    undo.entered[player] = next;
    return STEP_GOES_ON;
}

StepEnd playStep(char first, char second, StepUndo& undo)
{
    std::copy_n(board.head, 2, undo.head);
    std::copy_n(board.direction, 2, undo.direction);
    std::copy_n(board.score, 2, undo.score);
    std::copy_n(board.movesToPoint, 2, undo.movesToPoint);
    undo.entered[0] = NO_CELL;
    undo.entered[1] = NO_CELL;
    board.died[0] = false;
    board.died[1] = false;
    board.direction[0] = first;
    board.direction[1] = second;
    const StepEnd end = moveHead(0, undo);
    return end == STEP_GOES_ON ? moveHead(1, undo) : end;
}

void undoStep(const StepUndo& undo)
{
    for (int player = 0; player < 2; ++player) {
        if (undo.entered[player] != NO_CELL) {
            setOpen(undo.entered[player], true);
        }
    }
    std::copy_n(undo.head, 2, board.head);
    std::copy_n(undo.direction, 2, board.direction);
    std::copy_n(undo.score, 2, board.score);
    std::copy_n(undo.movesToPoint, 2, board.movesToPoint);
}

// [SECTION] Reach: the cells each head gets to first.

// The cells beside a set of cells, in column `column`.
Column besideOf(const Column* columns, int column)
{
    const Column here = columns[column];
    return (here << 1) | (here >> 1) | columns[column - 1] | columns[column + 1];
}

bool isEmpty(const ColumnSet& columns)
{
    return (columns.words[0] | columns.words[1]) == 0;
}

void addColumn(ColumnSet& columns, int column)
{
    columns.words[column / WORD_BITS] |= std::uint64_t{1} << (column % WORD_BITS);
}

// The columns of a ring and those beside them, where the next ring can be.
ColumnSet columnsNear(const ColumnSet& columns)
{
    const std::uint64_t low = columns.words[0];
    const std::uint64_t high = columns.words[1];
    return {
        {(low | (low << 1) | (low >> 1) | (high << (WORD_BITS - 1))) & INNER_COLUMNS.words[0],
         (high | (high << 1) | (high >> 1) | (low >> (WORD_BITS - 1))) & INNER_COLUMNS.words[1]}};
}

// Calls `visit` with each column of the set, in order.
template <typename Visit> void eachColumn(const ColumnSet& columns, Visit visit)
{
    for (int word = 0; word < 2; ++word) {
        for (std::uint64_t bits = columns.words[word]; bits != 0; bits &= bits - 1) {
            visit(word * WORD_BITS + std::countr_zero(bits));
        }
    }
}

// The next ring of `player`: the open cells beside its last ring that nobody has yet. Player 1
// finds each ring before player 2 does, so a cell both reach in the same step is player 1's,
// as the game settles it: player 1 moves first. The walls at either end are never in a ring,
// so a ring's neighbours are always inside the grid.
void growRing(int player, int ring, ColumnSet& columns)
{
    Column* last = reach.front[player][ring % 2];
    Column* next = reach.front[player][(ring + 1) % 2];
    ColumnSet found = NO_COLUMNS;
    eachColumn(columnsNear(columns), [&](int column) {
        const Column taken = reach.owned[0][column] | reach.owned[1][column];
        next[column] = besideOf(last, column) & board.open[column] & ~taken;
        reach.owned[player][column] |= next[column];
        if (next[column] != ALL_CLEAR) {
            addColumn(found, column);
        }
    });
    eachColumn(columns, [last](int column) { last[column] = ALL_CLEAR; });
    columns = found;
}

void noteFood(int ring)
{
    if (board.food == NO_CELL || reach.foodDistance != NO_DISTANCE) {
        return;
    }
    const int column = columnOf(board.food);
    for (int player = 0; player < 2; ++player) {
        if ((reach.front[player][(ring + 1) % 2][column] & rowBit(board.food)) != ALL_CLEAR) {
            reach.foodDistance = ring + 1;
            reach.foodOwner = player;
        }
    }
}

Column oddCellsOf(int column)
{
    return column % 2 == 0 ? ODD_IN_EVEN_COLUMN : ODD_IN_ODD_COLUMN;
}

// The heads are not counted: they are taken already.
void countReach(const bool seeded[2])
{
    for (int player = 0; player < 2; ++player) {
        int odd = 0;
        int even = 0;
        int food = 0;
        for (int column = 1; column < GRID_COLUMNS - 1; ++column) {
            const Column owned = reach.owned[player][column];
            odd += std::popcount(owned & oddCellsOf(column));
            even += std::popcount(owned & ~oddCellsOf(column));
            food += column <= FOOD_LAST_GRID_COLUMN ? std::popcount(owned & FOOD_ROWS) : 0;
        }
        reach.foodCells[player] = food;
        if (seeded[player]) {
            (parityOf(board.head[player]) == 1 ? odd : even) -= 1;
        }
        reach.parityCells[player][0] = even;
        reach.parityCells[player][1] = odd;
        reach.cells[player] = odd + even;
    }
}

bool regionsTouch()
{
    for (int column = 1; column < GRID_COLUMNS - 1; ++column) {
        if ((besideOf(reach.owned[0], column) & reach.owned[1][column]) != ALL_CLEAR) {
            return true;
        }
    }
    return false;
}

// From both heads, or from `player`'s alone when `bothHeads` is false (the other head is
// then only a wall).
void findReach(bool bothHeads, int player)
{
    std::fill(&reach.owned[0][0], &reach.owned[0][0] + 2 * GRID_COLUMNS, ALL_CLEAR);
    std::fill(&reach.front[0][0][0], &reach.front[0][0][0] + 4 * GRID_COLUMNS, ALL_CLEAR);
    reach.foodDistance = NO_DISTANCE;
    std::array<ColumnSet, 2> rings = {NO_COLUMNS, NO_COLUMNS};
    bool seeded[2] = {false, false};
    for (int source = 0; source < 2; ++source) {
        if (bothHeads || source == player) {
            const int column = columnOf(board.head[source]);
            reach.front[source][0][column] = reach.owned[source][column] =
                rowBit(board.head[source]);
            addColumn(rings[at(source)], column);
            seeded[source] = true;
        }
    }
    for (int ring = 0; !isEmpty(rings[0]) || !isEmpty(rings[1]); ++ring) {
        for (int source = 0; source < 2; ++source) {
            if (!isEmpty(rings[at(source)])) {
                growRing(source, ring, rings[at(source)]);
            }
        }
        noteFood(ring);
    }
    countReach(seeded);
    reach.contact = bothHeads && regionsTouch();
}

// The longest walk a head could make through its region: every move changes colour on the
// checkerboard, so the rarer colour bounds it.
int fillOf(int player)
{
    const int away = reach.parityCells[player][1 - parityOf(board.head[player])];
    const int same = reach.parityCells[player][parityOf(board.head[player])];
    return away > same ? 2 * same + 1 : 2 * away;
}

int openSides(int cell)
{
    int open = 0;
    for (const char direction : DIRECTIONS) {
        open += !blockedAt(cell + offsetOf(direction));
    }
    return open;
}

// [SECTION] Chambers.

bool inRoom(int cell)
{
    return (reach.owned[chambers.player][columnOf(cell)] & rowBit(cell)) != ALL_CLEAR;
}

void enterCell(int cell, int parent, int& time, int& top)
{
    chambers.order[cell] = chambers.low[cell] = ++time;
    chambers.parent[cell] = parent;
    chambers.nextDirection[cell] = 0;
    chambers.stack[top++] = cell;
}

// Tarjan's depth-first search for articulation points, from the head.
void findDoors(int head)
{
    std::fill(std::begin(chambers.order), std::end(chambers.order), 0);
    std::fill(std::begin(chambers.door), std::end(chambers.door), false);
    int time = 0;
    int top = 0;
    int rootChildren = 0;
    enterCell(head, NO_CELL, time, top);
    while (top > 0) {
        const int cell = chambers.stack[top - 1];
        if (chambers.nextDirection[cell] < static_cast<int>(DIRECTIONS.size())) {
            const int next = cell + offsetOf(DIRECTIONS[at(chambers.nextDirection[cell]++)]);
            if (!inRoom(next)) {
                continue;
            }
            if (chambers.order[next] == 0) {
                rootChildren += cell == head ? 1 : 0;
                enterCell(next, cell, time, top);
            } else if (next != chambers.parent[cell]) {
                chambers.low[cell] = std::min(chambers.low[cell], chambers.order[next]);
            }
            continue;
        }
        --top;
        const int parent = chambers.parent[cell];
        if (parent == NO_CELL) {
            continue;
        }
        chambers.low[parent] = std::min(chambers.low[parent], chambers.low[cell]);
        if (parent != head && chambers.low[cell] >= chambers.order[parent]) {
            chambers.door[parent] = true;
        }
    }
    chambers.door[head] = rootChildren > 1;
}

// The longest walk the checkerboard allows through so many cells of each colour.
int walkOf(const int counts[2])
{
    const int fewer = std::min(counts[0], counts[1]);
    return counts[0] == counts[1] ? 2 * fewer : 2 * fewer + 1;
}

// Floods chamber `chamber` from its first cell up to its doors, each door the first cell of a
// chamber behind it; returns how many chambers there are then.
int floodChamber(int chamber, int chamberCount)
{
    int counts[2] = {0, 0};
    int tail = 0;
    chambers.queue[tail++] = chambers.start[chamber];
    for (int at = 0; at < tail; ++at) {
        const int cell = chambers.queue[at];
        ++counts[parityOf(cell)];
        if (chambers.door[cell] && at > 0) {
            continue;
        }
        for (const char direction : DIRECTIONS) {
            const int next = cell + offsetOf(direction);
            if (chambers.seen[next] || !inRoom(next)) {
                continue;
            }
            chambers.seen[next] = true;
            if (chambers.door[next]) {
                chambers.start[chamberCount] = next;
                chambers.above[chamberCount++] = chamber;
            } else {
                chambers.queue[tail++] = next;
            }
        }
    }
    chambers.walk[chamber] = walkOf(counts);
    chambers.behind[chamber] = 0;
    return chamberCount;
}

// The room behind `player`'s head in the region the last reach search gave it, its head not
// counted.
int chamberRoom(int player)
{
    chambers.player = player;
    const int head = board.head[player];
    findDoors(head);
    std::fill(std::begin(chambers.seen), std::end(chambers.seen), false);
    chambers.seen[head] = true;
    chambers.start[0] = head;
    int count = 1;
    for (int chamber = 0; chamber < count; ++chamber) {
        count = floodChamber(chamber, count);
    }
    // Chambers are found after the one they are behind, so the rooms add up backwards.
    for (int chamber = count - 1; chamber > 0; --chamber) {
        const int room = chambers.walk[chamber] + chambers.behind[chamber];
        int& best = chambers.behind[chambers.above[chamber]];
        best = std::max(best, room);
    }
    return std::max(0, chambers.walk[0] + chambers.behind[0] - 1);
}

// [SECTION] Scoring a position for the searching player.

// Who takes the food, when it lies in reach: a tie goes to player 1, who moves first.
int foodValue()
{
    if (board.food == NO_CELL || reach.foodDistance == NO_DISTANCE) {
        return 0;
    }
    const int nearness = std::max(FOOD_FLOOR, FOOD_VALUE - FOOD_STEP_COST * reach.foodDistance);
    const bool race = search.setup->judgement == JUDGE_RACE;
    const int far = FAR_STEP_COST * (FAR_STEPS - std::min(reach.foodDistance, FAR_STEPS));
    const int value = nearness + (race ? FOOD_RACE_BONUS + far : 0);
    return reach.foodOwner == search.self ? value : -value;
}

// What the cells reached first are worth: with food on the playfield, less than the food
// itself; before it falls, the more the sooner it is due, at the hardest level.
int territoryWeight()
{
    if (board.food != NO_CELL) {
        return TERRITORY_WITH_FOOD;
    }
    if (search.setup->judgement != JUDGE_RACE) {
        return TERRITORY_VALUE;
    }
    const int far = TERRITORY_VALUE / 2;
    return far + (RACE_VALUE - far) * DUE_SOON / std::max(DUE_SOON, board.foodCountdown);
}

int pointsAhead()
{
    return (board.score[search.self] - board.score[search.other]) * POINT;
}

int apartValue()
{
    const int own = fillOf(search.self);
    const int theirs = fillOf(search.other);
    const int outlive = own > theirs ? OUTLIVE_VALUE : own < theirs ? -OUTLIVE_VALUE : 0;
    return outlive + FILL_CELL * (own - theirs) -
           OPEN_SIDE_COST * openSides(board.head[search.self]);
}

int rivalryValue()
{
    findReach(/*bothHeads=*/true, 0);
    if (!reach.contact) {
        return pointsAhead() + foodValue() + apartValue();
    }
    const bool race = search.setup->judgement == JUDGE_RACE;
    const int own = race ? reach.foodCells[search.self] : reach.cells[search.self];
    const int theirs = race ? reach.foodCells[search.other] : reach.cells[search.other];
    return pointsAhead() + foodValue() + territoryWeight() * (own - theirs) / (own + theirs + 1);
}

int roomValue()
{
    findReach(/*bothHeads=*/false, search.self);
    return pointsAhead() + foodValue() +
           ROOM_CELL * std::min(reach.cells[search.self], ROOM_ENOUGH);
}

int evaluate()
{
    if (--search.budget < 0) {
        search.outOfNodes = true;
        return 0;
    }
    ++search.evaluated;
    return search.setup->judgement == JUDGE_ROOM ? roomValue() : rivalryValue();
}

// The playfield is wiped: points tell the two apart, and nothing the position held could
// have been worth more than the food in hand, which is the sooner the better.
int foodTakenValue(int ply)
{
    const int far = search.setup->judgement == JUDGE_RACE ? FAR_STEP_COST * FAR_STEPS : 0;
    const int value = FOOD_TAKEN_VALUE + far - FOOD_STEP_COST * ply;
    return pointsAhead() + (board.foodTaker == search.self ? value : -value);
}

// A death is a loss for the one who dies, whatever the points: the game would let a player
// well ahead end it by running into a wall, but a computer that wins that way wins nothing a
// person would call a game. Sooner wins and later losses come first; a head-on meeting kills
// both, and is a loss too.
int endValue(int ply)
{
    return board.died[search.self] ? -WON + STEP_SOONER * ply : WON - STEP_SOONER * ply;
}

// [SECTION] The search.

// Directions a player may take from its stored direction, straight on first.
int movesOf(int player, std::array<char, MOVE_CHOICES>& moves)
{
    const char stored = board.direction[player];
    int count = 0;
    if (stored != NO_DIRECTION) {
        moves[at(count++)] = stored;
    }
    for (const char direction : DIRECTIONS) {
        if (direction != stored && direction != oppositeOf(stored) && count < MOVE_CHOICES) {
            moves[at(count++)] = direction;
        }
    }
    return count;
}

// Cut off from the searching player, the other one takes its first move that does not die.
int apartMoves(std::array<char, MOVE_CHOICES>& moves)
{
    const int count = movesOf(search.other, moves);
    for (int move = 0; move < count; ++move) {
        if (!blockedAt(board.head[search.other] + offsetOf(moves[at(move)]))) {
            moves[0] = moves[at(move)];
            return 1;
        }
    }
    return 1;
}

int searchSteps(int depth, int ply, int alpha, int beta);

// A step with both directions chosen, player 1's first, and what follows it.
int afterStep(char first, char second, int depth, int ply, int alpha, int beta)
{
    StepUndo undo;
    const StepEnd end = playStep(first, second, undo);
    int value = 0;
    if (end == STEP_ENDS_GAME) {
        value = endValue(ply);
    } else if (end == STEP_TAKES_FOOD) {
        value = foodTakenValue(ply);
    } else {
        value = depth <= 1 ? evaluate() : searchSteps(depth - 1, ply + 1, alpha, beta);
    }
    undoStep(undo);
    return value;
}

// Once the two are cut off, the other player's moves no longer matter: it keeps one.
int choicesOf(int player, std::array<char, MOVE_CHOICES>& moves)
{
    return search.apart && player == search.other ? apartMoves(moves) : movesOf(player, moves);
}

// The best move for `player` in the searching player's eyes (the worst for the other one);
// `first` is player 1's direction when player 2 is the one choosing.
int bestChoice(int player, char first, int depth, int ply, int alpha, int beta)
{
    std::array<char, MOVE_CHOICES> moves{};
    const int count = choicesOf(player, moves);
    const bool mine = player == search.self;
    int best = mine ? -INFINITE : INFINITE;
    for (int move = 0; move < count && !search.outOfNodes; ++move) {
        const int value = player == 0 ? bestChoice(1, moves[at(move)], depth, ply, alpha, beta)
                                      : afterStep(first, moves[at(move)], depth, ply, alpha, beta);
        best = mine ? std::max(best, value) : std::min(best, value);
        alpha = mine ? std::max(alpha, best) : alpha;
        beta = mine ? beta : std::min(beta, best);
        if (alpha >= beta) {
            break;
        }
    }
    return best;
}

// Beyond the first step, player 2 is taken to answer player 1's move: it moves second, so
// a cell both enter is player 1's, and a search that let player 1 answer player 2 instead
// would see player 2 killed at every meeting and keep it from ever contesting a cell.
int searchSteps(int depth, int ply, int alpha, int beta)
{
    return bestChoice(0, NO_DIRECTION, depth, ply, alpha, beta);
}

// The moves of `player` that do not run into a wall, a trail or a head, when there are any. A
// move that does is never better, and where the search scores them alike (the other player
// dies or takes the food first whatever the computer does) the computer still keeps out of the
// wall.
int survivingMoves(int player, std::array<char, MOVE_CHOICES>& moves, int count)
{
    const auto dies = [player](char move) {
        return blockedAt(board.head[player] + offsetOf(move));
    };
    const auto end = std::stable_partition(moves.begin(), moves.begin() + count,
                                           [&dies](char move) { return !dies(move); });
    const int surviving = static_cast<int>(end - moves.begin());
    return surviving > 0 ? surviving : count;
}

// What `own` is worth against the other player's answers, as if it knew it: the first step
// is decided now, whatever the other one does. Mostly the worst answer counts, but not
// only: the other player chooses at the same time and cannot always know. At the hardest
// level the average leaves out the answers that run into a wall, a trail or a head: the
// other player never takes them while it has another, and counted in, each weighed as a win,
// they drew the computer to crowd the other head (once, one step from food it had won the
// race to, it turned away to leave the other head a wall to hit, and lost the food).
int answeredValue(char own, int depth)
{
    std::array<char, MOVE_CHOICES> answers{};
    int count = choicesOf(search.other, answers);
    if (search.setup->judgement == JUDGE_RACE) {
        count = survivingMoves(search.other, answers, count);
    }
    int worst = INFINITE;
    long long total = 0;
    for (int answer = 0; answer < count && !search.outOfNodes; ++answer) {
        const char theirs = answers[at(answer)];
        const int value = search.self == 0 ? afterStep(own, theirs, depth, 0, -INFINITE, INFINITE)
                                           : afterStep(theirs, own, depth, 0, -INFINITE, INFINITE);
        worst = std::min(worst, value);
        total += value;
    }
    return static_cast<int>((WORST_SHARE * worst + total / count) / (WORST_SHARE + 1));
}

// At the hardest level, the room each player has behind its head once the computer has taken
// `own`, counted by chambers, so it is not sealed into a pocket that looks roomy by its reach.
int chamberValue(char own)
{
    if (search.setup->judgement != JUDGE_RACE) {
        return 0;
    }
    const int head = board.head[search.self];
    const int next = head + offsetOf(own);
    if (blockedAt(next)) {
        return 0;
    }
    setOpen(next, false);
    board.head[search.self] = next;
    findReach(/*bothHeads=*/!search.apart, search.self);
    const int ownRoom = chamberRoom(search.self);
    const int theirRoom = search.apart ? 0 : chamberRoom(search.other);
    board.head[search.self] = head;
    setOpen(next, true);
    const int enough = search.apart ? GRID_CELLS : CHAMBER_ENOUGH;
    return CHAMBER_CELL * (std::min(ownRoom, enough) - std::min(theirRoom, enough));
}

void findRooms()
{
    for (std::size_t index = 0; index < DIRECTIONS.size(); ++index) {
        const char direction = DIRECTIONS[index];
        const bool move = direction != oppositeOf(board.direction[search.self]);
        search.rooms[index] = move ? chamberValue(direction) : 0;
    }
}

int roomAfter(char own)
{
    const auto found = std::find(DIRECTIONS.begin(), DIRECTIONS.end(), own);
    return search.rooms[static_cast<std::size_t>(found - DIRECTIONS.begin())];
}

// One deepening: the best move at this depth, tried first from the last one's best.
char searchRoot(int depth, char previous, int& bestValue)
{
    std::array<char, MOVE_CHOICES> moves{};
    const int count = survivingMoves(search.self, moves, movesOf(search.self, moves));
    std::stable_partition(moves.begin(), moves.begin() + count,
                          [previous](char move) { return move == previous; });

    char best = moves[0];
    bestValue = -INFINITE;
    for (int move = 0; move < count && !search.outOfNodes; ++move) {
        const int value = answeredValue(moves[at(move)], depth) + roomAfter(moves[at(move)]);
        if (value > bestValue) {
            bestValue = value;
            best = moves[at(move)];
        }
    }
    return best;
}

bool decided(int value)
{
    return value > WON / 2 || value < -WON / 2;
}

} // namespace

bool computerPlays()
{
    return playOptions.computer != COMPUTER_OFF && gameState.twoPlayers;
}

char computerDirection(int player, ComputerLevel level)
{
    loadBoard();
    search.setup = &LEVEL_SETUPS[level];
    search.self = player;
    search.other = 1 - player;
    search.budget = search.setup->positions;
    search.outOfNodes = false;
    findReach(/*bothHeads=*/true, 0);
    search.apart = search.setup->judgement != JUDGE_ROOM && !reach.contact;
    findRooms();
    char best = board.direction[player];
    for (int depth = 1; depth <= search.setup->depth; ++depth) {
        search.evaluated = 0;
        int value = 0;
        const char found = searchRoot(depth, best, value);
        if (search.outOfNodes) {
            break;
        }
        best = found;
        if (decided(value) || search.evaluated == 0) {
            break;
        }
    }
    return best;
}
