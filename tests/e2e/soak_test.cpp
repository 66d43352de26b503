// Long games played by a random hand: hundreds of thousands of ticks of random keys from
// fixed seeds, one and two players, through deaths, the menu and back into play. After every
// step the game must be whole: only the six cell codes on the board, at most one food (there
// exactly when its countdown has run out), each head on its own code, the board and the score
// lines on screen exactly as the game record has them, and the terminal showing the model.
#include "e2e/expected_screens.h"
#include "support/fake_keyboard.h"
#include "support/vterm_screen.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

// How often the random hand acts: one tick in this many brings a key.
constexpr unsigned KEY_ODDS = 2;
// Out of 100 keys, this many steer sensibly (away from walls and trails, towards the food);
// the rest are anything at all.
constexpr unsigned SENSIBLE_PERCENT = 95;
// The terminal is compared with the model at every key wait and every this many steps.
constexpr int STEPS_PER_TERMINAL_CHECK = 8;

constexpr const char* ARROW_UP = "\x1b[A";
constexpr const char* ARROW_DOWN = "\x1b[B";
constexpr const char* ARROW_LEFT = "\x1b[D";
constexpr const char* ARROW_RIGHT = "\x1b[C";

// Anything a player might press during play; the Exit key only ends the soak.
constexpr std::array ANY_PLAY_KEY = {
    ARROW_UP, ARROW_DOWN, ARROW_LEFT, ARROW_RIGHT, "w",          "a",    "s", "d",
    "W",      "A",        "S",        "D",         "p",          "P",    "r", "R",
    "h",      "i",        "I",        "e",         "z",          "5",    " ", "\r",
    "\t",     "\x1bOP",   "\x1b[2~",  "\x1b[1;5A", "\x1b[15;2~", "\x1b",
};
// Answers to the players question that it rejects.
constexpr std::array REJECTED_ANSWER = {"q",  "X",  "3",    ARROW_UP,  "\t",
                                        "\r", "\n", "\x7f", "\xc3\xb6"};

struct SoakCase {
    const char* name;
    std::uint32_t seed;
    int ticks;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SoakCase& test, std::ostream* out)
{
    *out << test.name;
}

struct SoakRun {
    std::mt19937 random;
    int ticks = 0;
    int tickLimit = 0;
    bool ending = false;
    VirtualTerminal terminal;
    std::string violation; // the first broken rule, with where it happened
    int stepsChecked = 0;
    int onePlayerSteps = 0;
    int twoPlayerSteps = 0;
    int gamesOver = 0;
    int foodsTaken = 0;
    int lastScores[2] = {0, 0};
};

SoakRun run;

unsigned below(unsigned count)
{
    return static_cast<unsigned>(run.random() % count);
}

template <typename Keys> std::string anyOf(const Keys& keys)
{
    return keys[below(static_cast<unsigned>(keys.size()))];
}

// The direction a steering key sets, its opposite and its move.
struct Heading {
    char direction;
    char opposite;
    int columnStep;
    int rowStep;
    const char* arrow;
    char letter; // player 2's key
};

constexpr std::array<Heading, 4> HEADINGS = {{
    {UP, DOWN, 0, -1, ARROW_UP, 'w'},
    {DOWN, UP, 0, 1, ARROW_DOWN, 's'},
    {LEFT, RIGHT, -1, 0, ARROW_LEFT, 'a'},
    {RIGHT, LEFT, 1, 0, ARROW_RIGHT, 'd'},
}};

bool onBoard(int column, int row)
{
    return column >= 0 && column < BOARD_COLUMNS && row >= 0 && row < BOARD_ROWS;
}

bool enterable(int column, int row)
{
    if (!onBoard(column, row)) {
        return false;
    }
    char cell = boardCell(column, row);
    return cell == CELL_EMPTY || cell == CELL_FOOD;
}

