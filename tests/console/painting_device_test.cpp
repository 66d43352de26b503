// A device that paints cells itself: at each flush it receives exactly the cells that changed
// since the last one, in the model's colours, and the cursor's place; it never gets bytes.
#include "console/console.h"
#include "console/console_device.h"
#include "console/painting_device.h"
#include "devices/headless/console_model.h"
#include "engine/game_state.h"
#include "engine/movement.h"
#include "support/fake_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{

auto cellKey(const PaintedCell& cell)
{
    return std::tuple(cell.row, cell.column, cell.glyph, cell.foreground, cell.background);
}

bool sameCell(const PaintedCell& left, const PaintedCell& right)
{
    return cellKey(left) == cellKey(right);
}

// Every cell of the model, as the device would be handed it.
std::vector<PaintedCell> modelCells()
{
    std::vector<PaintedCell> cells;
    for (int row = 1; row <= screenRows(); ++row) {
        for (int column = 1; column <= screenColumns(); ++column) {
            cells.push_back(PaintedCell{column, row, cellGlyph(column, row),
                                        cellForeground(column, row), cellBackground(column, row)});
        }
    }
    return cells;
}

// The cells of `after` that differ from the same place in `before`.
std::vector<PaintedCell> changedCells(const std::vector<PaintedCell>& before,
                                      const std::vector<PaintedCell>& after)
{
    std::vector<PaintedCell> changed;
    for (std::size_t index = 0; index < after.size(); ++index) {
        if (!sameCell(before[index], after[index])) {
            changed.push_back(after[index]);
        }
    }
    return changed;
}

void expectCells(std::vector<PaintedCell> received, std::vector<PaintedCell> expected)
{
    auto byPlace = [](const PaintedCell& left, const PaintedCell& right) {
        return cellKey(left) < cellKey(right);
    };
    std::sort(received.begin(), received.end(), byPlace);
    std::sort(expected.begin(), expected.end(), byPlace);
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_TRUE(sameCell(received[index], expected[index]))
            << "cell " << index << " at column " << expected[index].column << ", row "
            << expected[index].row;
    }
}

class Painting : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gameState = GameState{};
        openFakePainter();
    }
    void TearDown() override { stopConsole(); }

    // Flushes and returns what the device was handed in that one flush.
    PaintCall flush()
    {
        auto callsBefore = fakePainter.calls.size();
        pauseMs(0);
        EXPECT_EQ(fakePainter.calls.size(), callsBefore + 1);
        return fakePainter.calls.empty() ? PaintCall{} : fakePainter.calls.back();
    }
};

TEST_F(Painting, TheFirstFlushPaintsTheWholeWindow)
{
    clearScreen();
    setColor(COLOR_YELLOW, COLOR_BLACK);
    moveCursor(3, 2);
    putText("Crawlix");
    PaintCall call = flush();
    expectCells(call.cells, modelCells());
    EXPECT_EQ(call.cursorColumn, 10);
    EXPECT_EQ(call.cursorRow, 2);
}

TEST_F(Painting, LaterFlushesCarryOnlyTheCellsThatChanged)
{
    setColor(COLOR_YELLOW, COLOR_BLACK);
    moveCursor(3, 2);
    putText("Crawlix");
    flush();
    std::vector<PaintedCell> before = modelCells();
    moveCursor(3, 2);
    putText("Crab"); // "Cra" again in the same colours: unchanged
    setColor(COLOR_LIGHT_RED, COLOR_BLACK);
    moveCursor(9, 2);
    putText("x"); // same glyph, new colour
    moveCursor(80, 24);
    putText("z"); // the last column: the cursor wraps to row 25
    moveCursor(40, 12);
    PaintCall call = flush();
    std::vector<PaintedCell> changed = changedCells(before, modelCells());
    EXPECT_EQ(changed.size(), 3U);
    expectCells(call.cells, changed);
    EXPECT_EQ(call.cursorColumn, 40);
    EXPECT_EQ(call.cursorRow, 12);
}

TEST_F(Painting, ClearingAndScrollingRepaintOnlyWhatTheyChanged)
{
    moveCursor(1, 25);
    putText("bottom\n"); // scrolls the whole screen up one row
    flush();
    std::vector<PaintedCell> before = modelCells();
    putText("next\n");
    expectCells(flush().cells, changedCells(before, modelCells()));
    before = modelCells();
    clearScreen();
    expectCells(flush().cells, changedCells(before, modelCells()));
}

TEST_F(Painting, NothingChangedMeansNoPaintCall)
{
    putText("still");
    flush();
    auto calls = fakePainter.calls.size();
    pauseMs(0);
    EXPECT_EQ(fakePainter.calls.size(), calls);
}

TEST_F(Painting, AStepOfPlayPaintsExactlyTheCellsTheStepChanged)
{
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    expectCells(flush().cells, modelCells());
    for (char direction : {RIGHT, UP, LEFT}) {
        std::vector<PaintedCell> before = modelCells();
        gameState.players[0].direction = direction;
        ASSERT_TRUE(stepPlayer(0));
        PaintCall call = flush();
        std::vector<PaintedCell> changed = changedCells(before, modelCells());
        EXPECT_EQ(changed.size(), 2U); // the old head becomes trail, the new head appears
        expectCells(call.cells, changed);
    }
}

TEST_F(Painting, StoppingPaintsWhatIsLeftThenClosesTheDevice)
{
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    pauseMs(0);
    std::vector<PaintedCell> before = modelCells();
    moveCursor(1, 1);
    putText("x");
    const auto calls = fakePainter.calls.size();
    stopConsole();
    ASSERT_EQ(fakePainter.calls.size(), calls + 1);
    expectCells(fakePainter.calls.back().cells, changedCells(before, modelCells()));
    EXPECT_TRUE(fakePainter.closed);
}

} // namespace
