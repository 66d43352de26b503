// What drawing costs on the wire: the cheapest cursor move between two cells and a step and a
// turn of play, byte for byte (the sequence is the point: any dearer one, a longer move or a
// colour sent again, shows at once), and the whole playing screen within a budget of bytes,
// on terminals that erase in the background colour and on those that do not.
#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_state.h"
#include "engine/movement.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

// Everything since the last flush goes out; returns the bytes of this flush alone.
std::string flushed()
{
    clearCapturedOutput();
    long writesBefore = consoleWriteCount();
    pauseMs(0);
    EXPECT_LE(consoleWriteCount() - writesBefore, 1) << "one write at most per flush";
    return capturedOutput();
}

struct MoveCase {
    const char* name;
    int fromColumn; // where the terminal's cursor stands
    int fromRow;
    int toColumn; // where the next glyph goes
    int toRow;
    const char* move; // what goes out before the glyph
};

void PrintTo(const MoveCase& test, std::ostream* out)
{
    *out << test.name;
}

class CursorMoves : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P(CursorMoves, TakeTheFewestBytes)
{
    const MoveCase& move = GetParam();
    startHeadlessConsole();
    flushed();
    // A glyph just left of the start leaves the terminal's cursor on it.
    moveCursor(move.fromColumn - 1, move.fromRow);
    putChar('a');
    flushed();
    moveCursor(move.toColumn, move.toRow);
    putChar('b');
    EXPECT_EQ(flushed(), std::string(move.move) + "b");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorMoves,
    ::testing::Values(
        MoveCase{"Nowhere", 10, 5, 10, 5, ""}, MoveCase{"OneRight", 10, 5, 11, 5, "\x1b[C"},
        MoveCase{"ManyRight", 10, 5, 40, 5, "\x1b[30C"}, MoveCase{"OneLeft", 10, 5, 9, 5, "\b"},
        MoveCase{"ThreeLeftByBackspaces", 10, 5, 7, 5, "\b\b\b"},
        MoveCase{"FourLeft", 10, 5, 6, 5, "\x1b[4D"}, MoveCase{"OneDown", 10, 5, 10, 6, "\n"},
        MoveCase{"ThreeDownByLineFeeds", 10, 5, 10, 8, "\n\n\n"},
        MoveCase{"FourDown", 10, 5, 10, 9, "\x1b[4B"}, MoveCase{"OneUp", 10, 5, 10, 4, "\x1b[A"},
        MoveCase{"UpAndLeft", 10, 5, 9, 4, "\x1b[A\b"},
        MoveCase{"StartOfTheNextRow", 10, 5, 1, 6, "\n\r"},
        MoveCase{"NearTheStartOfTheNextRow", 40, 5, 2, 6, "\n\r\x1b[C"},
        MoveCase{"FarAway", 10, 5, 40, 20, "\x1b[20;40H"}, MoveCase{"Home", 70, 20, 1, 1, "\x1b[H"},
        MoveCase{"StartOfAFarRow", 70, 3, 1, 20, "\x1b[20H"}),
    caseName<MoveCase>);

TEST(CursorMoves, AfterTheLastColumnTheNextMoveIsAbsolute)
{
    startHeadlessConsole();
    flushed();
    moveCursor(79, 5);
    putChar('a');
    flushed();
    // The terminal now waits on the last column to wrap, and terminals disagree about where
    // a relative move from there lands.
    putChar('b');
    EXPECT_EQ(flushed(), "b\x1b[6H");
}

// A fresh game's board drawn, and what the terminal was sent for it.
std::string drawnBoard(bool twoPlayers, bool eraseFillsBackground)
{
    gameState = GameState{};
    gameState.twoPlayers = twoPlayers;
    startHeadlessConsole(MIN_COLUMNS, MIN_ROWS, eraseFillsBackground);
    flushed();
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    return flushed();
}