// Free cells reachable from (column, row), counted up to `enough`: room enough to live on.
int roomFrom(int column, int row, int enough)
{
    static std::array<int, BOARD_COLUMNS * BOARD_ROWS> seenAt{}; // search number of the visit
    static int search = 0;
    ++search;
    std::vector<std::pair<int, int>> open = {{column, row}};
    seenAt[static_cast<std::size_t>(column * BOARD_ROWS + row)] = search;
    int room = 0;
    while (!open.empty() && room < enough) {
        auto [c, r] = open.back();
        open.pop_back();
        ++room;
        for (const Heading& heading : HEADINGS) {
            int nextColumn = c + heading.columnStep;
            int nextRow = r + heading.rowStep;
            if (!enterable(nextColumn, nextRow)) {
                continue;
            }
            int& seen = seenAt[static_cast<std::size_t>(nextColumn * BOARD_ROWS + nextRow)];
            if (seen != search) {
                seen = search;
                open.emplace_back(nextColumn, nextRow);
            }
        }
    }
    return room;
}

// Free cells straight ahead from (column, row), counted up to `enough`: a key may not come
// before the next step, so a heading must stay safe for a while by itself.
int runFrom(int column, int row, const Heading& heading, int enough)
{
    int length = 0;
    while (length < enough && enterable(column, row)) {
        ++length;
        column += heading.columnStep;
        row += heading.rowStep;
    }
    return length;
}

// Where the food is, or the head's own cell when there is none (every way is as near).
std::pair<int, int> foodOr(const Player& record)
{
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            if (boardCell(column, row) == CELL_FOOD) {
                return {column, row};
            }
        }
    }
    return {record.column, record.row};
}

// A turn into the most room, then the longest free run, then towards the food.
std::string sensibleKey()
{
    constexpr int ENOUGH_ROOM = 60;
    constexpr int ENOUGH_RUN = 4;
    constexpr int FOOD_WEIGHT = 4;
    int player = gameState.twoPlayers ? static_cast<int>(below(2)) : 0;
    const Player& record = gameState.players[player];
    const auto [foodColumn, foodRow] = foodOr(record);
    const Heading* best = nullptr;
    int bestScore = 0;
    for (const Heading& heading : HEADINGS) {
        int column = record.column + heading.columnStep;
        int row = record.row + heading.rowStep;
        if (heading.opposite == record.direction || !enterable(column, row)) {
            continue;
        }
        int score = (roomFrom(column, row, ENOUGH_ROOM) * (ENOUGH_RUN + 1) +
                     runFrom(column, row, heading, ENOUGH_RUN)) *
                        BOARD_COLUMNS * BOARD_ROWS -
                    (std::abs(foodColumn - column) + std::abs(foodRow - row)) * FOOD_WEIGHT -
                    static_cast<int>(below(FOOD_WEIGHT));
        if (best == nullptr || score > bestScore) {
            best = &heading;
            bestScore = score;
        }
    }
    const Heading& chosen = best != nullptr ? *best : HEADINGS[below(4)];
    if (player == 0) {
        return chosen.arrow;
    }
    return std::string(1, below(2) ? chosen.letter : static_cast<char>(chosen.letter - 'a' + 'A'));
}

std::string keyWhilePlaying()
{
    if (run.ending) {
        return "x";
    }
    if (below(KEY_ODDS) != 0) {
        return "";
    }
    return below(100) < SENSIBLE_PERCENT ? sensibleKey() : anyOf(ANY_PLAY_KEY);
}

// Compares the terminal fed with everything written so far with the model.
void checkTerminal(const char* where)
{
    feedVirtualTerminal(&run.terminal, takeFakeOutput());
    if (!run.violation.empty()) {
        return;
    }
    std::string differences =
        snapshotDifferences(snapshotModel(), snapshotTerminal(run.terminal), true);
    if (!differences.empty()) {
        run.violation = std::string("terminal differs from the model ") + where + ":\n" +
                        differences + screenText();
    }
}

