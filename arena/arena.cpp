// Arena games: both players decide from the same position before each step, their
// directions go through the game's steering rule, and the game's own step settles the rest.
// The baselines: `random` takes any move that does not die at once, `area` the move that
// keeps the most cells in reach; `reference` is the strong searcher of reference.cpp.
#include "arena/arena.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

#include "arena/reference.h"
#include "devices/headless/headless.h"
#include "engine/computer.h"
#include "engine/food.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "engine/movement.h"
#include "engine/play_options.h"

namespace
{

// A game that runs this long is scored as it stands.
constexpr int STEP_LIMIT = 20000;
constexpr double MS_PER_SECOND = 1000.0;
constexpr std::array<char, 4> DIRECTIONS = {UP, DOWN, LEFT, RIGHT};
constexpr std::array<const char*, 6> NAMES = {"easy",   "normal", "hard",
                                              "random", "area",   "reference"};

double referenceMs = DEFAULT_REFERENCE_MS;

// The random baseline's own generator, so the food falls where it would in any game.
std::uint32_t baselineState;

int baselineRandom(int range)
{
    baselineState ^= baselineState << 13;
    baselineState ^= baselineState >> 17;
    baselineState ^= baselineState << 5;
    return static_cast<int>(baselineState % static_cast<std::uint32_t>(range));
}

void moveFrom(int& column, int& row, char direction)
{
    column += direction == LEFT ? -1 : direction == RIGHT ? 1 : 0;
    row += direction == UP ? -1 : direction == DOWN ? 1 : 0;
}

bool freeCell(int column, int row)
{
    return column >= 0 && column < BOARD_COLUMNS && row >= 0 && row < BOARD_ROWS &&
           (boardCell(column, row) == CELL_EMPTY || boardCell(column, row) == CELL_FOOD);
}

// Cells reachable from (column, row), that cell included; 0 when it is not free.
int areaFrom(int column, int row)
{
    static std::array<bool, BOARD_COLUMNS * BOARD_ROWS> seen;
    static std::array<int, BOARD_COLUMNS * BOARD_ROWS> queue;
    if (!freeCell(column, row)) {
        return 0;
    }
    seen.fill(false);
    std::size_t tail = 0;
    queue[tail++] = column * BOARD_ROWS + row;
    seen[static_cast<std::size_t>(queue[0])] = true;
    for (std::size_t head = 0; head < tail; ++head) {
        for (const char direction : DIRECTIONS) {
            int nextColumn = queue[head] / BOARD_ROWS;
            int nextRow = queue[head] % BOARD_ROWS;
            moveFrom(nextColumn, nextRow, direction);
            const int cell = nextColumn * BOARD_ROWS + nextRow;
            if (freeCell(nextColumn, nextRow) && !seen[static_cast<std::size_t>(cell)]) {
                seen[static_cast<std::size_t>(cell)] = true;
                queue[tail++] = cell;
            }
        }
    }
    return static_cast<int>(tail);
}

int areaAfter(int player, char direction)
{
    int column = gameState.players[player].column;
    int row = gameState.players[player].row;
    moveFrom(column, row, direction);
    return areaFrom(column, row);
}

bool allowed(int player, char direction)
{
    return direction != oppositeOf(gameState.players[player].direction);
}

char areaMove(int player)
{
    char best = gameState.players[player].direction;
    int bestArea = -1;
    for (const char direction : DIRECTIONS) {
        const int area = allowed(player, direction) ? areaAfter(player, direction) : -1;
        if (area > bestArea) {
            bestArea = area;
            best = direction;
        }
    }
    return best;
}

char randomMove(int player)
{
    std::array<char, 4> safe{};
    int count = 0;
    for (const char direction : DIRECTIONS) {
        if (allowed(player, direction) && areaAfter(player, direction) > 0) {
            safe[static_cast<std::size_t>(count++)] = direction;
        }
    }
    if (count == 0) {
        return gameState.players[player].direction;
    }
    return safe[static_cast<std::size_t>(baselineRandom(count))];
}

// The direction a head moves in when steered to `direction`: never straight back.
char steeredTo(int player, char direction)
{
    return allowed(player, direction) ? direction : gameState.players[player].direction;
}

// Moving in `direction` leads into a wall, a trail or a head.
bool diesAtOnce(int player, char direction)
{
    int column = gameState.players[player].column;
    int row = gameState.players[player].row;
    moveFrom(column, row, steeredTo(player, direction));
    return !freeCell(column, row);
}

// Steering to `direction` leads into a wall, a trail or a head while another move the head may
// take leads to a free cell.
bool choosesDeath(int player, char direction)
{
    return diesAtOnce(player, direction) &&
           std::any_of(DIRECTIONS.begin(), DIRECTIONS.end(), [player](char other) {
               return allowed(player, other) && !diesAtOnce(player, other);
           });
}

double wallMsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double cpuMsSince(std::clock_t start)
{
    return static_cast<double>(std::clock() - start) * MS_PER_SECOND / CLOCKS_PER_SEC;
}

// A slow decision made again from the same position, as often as ARENA_RETIMES: the least
// processor time a run took.
double retimed(int player, ComputerLevel level, char direction, double tookMs, ArenaTimes& times)
{
    double fastest = tookMs;
    for (int run = 0; run < ARENA_RETIMES && fastest > ARENA_RETIME_ABOVE_MS; ++run) {
        const std::clock_t start = std::clock();
        const char again = computerDirection(player, level);
        fastest = std::min(fastest, cpuMsSince(start));
        times.changedOnRetiming += again == direction ? 0 : 1;
    }
    return fastest;
}

char decide(ArenaPlayer who, int player, ArenaTimes& times)
{
    switch (who) {
    case ARENA_RANDOM:
        return randomMove(player);
    case ARENA_AREA:
        return areaMove(player);
    default:
        break;
    }
    const bool reference = who == ARENA_REFERENCE;
    const auto level = static_cast<ComputerLevel>(COMPUTER_EASY + (who - ARENA_EASY));
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    const char direction =
        reference ? referenceDirection(player, referenceMs) : computerDirection(player, level);
    const double cpuTook = cpuMsSince(cpuStart);
    times.decisionMs[player].push_back(wallMsSince(start));
    times.decisionCpuMs[player].push_back(cpuTook);
    // The reference stops on the processor's clock: made again, it could decide otherwise.
    times.retimedMs[player].push_back(
        reference ? cpuTook : retimed(player, level, direction, cpuTook, times));
    return direction;
}

// The game as the welcome menu's '2' leaves it; no key ever comes, so the death's game-over
// screen finds the keyboard gone and ends the program, leaving the scores as it set them.
void startArenaGame(std::uint32_t seed)
{
    startHeadlessConsole();
    gameState = GameState{};
    gameState.twoPlayers = true;
    playOptions = PlayOptions{};
    seedRandom(seed);
    baselineState = seed | 1U;
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    updateFood(/*place=*/false);
}

// A step gains a player the food's points only by the food: a move earns one point at most.
void noteFirstFood(ArenaGame& game, const int scoresBefore[2])
{
    for (int player = 0; player < 2 && game.firstFoodTaker == NO_FIRST_FOOD; ++player) {
        if (gameState.players[player].score - scoresBefore[player] >= FOOD_POINTS) {
            game.firstFoodTaker = player;
        }
    }
}

} // namespace