struct DrawCase {
    const char* name;
    bool twoPlayers;
    bool eraseFillsBackground;
    std::size_t budget; // the most bytes it may take
};

void PrintTo(const DrawCase& test, std::ostream* out)
{
    *out << test.name;
}

class FullDraw : public ::testing::TestWithParam<DrawCase>
{
};

TEST_P(FullDraw, SendsNoMoreBytesThanItsBudget)
{
    EXPECT_LE(drawnBoard(GetParam().twoPlayers, GetParam().eraseFillsBackground).size(),
              GetParam().budget);
}

INSTANTIATE_TEST_SUITE_P(Boards, FullDraw,
                         ::testing::Values(DrawCase{"OnePlayerErasingInColour", false, true, 316},
                                           DrawCase{"TwoPlayersErasingInColour", true, true, 343},
                                           DrawCase{"OnePlayerWithSpaces", false, false, 2067},
                                           DrawCase{"TwoPlayersWithSpaces", true, false, 2095}),
                         caseName<DrawCase>);

TEST(FullDraw, ErasesTheFrameAndTheFieldRowByRowInTwoColours)
{
    std::string sent = drawnBoard(/*twoPlayers=*/false, /*eraseFillsBackground=*/true);
    // The clear, then every row of the light blue frame erased whole and the black field
    // erased over it: two background colours in all, and never a run of spaces.
    EXPECT_EQ(sent.rfind("\x1b[2J", 0), 0U) << sent;
    EXPECT_NE(sent.find("\x1b[104m\x1b[78X\n\x1b[78X\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\x1b[40m\x1b[76X\n\x1b[76X\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("  "), std::string::npos) << sent;
}

// Player 1 starts at board column 40, row 10 (screen 42, 12), heading right.
struct StepCase {
    const char* name;
    char direction;
    const char* sent;
};

void PrintTo(const StepCase& test, std::ostream* out)
{
    *out << test.name;
}

class OneStep : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(OneStep, SendsTheTrailAndTheHeadInOneWrite)
{
    drawnBoard(/*twoPlayers=*/false, /*eraseFillsBackground=*/true);
    gameState.players[0].direction = GetParam().direction;
    ASSERT_TRUE(stepPlayer(0));
    long writesBefore = consoleWriteCount();
    EXPECT_EQ(flushed(), GetParam().sent);
    EXPECT_EQ(consoleWriteCount() - writesBefore, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OneStep,
    ::testing::Values(StepCase{"Straight", RIGHT, "\x1b[12;42H\x1b[91mo\xc3\xb6"},
                      StepCase{"TurningUp", UP, "\x1b[12;42H\x1b[91mo\x1b[A\b\xc3\xb6"},
                      StepCase{"TurningDown", DOWN, "\x1b[12;42H\x1b[91mo\n\b\xc3\xb6"}),
    caseName<StepCase>);

TEST(OneStep, StepsAfterTheFirstSendNoColourAndMoveByTheFewestBytes)
{
    drawnBoard(/*twoPlayers=*/false, /*eraseFillsBackground=*/true);
    ASSERT_TRUE(stepPlayer(0));
    flushed();
    struct {
        char direction;
        const char* sent;
    } const steps[] = {
        {RIGHT, "\bo\xc3\xb6"},      // straight on: back over the old head
        {UP, "\bo\x1b[A\b\xc3\xb6"}, // a turn up
        {LEFT, "\b\b\xc3\xb6o\b"},   // a turn left
        {LEFT, "\b\b\xc3\xb6o\b"},   // straight on to the left
        {LEFT, "\b\b\xc3\xb6o\b"},   {DOWN, "\bo\n\b\xc3\xb6"}, // a turn down
    };
    for (const auto& step : steps) {
        gameState.players[0].direction = step.direction;
        ASSERT_TRUE(stepPlayer(0));
        EXPECT_EQ(flushed(), step.sent) << "heading " << step.direction;
    }
}

} // namespace
