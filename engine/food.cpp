// The food item: how many steps until it shows up, and the free cell it lands on. Also the
// game's one random generator, a 32-bit linear congruential one, so a seed always replays the
// same game.
#include "engine/food.h"

#include "console/console.h"
#include "engine/game_state.h"

namespace
{

constexpr std::uint32_t RANDOM_MULTIPLIER = 22695477U;
constexpr std::uint32_t RANDOM_INCREMENT = 1U;
// Results are bits 16 to 30 of the state: the low bits of such a generator repeat quickly.
constexpr int RANDOM_SHIFT = 16;
constexpr std::uint32_t RANDOM_MASK = 0x7FFFU;
constexpr std::int64_t RANDOM_SPAN = 32768; // how many values nextRandom() can return

// Steps from arming to the food showing up; two players get food twice as often.
constexpr int FOOD_DELAY_MIN_ONE_PLAYER = 100;
constexpr int FOOD_DELAY_MAX_ONE_PLAYER = 200;
constexpr int FOOD_DELAY_MIN_TWO_PLAYERS = 50;
constexpr int FOOD_DELAY_MAX_TWO_PLAYERS = 100;

// Food never lands in the last column or the last row of the board: by the game's rules its
// place is drawn from one cell short of each edge.
constexpr int FOOD_LAST_COLUMN = BOARD_COLUMNS - 2;
constexpr int FOOD_LAST_ROW = BOARD_ROWS - 2;

std::uint32_t randomState; // the generator's word: seedRandom, nextRandom and saved games set it

} // namespace

void seedRandom(std::uint32_t seed)
{
    randomState = seed;
    nextRandom();
}

std::uint32_t randomWord()
{
    return randomState;
}

void setRandomWord(std::uint32_t word)
{
    randomState = word;
}

int nextRandom()
{
    randomState = randomState * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
    return static_cast<int>((randomState >> RANDOM_SHIFT) & RANDOM_MASK);
}

int randomRange(int low, int high)
{
    const std::int64_t width = static_cast<std::int64_t>(high) - low + 1;
    return low + static_cast<int>(width * nextRandom() / RANDOM_SPAN);
}

namespace
{

void armFood()
{
    gameState.foodCountdown =
        gameState.twoPlayers ? randomRange(FOOD_DELAY_MIN_TWO_PLAYERS, FOOD_DELAY_MAX_TWO_PLAYERS)
                             : randomRange(FOOD_DELAY_MIN_ONE_PLAYER, FOOD_DELAY_MAX_ONE_PLAYER);
}

void placeFood()
{
    // Only a few hundred of the candidate cells can be taken when this runs, so the search
    // ends quickly.
    int column = 0;
    int row = 0;
    do {
        column = randomRange(0, FOOD_LAST_COLUMN);
        row = randomRange(0, FOOD_LAST_ROW);
    } while (boardCell(column, row) != CELL_EMPTY);
    boardCell(column, row) = CELL_FOOD;
    moveCursor(column + BOARD_SCREEN_OFFSET, row + BOARD_SCREEN_OFFSET);
    setColor(COLOR_LIGHT_GREEN, COLOR_BLACK);
    putChar(GLYPH_FOOD);
}

} // namespace

void updateFood(bool place)
{
    if (place) {
        placeFood();
    } else {
        armFood();
    }
}