std::string keyAtPrompt()
{
    checkTerminal("at a key wait");
    if (rowText(1) == "Game Over") {
        ++run.gamesOver;
    }
    bool question = rowText(cursorRow()).find("(1/2/X)") != std::string::npos;
    if (run.ending) {
        return question ? "x" : " ";
    }
    if (question) {
        if (below(5) == 0) {
            return anyOf(REJECTED_ANSWER);
        }
        return below(2) ? "1" : "2";
    }
    switch (below(20)) {
    case 0:
        return "i"; // About at the welcome legend, any key elsewhere
    case 1:
        return ARROW_UP; // its second half is read next: help in play, a rejected answer at the
                         // menu
    default:
        return " ";
    }
}

// How each of the six cell codes shows on screen, on black; no other code may be on the board.
struct CellLook {
    char cell;
    unsigned char glyph;
    int foreground;
};

constexpr std::array CELL_LOOKS = {
    CellLook{CELL_EMPTY, ' ', COLOR_BLACK},
    CellLook{CELL_FOOD, GLYPH_FOOD, COLOR_LIGHT_GREEN},
    CellLook{CELL_HEAD1, GLYPH_HEAD, COLOR_LIGHT_RED},
    CellLook{CELL_TRAIL1, GLYPH_TRAIL, COLOR_LIGHT_RED},
    CellLook{CELL_HEAD2, GLYPH_HEAD, COLOR_LIGHT_MAGENTA},
    CellLook{CELL_TRAIL2, GLYPH_TRAIL, COLOR_LIGHT_MAGENTA},
};

// The look of a cell code, or nullptr for a code that does not belong on the board.
const CellLook* lookOf(char cell)
{
    for (const CellLook& look : CELL_LOOKS) {
        if (look.cell == cell) {
            return &look;
        }
    }
    return nullptr;
}

std::string at(int column, int row)
{
    return " at (" + std::to_string(column) + "," + std::to_string(row) + ")";
}

// The board's own rules, and the board on screen cell by cell.
std::string boardViolation()
{
    int foods = 0;
    int heads[2] = {0, 0};
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            char cell = boardCell(column, row);
            const CellLook* look = lookOf(cell);
            if (look == nullptr) {
                return "cell code " + std::to_string(cell) + at(column, row);
            }
            foods += cell == CELL_FOOD;
            heads[0] += cell == CELL_HEAD1;
            heads[1] += cell == CELL_HEAD2;
            int x = column + BOARD_SCREEN_OFFSET;
            int y = row + BOARD_SCREEN_OFFSET;
            if (cellGlyph(x, y) != look->glyph || cellForeground(x, y) != look->foreground ||
                cellBackground(x, y) != COLOR_BLACK) {
                return "screen does not show board cell" + at(column, row);
            }
        }
    }
    if (foods > 1) {
        return std::to_string(foods) + " foods on the board";
    }
    if ((foods == 1) != (gameState.foodCountdown <= 0)) {
        return "food on the board: " + std::to_string(foods) + " with countdown " +
               std::to_string(gameState.foodCountdown);
    }
    if (heads[0] != 1 || heads[1] != (gameState.twoPlayers ? 1 : 0)) {
        return "head cells: " + std::to_string(heads[0]) + " and " + std::to_string(heads[1]);
    }
    for (int player = 0; player < (gameState.twoPlayers ? 2 : 1); ++player) {
        const Player& record = gameState.players[player];
        if (!onBoard(record.column, record.row) ||
            boardCell(record.column, record.row) != headCell(player)) {
            return "player " + std::to_string(player + 1) + "'s head is not on its cell";
        }
    }
    return "";
}

std::string frameViolation()
{
    for (int row = 1; row <= FRAME_ROWS; ++row) {
        for (int column = 1; column <= FRAME_COLUMNS; ++column) {
            bool frame = row == 1 || row == FRAME_ROWS || column == 1 || column == FRAME_COLUMNS;
            if (frame &&
                (cellGlyph(column, row) != ' ' || cellForeground(column, row) != COLOR_LIGHT_BLUE ||
                 cellBackground(column, row) != COLOR_LIGHT_BLUE)) {
                return "border broken" + at(column, row);
            }
        }
    }
    return "";
}

