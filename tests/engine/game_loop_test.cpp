// Whole games from the welcome menu on, played from a keyboard script on the virtual clock:
// when steps fall due, the border and the score line, the food's arrival, steering, the
// in-game commands and the ways out of the program, each checked on the screen.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/food.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "engine/play_options.h"
#include "engine/scripted_play.h"
#include "support/case_name.h"
#include "support/fake_keyboard.h"
#include "support/headless_game.h"
#include "support/screen_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace
{

constexpr std::uint32_t SEED = 20240601;

// Where a new game puts the heads (player 1 heading right, player 2 left).
constexpr int FIRST_START_COLUMN = 40;
constexpr int SECOND_START_COLUMN = 35;
constexpr int START_ROW = 10;

constexpr int ONE_PLAYER_FOOD_DELAY_MIN = 100;
constexpr int ONE_PLAYER_FOOD_DELAY_MAX = 200;

// Keys as the terminal sends them. The loop reads IDLE_KEY and does nothing with it: typed
// on a tick it keeps the keyboard alive through that tick's step.
constexpr const char* IDLE_KEY = "q";
constexpr const char* ARROW_UP = "\x1b[A";
constexpr const char* ARROW_DOWN = "\x1b[B";
constexpr const char* ARROW_RIGHT = "\x1b[C";
constexpr const char* ARROW_LEFT = "\x1b[D";

// An answer typed just after a tick is seen only by the screen that tick opens.
constexpr std::int64_t JUST_AFTER = 1;

std::string startRow()
{
    return rowText(screenRowOf(START_ROW));
}

// The start row after player 1 alone went `moves` cells right.
std::string firstPlayerRun(int moves)
{
    std::vector<GlyphAt> shown;
    for (int column = FIRST_START_COLUMN; column < FIRST_START_COLUMN + moves; ++column) {
        shown.push_back({column, GLYPH_TRAIL});
    }
    shown.push_back({FIRST_START_COLUMN + moves, GLYPH_HEAD});
    return boardRowText(shown);
}

// The start row of a two-player game after both went `moves` cells straight on, apart.
std::string twoPlayerRun(int moves)
{
    std::vector<GlyphAt> shown;
    for (int done = 0; done < moves; ++done) {
        shown.push_back({FIRST_START_COLUMN + done, GLYPH_TRAIL});
        shown.push_back({SECOND_START_COLUMN - done, GLYPH_TRAIL});
    }
    shown.push_back({FIRST_START_COLUMN + moves, GLYPH_HEAD});
    shown.push_back({SECOND_START_COLUMN - moves, GLYPH_HEAD});
    return boardRowText(shown);
}

// Keeps the keyboard until the tick at lastTickMs has run, then plays the game.
int playThrough(std::int64_t lastTickMs)
{
    typeAt(IDLE_KEY, lastTickMs);
    return runGameSeeded(SEED);
}

class GameLoop : public ::testing::Test
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

// --- Timing -------------------------------------------------------------------------------

struct StepTiming {
    const char* name;
    bool pauseFirst;     // 'p' on tick 7, answered at PAUSE_ANSWER_MS
    std::int64_t lastMs; // the last tick played
    int moves;           // steps taken by then
};

constexpr std::int64_t PAUSE_ANSWER_MS = 5000;

void PrintTo(const StepTiming& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopTiming : public ::testing::TestWithParam<StepTiming>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

TEST_P(GameLoopTiming, StepsComeEveryFifthSleepAndFourSleepsAfterAScreen)
{
    const StepTiming& timing = GetParam();
    chooseOnePlayer();
    if (timing.pauseFirst) {
        typeAt("p", tickTime(7));
        typeAt(" ", PAUSE_ANSWER_MS);
    }
    EXPECT_EQ(playThrough(timing.lastMs), EXIT_KEYBOARD_LOST);
    EXPECT_EQ(startRow(), firstPlayerRun(timing.moves));
}

INSTANTIATE_TEST_SUITE_P(
    Sleeps, GameLoopTiming,
    ::testing::Values(StepTiming{"FourthSleep", false, tickTime(4), 0},
                      StepTiming{"FifthSleep", false, tickTime(5), 1},
                      StepTiming{"NinthSleep", false, tickTime(9), 1},
                      StepTiming{"TenthSleep", false, tickTime(10), 2},
                      StepTiming{"ThirdSleepAfterPause", true, tickTime(3, PAUSE_ANSWER_MS), 1},
                      StepTiming{"FourthSleepAfterPause", true, tickTime(4, PAUSE_ANSWER_MS), 2}),
    caseName<StepTiming>);

TEST_F(GameLoop, TypingOnEveryTickNeverSpeedsTheGameUp)
{
    chooseOnePlayer();
    for (int tick = 1; tick <= 25; ++tick) {
        typeAt("w", tickTime(tick)); // steers player 2, who is not playing
    }
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);
    EXPECT_EQ(startRow(), firstPlayerRun(5));
    EXPECT_EQ(scriptedClockMs(), tickTime(26)); // every key was read, one per tick
}

// --- The border and the score line --------------------------------------------------------

struct StraightRun {
    const char* name;
    int lastTick;
    const char* scoreLine;
    int moves;
};

void PrintTo(const StraightRun& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopStraightRun : public ::testing::TestWithParam<StraightRun>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

TEST_P(GameLoopStraightRun, EarnsAPointEveryTwentyFiveMoves)
{
    chooseOnePlayer();
    EXPECT_EQ(playThrough(tickTime(GetParam().lastTick)), EXIT_KEYBOARD_LOST);
    EXPECT_EQ(startRow(), firstPlayerRun(GetParam().moves));
    EXPECT_EQ(rowText(24), GetParam().scoreLine);
    EXPECT_EQ(cellForeground(1, 24), COLOR_LIGHT_GREEN);
}

INSTANTIATE_TEST_SUITE_P(Moves, GameLoopStraightRun,
                         ::testing::Values(StraightRun{"TwentyFourMoves", 124, "Score: 0", 24},
                                           StraightRun{"TwentyFiveMoves", 125, "Score: 1", 25},
                                           StraightRun{"ThirtyFiveMoves", 175, "Score: 1", 35}),
                         caseName<StraightRun>);

TEST_F(GameLoop, TheThirtySixthMoveRightRunsOffTheBoard)
{
    chooseOnePlayer();
    leaveAfterGameOver(tickTime(180) + JUST_AFTER);
    EXPECT_EQ(runGameSeeded(SEED), 0);
    EXPECT_EQ(screenShowing("Game Over"), onePlayerGameOver("You died with 1 points."));
}

// --- Food ---------------------------------------------------------------------------------

// A route that keeps a lone player alive for hundreds of steps: one cell right, up to the
// top, then down and up whole columns, one column further right each time.
std::vector<char> zigzagRoute(int steps)
{
    std::vector<char> route{RIGHT};
    int row = START_ROW;
    char vertical = UP;
    while (static_cast<int>(route.size()) < steps) {
        const int length = vertical == UP ? row : BOARD_ROWS - 1 - row;
        route.insert(route.end(), static_cast<std::size_t>(length), vertical);
        route.push_back(RIGHT);
        row = vertical == UP ? 0 : BOARD_ROWS - 1;
        vertical = vertical == UP ? DOWN : UP;
    }
    route.resize(static_cast<std::size_t>(steps));
    return route;
}

struct BoardCell {
    int column;
    int row;
    bool operator==(const BoardCell&) const = default;
};

// Every cell the head has been on, from the start to after the last step of the route.
std::vector<BoardCell> cellsVisited(const std::vector<char>& route)
{
    std::vector<BoardCell> cells{{FIRST_START_COLUMN, START_ROW}};
    for (char direction : route) {
        BoardCell next = cells.back();
        next.column += direction == RIGHT ? 1 : direction == LEFT ? -1 : 0;
        next.row += direction == DOWN ? 1 : direction == UP ? -1 : 0;
        cells.push_back(next);
    }
    return cells;
}

const char* arrowFor(char direction)
{
    switch (direction) {
    case UP:
        return ARROW_UP;
    case DOWN:
        return ARROW_DOWN;
    case LEFT:
        return ARROW_LEFT;
    default:
        return ARROW_RIGHT;
    }
}

// Types the turns of the route, each on the tick after the step before it.
void steerAlong(const std::vector<char>& route, std::int64_t untilMs)
{
    char stored = RIGHT;
    for (std::size_t step = 0; step < route.size(); ++step) {
        const std::int64_t atMs = tickTime(static_cast<int>(step) * TICKS_PER_STEP + 1);
        if (route[step] != stored && atMs < untilMs) {
            typeAt(arrowFor(route[step]), atMs);
        }
        stored = route[step];
    }
}

struct FoodForecast {
    int step; // the step after which it shows
    BoardCell cell;
};

// Asks the game's own food code where the food will go: the countdown armed at the start, then
// a placement on a board whose every cell the head has been on by that step is taken. The
// game record and the console are fresh again afterwards.
FoodForecast forecastFood(const std::vector<BoardCell>& visited)
{
    startScriptedGame();
    seedRandom(SEED);
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    updateFood(/*place=*/false);
    FoodForecast forecast{gameState.foodCountdown, {}};
    for (auto cell = visited.begin(); cell != visited.begin() + forecast.step + 1; ++cell) {
        boardCell(cell->column, cell->row) = CELL_TRAIL1;
    }
    updateFood(/*place=*/true);
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            if (boardCell(column, row) == CELL_FOOD) {
                forecast.cell = {column, row};
            }
        }
    }
    startScriptedGame();
    return forecast;
}

