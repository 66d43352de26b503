// Readers of the console's model for tests and tools: the cells as the game drew them.
#include "devices/headless/console_model.h"

#include "console/console_internal.h"

#include <cassert>

namespace
{

// Reads the shared console record directly, with every cell lookup going through modelCell.
// Columns and rows count from 1 and cells lie row by row: with 80 columns, column 3 of row 2 is
// index 80 + 3 - 1 = 82.
const Cell& modelCell(int column, int row)
{
    assert(column >= 1 && column <= console.columns && row >= 1 && row <= console.rows);
    return console.cells[static_cast<std::size_t>((row - 1) * console.columns + column - 1)];
}

} // namespace

int screenColumns()
{
    return console.columns;
}

int screenRows()
{
    return console.rows;
}

unsigned char cellGlyph(int column, int row)
{
    return modelCell(column, row).glyph;
}

int cellForeground(int column, int row)
{
    return modelCell(column, row).foreground;
}

int cellBackground(int column, int row)
{
    return modelCell(column, row).background;
}

std::string rowText(int row)
{
    std::string text;
    for (int column = 1; column <= console.columns; ++column) {
        text += static_cast<char>(modelCell(column, row).glyph);
    }
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string screenText()
{
    std::string text;
    for (int row = 1; row <= console.rows; ++row) {
        text += rowText(row);
        // The last row gets no newline.
        text += row < console.rows ? "\n" : "";
    }
    return text;
}