void setReferenceMs(double ms)
{
    referenceMs = ms;
}

bool arenaPlayerNamed(std::string_view name, ArenaPlayer& player)
{
    for (std::size_t index = 0; index < NAMES.size(); ++index) {
        if (name == NAMES[index]) {
            player = static_cast<ArenaPlayer>(index);
            return true;
        }
    }
    return false;
}

const char* arenaPlayerName(ArenaPlayer player)
{
    return NAMES[static_cast<std::size_t>(player)];
}

std::uint32_t arenaGameSeed(unsigned long seed, int game)
{
    auto mixed = static_cast<std::uint32_t>(seed * 1000003UL + static_cast<unsigned long>(game));
    mixed ^= mixed >> 16;
    mixed *= 0x7feb352dU;
    mixed ^= mixed >> 15;
    mixed *= 0x846ca68bU;
    mixed ^= mixed >> 16;
    return mixed;
}

ArenaGame playArenaGame(ArenaPlayer first, ArenaPlayer second, std::uint32_t seed,
                        ArenaTimes& times)
{
    startArenaGame(seed);
    ArenaGame game{};
    game.firstFoodTaker = NO_FIRST_FOOD;
    bool playing = true;
    while (playing && game.steps < STEP_LIMIT) {
        const char firstDirection = decide(first, 0, times);
        const char secondDirection = decide(second, 1, times);
        // Player 1 moves first: a death it chose always comes, player 2's only when player 1
        // neither died nor took the food, which clears the board, in the same step.
        const bool firstChoosesDeath = choosesDeath(0, firstDirection);
        const bool firstDies = diesAtOnce(0, firstDirection);
        const bool secondChoosesDeath = choosesDeath(1, secondDirection);
        steer(0, firstDirection);
        steer(1, secondDirection);
        const int scoresBefore[2] = {gameState.players[0].score, gameState.players[1].score};
        playing = takeStep();
        noteFirstFood(game, scoresBefore);
        game.choseDeath[0] = game.choseDeath[0] || firstChoosesDeath;
        game.choseDeath[1] = game.choseDeath[1] || (secondChoosesDeath && !firstDies && !playing);
        ++game.steps;
    }
    game.score[0] = gameState.players[0].score;
    game.score[1] = gameState.players[1].score;
    return game;
}

double medianOf(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double worstOf(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}