int foodShown()
{
    int count = 0;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            count += cellGlyph(screenColumnOf(column), screenRowOf(row)) == GLYPH_FOOD ? 1 : 0;
        }
    }
    return count;
}

constexpr int STEPS_WATCHED_AFTER_FOOD = 20;

struct FoodWatch {
    const char* name;
    int stepsAfterFood; // relative to the forecast step
    int foodItems;
};

void PrintTo(const FoodWatch& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopFood : public ::testing::TestWithParam<FoodWatch>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

TEST_P(GameLoopFood, ShowsUpOnTheForecastStepAndCellAndNeverTwice)
{
    const int longest = ONE_PLAYER_FOOD_DELAY_MAX + STEPS_WATCHED_AFTER_FOOD;
    const std::vector<char> route = zigzagRoute(longest);
    const std::vector<BoardCell> visited = cellsVisited(route);
    const FoodForecast food = forecastFood(visited);
    const int lastStep = food.step + GetParam().stepsAfterFood;
    ASSERT_EQ(std::find(visited.begin(), visited.begin() + lastStep + 1, food.cell),
              visited.begin() + lastStep + 1)
        << "the route takes the food: choose another seed";

    chooseOnePlayer();
    const std::int64_t lastMs = tickTime(lastStep * TICKS_PER_STEP);
    steerAlong(route, lastMs);
    EXPECT_EQ(playThrough(lastMs), EXIT_KEYBOARD_LOST);

    const BoardCell head = visited[static_cast<std::size_t>(lastStep)];
    EXPECT_EQ(cellGlyph(screenColumnOf(head.column), screenRowOf(head.row)), GLYPH_HEAD);
    EXPECT_EQ(foodShown(), GetParam().foodItems);
    if (GetParam().foodItems > 0) {
        const int column = screenColumnOf(food.cell.column);
        const int row = screenRowOf(food.cell.row);
        EXPECT_EQ(cellGlyph(column, row), GLYPH_FOOD);
        EXPECT_EQ(cellForeground(column, row), COLOR_LIGHT_GREEN);
        EXPECT_EQ(cellBackground(column, row), COLOR_BLACK);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, GameLoopFood,
                         ::testing::Values(FoodWatch{"StepBefore", -1, 0},
                                           FoodWatch{"ForecastStep", 0, 1},
                                           FoodWatch{"LongAfter", STEPS_WATCHED_AFTER_FOOD, 1}),
                         caseName<FoodWatch>);

// Two players get food twice as soon, and the countdown still falls once a step, not once a
// player step.
TEST_F(GameLoop, TwoPlayersFoodCountdownFallsOncePerStep)
{
    constexpr int STEPS = 30;
    constexpr int TWO_PLAYER_FOOD_DELAY_MIN = 50;
    constexpr int TWO_PLAYER_FOOD_DELAY_MAX = 100;
    seedRandom(SEED);
    const int armed = randomRange(TWO_PLAYER_FOOD_DELAY_MIN, TWO_PLAYER_FOOD_DELAY_MAX);

    const std::int64_t startMs = chooseTwoPlayers();
    EXPECT_EQ(playThrough(tickTime(STEPS * TICKS_PER_STEP, startMs)), EXIT_KEYBOARD_LOST);

    EXPECT_EQ(startRow(), twoPlayerRun(STEPS));
    EXPECT_EQ(gameState.foodCountdown, armed - STEPS);
}

// --- Steering -----------------------------------------------------------------------------

struct IgnoredTurn {
    const char* name;
    bool twoPlayers;
    const char* key;
};

void PrintTo(const IgnoredTurn& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopSteering : public ::testing::TestWithParam<IgnoredTurn>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

TEST_P(GameLoopSteering, TheOppositeOrTheSameDirectionChangesNothing)
{
    const std::int64_t start = GetParam().twoPlayers ? chooseTwoPlayers() : chooseOnePlayer();
    typeAt(GetParam().key, tickTime(2, start));
    typeAt(GetParam().key, tickTime(7, start));
    EXPECT_EQ(playThrough(tickTime(10, start)), EXIT_KEYBOARD_LOST);
    EXPECT_EQ(startRow(), GetParam().twoPlayers ? twoPlayerRun(2) : firstPlayerRun(2));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GameLoopSteering,
    ::testing::Values(IgnoredTurn{"LeftArrowWhileGoingRight", false, ARROW_LEFT},
                      IgnoredTurn{"RightArrowWhileGoingRight", false, ARROW_RIGHT},
                      IgnoredTurn{"DWhileGoingLeft", true, "d"},
                      IgnoredTurn{"UpperCaseDWhileGoingLeft", true, "D"},
                      IgnoredTurn{"AWhileGoingLeft", true, "a"},
                      IgnoredTurn{"UpperCaseAWhileGoingLeft", true, "A"}),
    caseName<IgnoredTurn>);

// Player 2 starts heading left; a key typed before step 1 and one typed before step 2.
struct SecondPlayerTurn {
    const char* name;
    const char* firstKey;
    const char* secondKey; // "" for none
    std::vector<BoardCell> trail;
    BoardCell head; // after two steps
};

void PrintTo(const SecondPlayerTurn& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopSecondPlayerSteering : public ::testing::TestWithParam<SecondPlayerTurn>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

unsigned char glyphOnBoard(BoardCell cell)
{
    return cellGlyph(screenColumnOf(cell.column), screenRowOf(cell.row));
}

// Player 2 turns on the next step and runs on in the new direction; player 1 goes straight on.
TEST_P(GameLoopSecondPlayerSteering, TurnsPlayerTwoAlone)
{
    const std::int64_t start = chooseTwoPlayers();
    typeAt(GetParam().firstKey, tickTime(2, start));
    if (*GetParam().secondKey != '\0') {
        typeAt(GetParam().secondKey, tickTime(7, start));
    }
    EXPECT_EQ(playThrough(tickTime(10, start)), EXIT_KEYBOARD_LOST);

    for (const BoardCell& cell : GetParam().trail) {
        EXPECT_EQ(glyphOnBoard(cell), GLYPH_TRAIL) << cell.column << ", " << cell.row;
    }
    const BoardCell head = GetParam().head;
    EXPECT_EQ(glyphOnBoard(head), GLYPH_HEAD);
    EXPECT_EQ(cellForeground(screenColumnOf(head.column), screenRowOf(head.row)),
              COLOR_LIGHT_MAGENTA);
    EXPECT_EQ(glyphOnBoard({FIRST_START_COLUMN + 2, START_ROW}), GLYPH_HEAD);
}

constexpr BoardCell SECOND_START{SECOND_START_COLUMN, START_ROW};
constexpr BoardCell ONE_UP{SECOND_START_COLUMN, START_ROW - 1};
constexpr BoardCell ONE_DOWN{SECOND_START_COLUMN, START_ROW + 1};

INSTANTIATE_TEST_SUITE_P(
    Keys, GameLoopSecondPlayerSteering,
    ::testing::Values(
        SecondPlayerTurn{
            "W", "w", "", {SECOND_START, ONE_UP}, {SECOND_START_COLUMN, START_ROW - 2}},
        SecondPlayerTurn{
            "UpperCaseW", "W", "", {SECOND_START, ONE_UP}, {SECOND_START_COLUMN, START_ROW - 2}},
        SecondPlayerTurn{
            "S", "s", "", {SECOND_START, ONE_DOWN}, {SECOND_START_COLUMN, START_ROW + 2}},
        SecondPlayerTurn{
            "UpperCaseS", "S", "", {SECOND_START, ONE_DOWN}, {SECOND_START_COLUMN, START_ROW + 2}},
        SecondPlayerTurn{
            "WThenA", "w", "a", {SECOND_START, ONE_UP}, {SECOND_START_COLUMN - 1, START_ROW - 1}},
        SecondPlayerTurn{"UpperCaseWThenA",
                         "W",
                         "A",
                         {SECOND_START, ONE_UP},
                         {SECOND_START_COLUMN - 1, START_ROW - 1}},
        SecondPlayerTurn{
            "SThenD", "s", "d", {SECOND_START, ONE_DOWN}, {SECOND_START_COLUMN + 1, START_ROW + 1}},
        SecondPlayerTurn{"UpperCaseSThenD",
                         "S",
                         "D",
                         {SECOND_START, ONE_DOWN},
                         {SECOND_START_COLUMN + 1, START_ROW + 1}}),
    caseName<SecondPlayerTurn>);

TEST_F(GameLoop, TwoTurnsWithinOneStepReverseTheHeadIntoItsOwnTrail)
{
    chooseOnePlayer();
    typeAt(ARROW_UP, tickTime(6));
    typeAt(ARROW_LEFT, tickTime(7));
    leaveAfterGameOver(tickTime(10) + JUST_AFTER);
    EXPECT_EQ(runGameSeeded(SEED), 0);
    EXPECT_EQ(screenShowing("Game Over"), onePlayerGameOver("You died with 0 points."));
}

// --- Play options: speed and buffered turns ------------------------------------------------

struct SpeedCase {
    const char* name;
    int ticksPerStep; // as --speed sets it
    int steps;        // steps in the first 60 ticks
};

void PrintTo(const SpeedCase& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopSpeed : public ::testing::TestWithParam<SpeedCase>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

// Only the step's period changes: the food still counts down once a step.
TEST_P(GameLoopSpeed, TakesItsStepsInSixtyTicksAndCountsTheFoodDownInSteps)
{
    constexpr int TICKS_WATCHED = 60;
    seedRandom(SEED);
    const int armed = randomRange(ONE_PLAYER_FOOD_DELAY_MIN, ONE_PLAYER_FOOD_DELAY_MAX);

    playOptions.ticksPerStep = GetParam().ticksPerStep;
    chooseOnePlayer();
    EXPECT_EQ(playThrough(tickTime(TICKS_WATCHED)), EXIT_KEYBOARD_LOST);

    EXPECT_EQ(startRow(), firstPlayerRun(GetParam().steps));
    EXPECT_EQ(gameState.foodCountdown, armed - GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(Speeds, GameLoopSpeed,
                         ::testing::Values(SpeedCase{"Slow", TICKS_PER_STEP_SLOW, 8},
                                           SpeedCase{"Normal", TICKS_PER_STEP, 12},
                                           SpeedCase{"Fast", TICKS_PER_STEP_FAST, 20}),
                         caseName<SpeedCase>);

// Keys typed on ticks 6, 7 and 8, between a game's first and second steps, by player 1 alone
// or by player 2 in a two-player game. `route` is the steered head's first three steps; none
// when the second step kills it.
struct QuickTurns {
    const char* name;
    bool bufferedTurns;
    int player;
    std::vector<const char*> keys;
    std::vector<char> route;
};

void PrintTo(const QuickTurns& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopQuickTurns : public ::testing::TestWithParam<QuickTurns>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

constexpr int QUICK_TURN_FIRST_TICK = 6;
constexpr int QUICK_TURN_STEPS = 3;

// The board cells a head passes through from its start: trails, then the head.
void addRoute(std::vector<GlyphAt> (&rows)[QUICK_TURN_STEPS], BoardCell at,
              const std::vector<char>& route)
{
    for (char direction : route) {
        rows[START_ROW - at.row].push_back({at.column, GLYPH_TRAIL});
        at.column += direction == RIGHT ? 1 : direction == LEFT ? -1 : 0;
        at.row += direction == DOWN ? 1 : direction == UP ? -1 : 0;
    }
    rows[START_ROW - at.row].push_back({at.column, GLYPH_HEAD});
}

TEST_P(GameLoopQuickTurns, ASecondTurnInAStepWaitsOnlyWithTheOption)
{
    const QuickTurns& turns = GetParam();
    const bool twoPlayers = turns.player == 1;
    playOptions.bufferedTurns = turns.bufferedTurns;
    const std::int64_t start = twoPlayers ? chooseTwoPlayers() : chooseOnePlayer();
    int tick = QUICK_TURN_FIRST_TICK;
    for (const char* key : turns.keys) {
        typeAt(key, tickTime(tick++, start));
    }
    const std::int64_t lastMs = tickTime(QUICK_TURN_STEPS * TICKS_PER_STEP, start);

    if (turns.route.empty()) {
        leaveAfterGameOver(tickTime(2 * TICKS_PER_STEP, start) + JUST_AFTER);
        EXPECT_EQ(runGameSeeded(SEED), 0);
        EXPECT_EQ(screenShowing("Game Over"),
                  twoPlayers ? twoPlayerGameOver("Player 2 died.", "Player 1 won with 0 point(s).",
                                                 "Player 2 got -5 point(s).")
                             : onePlayerGameOver("You died with 0 points."));
        return;
    }
    EXPECT_EQ(playThrough(lastMs), EXIT_KEYBOARD_LOST);
    std::vector<GlyphAt> rows[QUICK_TURN_STEPS]; // the start row and the two above it
    const std::vector<char> straight(QUICK_TURN_STEPS, twoPlayers ? RIGHT : LEFT);
    addRoute(rows, {FIRST_START_COLUMN, START_ROW}, twoPlayers ? straight : turns.route);
    if (twoPlayers) {
        addRoute(rows, {SECOND_START_COLUMN, START_ROW}, turns.route);
    }
    for (int above = 0; above < QUICK_TURN_STEPS; ++above) {
        EXPECT_EQ(rowText(screenRowOf(START_ROW - above)), boardRowText(rows[above]))
            << above << " rows above the start row";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Turns, GameLoopQuickTurns,
    ::testing::Values(
        QuickTurns{"UpThenLeftAsDesigned", false, 0, {ARROW_UP, ARROW_LEFT}, {}},
        QuickTurns{"UpThenLeftBuffered", true, 0, {ARROW_UP, ARROW_LEFT}, {RIGHT, UP, LEFT}},
        QuickTurns{"UpThenDownAsDesigned", false, 0, {ARROW_UP, ARROW_DOWN}, {RIGHT, UP, UP}},
        QuickTurns{"UpThenDownBuffered", true, 0, {ARROW_UP, ARROW_DOWN}, {RIGHT, UP, UP}},
        QuickTurns{"UpLeftRightAsDesigned", false, 0, {ARROW_UP, ARROW_LEFT, ARROW_RIGHT}, {}},
        // The third turn replaces the second.
        QuickTurns{"UpLeftRightBuffered",
                   true,
                   0,
                   {ARROW_UP, ARROW_LEFT, ARROW_RIGHT},
                   {RIGHT, UP, RIGHT}},
        QuickTurns{"PlayerTwoWThenDAsDesigned", false, 1, {"w", "d"}, {}},
        QuickTurns{"PlayerTwoWThenDBuffered", true, 1, {"w", "d"}, {LEFT, UP, RIGHT}},
        QuickTurns{"PlayerTwoWThenSAsDesigned", false, 1, {"w", "s"}, {LEFT, UP, UP}},
        QuickTurns{"PlayerTwoWThenSBuffered", true, 1, {"w", "s"}, {LEFT, UP, UP}}),
    caseName<QuickTurns>);

// --- Screens opened during play -----------------------------------------------------------

struct ScreenKey {
    const char* name;
    const char* key;
    std::vector<const char*> answers; // typed just after the key, in order
    const char* shown;                // what the screen shows while it waits
};

void PrintTo(const ScreenKey& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopScreens : public ::testing::TestWithParam<ScreenKey>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

// Three steps into a two-player game, before and after the key, nothing may have changed.
TEST_P(GameLoopScreens, EndWithThePlayingScreenExactlyAsBefore)
{
    const std::int64_t start = chooseTwoPlayers();
    playThrough(tickTime(17, start));
    const std::string textBefore = screenText();
    const std::vector<int> coloursBefore = screenColours();
    ASSERT_EQ(startRow(), twoPlayerRun(3));

    startScriptedGame();
    chooseTwoPlayers();
    const std::int64_t keyMs = tickTime(18, start);
    typeAt(GetParam().key, keyMs);
    std::int64_t answerMs = keyMs;
    for (const char* answer : GetParam().answers) {
        answerMs += JUST_AFTER;
        typeAt(answer, answerMs);
    }
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);

    EXPECT_NE(screenShowing(GetParam().shown), "");
    EXPECT_EQ(screenText(), textBefore);
    EXPECT_EQ(screenColours(), coloursBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GameLoopScreens,
    ::testing::Values(ScreenKey{"Pause", "p", {" "}, "Crawlix paused"},
                      ScreenKey{"PauseUpperCase", "P", {" "}, "Crawlix paused"},
                      ScreenKey{"Help", "h", {" "}, "Crawlix Help"},
                      ScreenKey{"HelpUpperCase", "H", {" "}, "Crawlix Help"},
                      ScreenKey{"About", "i", {" "}, "About Crawlix"},
                      ScreenKey{"AboutUpperCase", "I", {" "}, "About Crawlix"},
                      // Up answers the pause with its first half; its second half, 'H', is
                      // the loop's next key and opens the help.
                      ScreenKey{
                          "UpArrowAtThePauseOpensTheHelp", "p", {ARROW_UP, " "}, "Crawlix Help"}),
    caseName<ScreenKey>);

// Redraw repairs a playing screen that something other than the game wrote over: garbage
// drawn through the console, in the middle of the board and over the score line, between two
// reads of the loop, the game's record untouched.
struct RedrawKey {
    const char* name;
    const char* key;
};

void PrintTo(const RedrawKey& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopRedraw : public ::testing::TestWithParam<RedrawKey>
{
};

struct SeenScreen {
    std::string text;
    std::vector<int> colours;
    bool operator==(const SeenScreen&) const = default;
};

void scribbleOverThePlayingScreen()
{
    setColor(COLOR_YELLOW, COLOR_LIGHT_RED);
    moveCursor(10, 5);
    putText("scribbled over the board");
    moveCursor(1, 24);
    putText("Score: 99");
}

// A one-player game in which `key` is typed at the third read of play, after the scribble
// when `spoil`; the keyboard is gone at the next read, so the screen is left as the key left it.
SeenScreen playToTheKey(const char* key, bool spoil)
{
    constexpr int KEY_READ = 3;
    std::vector<std::string> prompts{"1", " "}; // one player, then the legend's prompt
    int playReads = 0;
    FakeKeyboardAnswers answers;
    answers.atPrompt = [&] {
        std::string answer;
        if (!prompts.empty()) {
            answer = prompts.front();
            prompts.erase(prompts.begin());
        }
        return answer;
    };
    answers.whilePlaying = [&] {
        if (rowText(24).rfind("Score:", 0) != 0) {
            return std::string();
        }
        ++playReads;
        if (playReads > KEY_READ) {
            loseFakeKeyboard();
        }
        if (playReads != KEY_READ) {
            return std::string();
        }
        if (spoil) {
            scribbleOverThePlayingScreen();
        }
        return std::string(key);
    };
    gameState = GameState{};
    openFakeKeyboard(answers);
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);
    EXPECT_EQ(playReads, KEY_READ + 1);
    return {screenText(), screenColours()};
}

TEST_P(GameLoopRedraw, RepairsAPlayingScreenSpoiledBehindTheGamesBack)
{
    const SeenScreen clean = playToTheKey(GetParam().key, /*spoil=*/false);
    ASSERT_EQ(rowText(24), "Score: 0");
    ASSERT_NE(playToTheKey(IDLE_KEY, /*spoil=*/true), clean) << "the scribble shows";
    EXPECT_EQ(playToTheKey(GetParam().key, /*spoil=*/true), clean);
}

INSTANTIATE_TEST_SUITE_P(Keys, GameLoopRedraw,
                         ::testing::Values(RedrawKey{"Redraw", "r"},
                                           RedrawKey{"RedrawUpperCase", "R"}),
                         caseName<RedrawKey>);

// --- Ending games and the program ---------------------------------------------------------

TEST_F(GameLoop, EndThenTwoStartsAFreshTwoPlayerGame)
{
    chooseOnePlayer();
    const std::int64_t endMs = tickTime(126); // 25 moves made: one point
    typeAt("e", endMs);
    typeAt(" ", endMs + JUST_AFTER);
    typeAt("2", endMs + JUST_AFTER);
    typeAt(" ", endMs + JUST_AFTER);
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);

    EXPECT_EQ(screenShowing("Game Over"), onePlayerGameOver("You got 1 points."));
    // Borders and free cells are blanks: only the two heads and the score lines show.
    std::vector<std::string> rows(BOARD_ROWS + 2);
    rows[static_cast<std::size_t>(screenRowOf(START_ROW) - 1)] = twoPlayerRun(0);
    rows.push_back("Player 1: 0");
    rows.push_back("Player 2: 0");
    EXPECT_EQ(screenText(), screenWith(rows));
    EXPECT_EQ(cellForeground(screenColumnOf(FIRST_START_COLUMN), screenRowOf(START_ROW)),
              COLOR_LIGHT_RED);
    EXPECT_EQ(cellForeground(screenColumnOf(SECOND_START_COLUMN), screenRowOf(START_ROW)),
              COLOR_LIGHT_MAGENTA);
}

TEST_F(GameLoop, ExitShowsTheGameOverThenTheFarewellAndEndsWithStatusZero)
{
    chooseOnePlayer();
    typeAt("x", tickTime(8));
    typeAt(" ", tickTime(8) + JUST_AFTER);
    typeAt(" ", tickTime(8) + JUST_AFTER);
    EXPECT_EQ(runGameSeeded(SEED), 0);

    EXPECT_EQ(screenShowing("Game Over"), onePlayerGameOver("You got 0 points."));
    const std::string farewell = screenShowing("Thanks for playing Crawlix");
    EXPECT_NE(farewell, "");
    EXPECT_EQ(screensAtKeyWaits().back(), farewell);
    EXPECT_EQ(screenText(), farewell);
}

// Player 1 runs off the right edge on step 36, when player 2 would run off the left one:
// player 2 must not step once the program is ending, so nothing is drawn after the farewell.
TEST_F(GameLoop, WhenPlayerOnesDeathEndsTheProgramPlayerTwoDoesNotMove)
{
    const std::int64_t start = chooseTwoPlayers();
    leaveAfterGameOver(tickTime(180, start) + JUST_AFTER);
    EXPECT_EQ(runGameSeeded(SEED), 0);

    EXPECT_EQ(screenShowing("Game Over"),
              screenWith({"Game Over", "=========", "", "Player 1 died.", "",
                          "Player 2 won with 1 point(s).", "Player 1 got -4 point(s).", "",
                          "Press any key to continue..."}));
    EXPECT_EQ(screenText(), screenShowing("Thanks for playing Crawlix"));
}

// Player 1 dies and two play again: player 2 still takes its step of that pass, on the
// fresh board.
TEST_F(GameLoop, AfterADeathAndANewGamePlayerTwoStepsOnTheFreshBoard)
{
    const std::int64_t start = chooseTwoPlayers();
    const std::int64_t deathMs = tickTime(180, start);
    typeAt(" ", deathMs + JUST_AFTER);
    typeAt("2", deathMs + JUST_AFTER);
    typeAt(" ", deathMs + JUST_AFTER);
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);

    EXPECT_EQ(startRow(), boardRowText({{SECOND_START_COLUMN - 1, GLYPH_HEAD},
                                        {SECOND_START_COLUMN, GLYPH_TRAIL},
                                        {FIRST_START_COLUMN, GLYPH_HEAD}}));
    EXPECT_EQ(rowText(24), "Player 1: 0");
    EXPECT_EQ(rowText(25), "Player 2: 0");
}

struct InputEnd {
    const char* name;
    const char* lastKey; // typed on tick 7; then the keyboard is gone
};

void PrintTo(const InputEnd& test, std::ostream* out)
{
    *out << test.name;
}

class GameLoopInputEnd : public ::testing::TestWithParam<InputEnd>
{
  protected:
    void SetUp() override { startScriptedGame(); }
};

TEST_P(GameLoopInputEnd, EndsTheProgramAtOnceWithThePlayingScreenLeftAsItWas)
{
    chooseOnePlayer();
    typeAt(GetParam().lastKey, tickTime(7));
    EXPECT_EQ(runGameSeeded(SEED), EXIT_KEYBOARD_LOST);
    EXPECT_LE(scriptedClockMs(), tickTime(8));
    EXPECT_EQ(startRow(), firstPlayerRun(1));
    EXPECT_EQ(rowText(24), "Score: 0");
}

INSTANTIATE_TEST_SUITE_P(Where, GameLoopInputEnd,
                         ::testing::Values(InputEnd{"DuringPlay", IDLE_KEY},
                                           InputEnd{"AtThePausePrompt", "p"}),
                         caseName<InputEnd>);

} // namespace