std::string scoreViolation()
{
    const int first = gameState.players[0].score;
    const int second = gameState.players[1].score;
    std::string line24 = gameState.twoPlayers ? "Player 1: " + std::to_string(first)
                                              : "Score: " + std::to_string(first);
    std::string line25 = gameState.twoPlayers ? "Player 2: " + std::to_string(second) : "";
    if (rowText(SCORE_SCREEN_ROW) != line24 || rowText(SCORE_SCREEN_ROW + 1) != line25) {
        return "score lines \"" + rowText(SCORE_SCREEN_ROW) + "\" / \"" +
               rowText(SCORE_SCREEN_ROW + 1) + "\", expected \"" + line24 + "\" / \"" + line25 +
               "\"";
    }
    return "";
}

void countFood()
{
    for (int player = 0; player < 2; ++player) {
        if (gameState.players[player].score - run.lastScores[player] >= FOOD_POINTS) {
            ++run.foodsTaken;
        }
        run.lastScores[player] = gameState.players[player].score;
    }
}

// At the start of every tick the playing screen is up; right after a step (or a screen that
// reset the count) everything is checked.
void afterSleep(int milliseconds)
{
    if (milliseconds != TICK_MS) {
        return; // a countdown on a screen, not a tick of play
    }
    run.ending = run.ending || ++run.ticks >= run.tickLimit || !run.violation.empty();
    if (gameState.tickCount != 0 || !run.violation.empty()) {
        return;
    }
    ++run.stepsChecked;
    ++(gameState.twoPlayers ? run.twoPlayerSteps : run.onePlayerSteps);
    countFood();
    for (std::string problem : {boardViolation(), frameViolation(), scoreViolation()}) {
        if (!problem.empty()) {
            run.violation =
                problem + " after tick " + std::to_string(run.ticks) + ":\n" + screenText();
            return;
        }
    }
    if (run.stepsChecked % STEPS_PER_TERMINAL_CHECK == 0) {
        checkTerminal("in play");
    }
}

class Soak : public ::testing::TestWithParam<SoakCase>
{
};

TEST_P(Soak, EveryStepLeavesTheGameWholeAndTheScreenTrue)
{
    run = SoakRun{};
    run.random.seed(GetParam().seed);
    run.tickLimit = GetParam().ticks;
    openVirtualTerminal(&run.terminal, 80, 25);
    FakeKeyboardAnswers keyboard;
    keyboard.atPrompt = keyAtPrompt;
    keyboard.whilePlaying = keyWhilePlaying;
    keyboard.onSleep = afterSleep;
    gameState = GameState{};
    openFakeKeyboard(keyboard);

    int status = runGameSeeded(GetParam().seed);
    checkTerminal("at the end");
    closeVirtualTerminal(&run.terminal);

    EXPECT_EQ(run.violation, "");
    EXPECT_EQ(status, 0);
    EXPECT_GE(run.ticks, GetParam().ticks);
    // The random hand must really have played: both modes, deaths and food.
    EXPECT_GT(run.onePlayerSteps, 0);
    EXPECT_GT(run.twoPlayerSteps, 0);
    EXPECT_GT(run.gamesOver, 10);
    EXPECT_GT(run.foodsTaken, 0);
    RecordProperty("steps", run.stepsChecked);
    RecordProperty("gamesOver", run.gamesOver);
    RecordProperty("foodsTaken", run.foodsTaken);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak,
                         ::testing::Values(SoakCase{"Seed1", 1, 50000}, SoakCase{"Seed2", 2, 50000},
                                           SoakCase{"Seed3", 3, 50000},
                                           SoakCase{"Seed4", 4, 50000}),
                         caseName<SoakCase>);

} // namespace
