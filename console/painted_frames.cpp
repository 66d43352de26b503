// Frames for a device that paints cells: at each flush, every cell that differs from what the
// device was last given, and the cursor when it moved. Scrolls and clears need nothing of
// their own here; the cells they change are simply painted.
#include "console/console.h"
#include "console/painting_device.h"

#include <vector>

namespace
{

// Differs from every cell of the model, so that a cell whose look is not known is painted.
constexpr signed char UNKNOWN_COLOR = -2;
constexpr Cell UNKNOWN_CELL = {' ', UNKNOWN_COLOR, UNKNOWN_COLOR};

struct PaintedRecord {
    PaintingDevice device;
    std::vector<Cell> shown; // what the device was given, row by row
    std::vector<PaintedCell> changed;
    int cursorColumn; // where the device was last told the cursor is; 0 before that
    int cursorRow;
};

PaintedRecord painted;

bool sameCell(const Cell& left, const Cell& right)
{
    return left.glyph == right.glyph && left.foreground == right.foreground &&
           left.background == right.background;
}

void paintedForget(const Screen& screen)
{
    painted.shown.assign(static_cast<std::size_t>(screen.columns) *
                             static_cast<std::size_t>(screen.rows),
                         UNKNOWN_CELL);
}

void paintedPresent(const Screen& screen)
{
    if (painted.shown.size() !=
        static_cast<std::size_t>(screen.columns) * static_cast<std::size_t>(screen.rows)) {
        paintedForget(screen);
    }
    painted.changed.clear();
    for (int row = 1; row <= screen.rows; ++row) {
        for (int column = 1; column <= screen.columns; ++column) {
            const auto index = static_cast<std::size_t>((row - 1) * screen.columns + column - 1);
            const Cell& cell = screen.cells[index];
            if (sameCell(cell, painted.shown[index])) {
                continue;
            }
            painted.changed.push_back(
                PaintedCell{column, row, cell.glyph, cell.foreground, cell.background});
            painted.shown[index] = cell;
        }
    }
    const bool cursorMoved =
        painted.cursorColumn != screen.cursorColumn || painted.cursorRow != screen.cursorRow;
    if (painted.changed.empty() && !cursorMoved) {
        return;
    }
    painted.device.paint(painted.changed.data(), static_cast<int>(painted.changed.size()),
                         screen.cursorColumn, screen.cursorRow);
    painted.cursorColumn = screen.cursorColumn;
    painted.cursorRow = screen.cursorRow;
}

void paintedCleared() {}

void paintedScrolling(const Screen&) {}

void paintedBell() {} // a painted console has no bell of its own to ring

void paintedClose(const Screen& screen, bool sendModel)
{
    if (sendModel) {
        paintedPresent(screen);
    }
    painted.device.close();
}

int paintedReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    return painted.device.readKeys(keys, capacity, timeoutMs);
}

void paintedSleep(int milliseconds)
{
    painted.device.sleep(milliseconds);
}

std::int64_t paintedNow()
{
    return painted.device.nowMs();
}

bool paintedTakeRepaint(int* columns, int* rows)
{
    return painted.device.takeRepaint(columns, rows);
}

constexpr ConsoleDevice PAINTED_DEVICE = {
    paintedPresent, paintedCleared,  paintedScrolling, paintedBell, paintedForget,
    paintedClose,   paintedReadKeys, paintedSleep,     paintedNow,  paintedTakeRepaint};

} // namespace

void openPaintingConsole(const PaintingDevice& device, int columns, int rows)
{
    painted = PaintedRecord{};
    painted.device = device;
    openConsole(PAINTED_DEVICE, columns, rows);
}
