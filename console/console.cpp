// The console's core: the model of the screen (every cell's glyph and colours, the cursor),
// the drawing operations the game calls, and keeping the device in step with the model: a
// flush before every wait, a repaint after a resize or a stop, and a hold while the window is
// too small. Keys and the waits themselves are in input.cpp.
//
// Drawing changes only the model. The device is shown the model at each flush and sends or
// paints the difference its own way, so nobody ever sees the middle of a frame.
//
// [SECTION] Console record
// [SECTION] Model: cells, cursor, scrolling
// [SECTION] Drawing operations
// [SECTION] Flushing, repainting and the too-small hold
// [SECTION] Stopping
#include "console/console_internal.h"
#include "console/decimal.h"

#include <algorithm>
#include <cassert>
#include <ctime>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Console record
//-----------------------------------------------------------------------------

ConsoleRecord console;

namespace
{

// A terminal far larger than the game is no reason to hold gigabytes: the game draws in the
// top-left 80x25, so the model covers no more than this of any window. Cells beyond it are
// never written, and the device clears them with the rest when it forgets what it shows.
constexpr int MODEL_MAX_COLUMNS = 512;
constexpr int MODEL_MAX_ROWS = 256;

int modelColumns(int columns)
{
    return std::clamp(columns, 1, MODEL_MAX_COLUMNS);
}

int modelRows(int rows)
{
    return std::clamp(rows, 1, MODEL_MAX_ROWS);
}

std::size_t cellCount(int columns, int rows)
{
    return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
}

void markDirty(int index)
{
    console.dirtyFirst = std::min(console.dirtyFirst, index);
    console.dirtyLast = std::max(console.dirtyLast, index);
}

void markAllDirty()
{
    console.dirtyFirst = 0;
    console.dirtyLast = static_cast<int>(console.cells.size()) - 1;
}

void markClean()
{
    console.dirtyFirst = static_cast<int>(console.cells.size());
    console.dirtyLast = -1;
}

} // namespace

void openConsole(const ConsoleDevice& device, int columns, int rows)
{
    console = ConsoleRecord{};
    console.device = device;
    console.open = true;
    console.columns = modelColumns(columns);
    console.rows = modelRows(rows);
    console.cells.assign(cellCount(console.columns, console.rows), BLANK_CELL);
    console.column = 1;
    console.row = 1;
    console.foreground = COLOR_DEFAULT;
    console.background = COLOR_DEFAULT;
    console.heldNoticeRows = NOT_HELD;
    console.secondHalf = NO_SECOND_HALF;
    console.keyboard = KEYBOARD_OPEN;
    markAllDirty(); // whatever the device showed before the game is not the model's
}

ConsoleDevice consoleDevice()
{
    return console.device;
}

void replaceConsoleDevice(const ConsoleDevice& device)
{
    console.device = device;
    console.keyCount = 0;
    console.secondHalf = NO_SECOND_HALF;
    console.keyboard = KEYBOARD_OPEN;
}

void saveConsole(ConsoleRecord& save)
{
    save = console;
}

void restoreConsole(const ConsoleRecord& save)
{
    const ConsoleDevice device = console.device;
    console = save;
    console.device = device;
}

Screen modelScreen()
{
    return Screen{console.cells.data(), console.columns,    console.rows,     console.column,
                  console.row,          console.dirtyFirst, console.dirtyLast};
}

//-----------------------------------------------------------------------------
// [SECTION] Model: cells, cursor, scrolling
//-----------------------------------------------------------------------------

namespace
{

int cellIndex(int column, int row)
{
    return (row - 1) * console.columns + column - 1;
}

bool onScreen(int column, int row)
{
    return column >= 1 && column <= console.columns && row >= 1 && row <= console.rows;
}

Cell& cellAt(int column, int row)
{
    assert(onScreen(column, row));
    return console.cells[static_cast<std::size_t>(cellIndex(column, row))];
}

void scrollUp()
{
    auto width = static_cast<std::ptrdiff_t>(console.columns);
    std::copy(console.cells.begin() + width, console.cells.end(), console.cells.begin());
    std::fill(console.cells.end() - width, console.cells.end(), BLANK_CELL);
}

void tabForward()
{
    int stop = ((console.column - 1) / TAB_WIDTH + 1) * TAB_WIDTH + 1;
    if (stop <= console.columns) {
        console.column = stop;
        return;
    }
    console.column = 1;
    lineFeed();
}

void putByte(unsigned char byte)
{
    switch (byte) {
    case '\n':
        console.column = 1;
        lineFeed();
        break;
    case '\t':
        tabForward();
        break;
    default:
        writeGlyph(byte, console.foreground, console.background);
        break;
    }
}

} // namespace

// Down one row, scrolling at the bottom. The device hears of the scroll first, so that one
// which can scroll at the same moment (a terminal) sends what is drawn so far before it.
void lineFeed()
{
    if (console.row < console.rows) {
        ++console.row;
        return;
    }
    console.device.scrolling(modelScreen());
    scrollUp();
    markAllDirty();
}

void writeGlyph(unsigned char glyph, int foreground, int background)
{
    cellAt(console.column, console.row) =
        Cell{glyph, static_cast<signed char>(foreground), static_cast<signed char>(background)};
    markDirty(cellIndex(console.column, console.row));
    if (console.column < console.columns) {
        ++console.column;
        return;
    }
    console.column = 1;
    lineFeed();
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing operations
//-----------------------------------------------------------------------------

void clearScreen()
{
    std::fill(console.cells.begin(), console.cells.end(), BLANK_CELL);
    console.column = 1;
    console.row = 1;
    markAllDirty();
    console.device.cleared();
}

void moveCursor(int column, int row)
{
    if (!onScreen(column, row)) {
        return;
    }
    console.column = column;
    console.row = row;
}

int cursorColumn()
{
    return console.column;
}

int cursorRow()
{
    return console.row;
}

void setColor(int foreground, int background)
{
    console.foreground = foreground;
    console.background = background;
}

void putText(const char* text)
{
    for (; *text != '\0'; ++text) {
        putByte(static_cast<unsigned char>(*text));
    }
}

void putChar(unsigned char glyph)
{
    putByte(glyph);
}

void putNumber(int value)
{
    putText(decimalText(value).c_str());
}

// The line break alone; the text reaches the device at the next wait, which comes before
// anyone could see the difference, and keeps a screen to one write.
void newLine()
{
    putByte('\n');
}

std::uint32_t calendarSeconds()
{
    return static_cast<std::uint32_t>(std::time(nullptr));
}

//-----------------------------------------------------------------------------
// [SECTION] Flushing, repainting and the too-small hold
//-----------------------------------------------------------------------------

namespace
{

constexpr int TOO_SMALL_POLL_MS = 100;
constexpr int DISCARDED_KEYS = 16;

bool held()
{
    return console.heldNoticeRows != NOT_HELD;
}

void resizeModel(int columns, int rows)
{
    columns = modelColumns(columns);
    rows = modelRows(rows);
    std::vector<Cell> cells(cellCount(columns, rows), BLANK_CELL);
    for (int row = 1; row <= std::min(rows, console.rows); ++row) {
        for (int column = 1; column <= std::min(columns, console.columns); ++column) {
            cells[static_cast<std::size_t>((row - 1) * columns + column - 1)] = cellAt(column, row);
        }
    }
    console.cells = std::move(cells);
    console.columns = columns;
    console.rows = rows;
    console.column = std::min(console.column, columns);
    console.row = std::min(console.row, rows);
}

bool tooSmall(int columns, int rows)
{
    return columns < MIN_COLUMNS || rows < MIN_ROWS;
}

// Breaks text between words into lines of at most `width` columns. Empty when a word is wider
// than that or the lines would need more than `height` rows.
std::vector<std::string> wrapWords(const std::string& text, int width, int height)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.find(' ', start), text.size());
        std::string word = text.substr(start, end - start);
        start = end + 1;
        if (static_cast<int>(word.size()) > width) {
            return {};
        }
        if (!lines.empty() && static_cast<int>(lines.back().size() + 1 + word.size()) <= width) {
            lines.back() += " " + word;
        } else {
            lines.push_back(word);
        }
    }
    if (static_cast<int>(lines.size()) > height) {
        return {};
    }
    return lines;
}

// The notice's lines for a window of this size: the first text, longest first, that fits it
// broken between words. A window too small even for the last shows nothing.
std::vector<std::string> tooSmallNoticeLines(int columns, int rows)
{
    const std::string texts[] = {
        "Crawlix needs at least 80x25; this terminal is " + decimalText(columns) + "x" +
            decimalText(rows) + ". Enlarge it to go on.",
        "Enlarge to 80x25.",
        "Need 80x25",
        "80x25",
    };
    for (const std::string& text : texts) {
        std::vector<std::string> lines = wrapWords(text, columns, rows);
        if (!lines.empty()) {
            return lines;
        }
    }
    return {};
}

// The notice is a screen of its own, the window's size, in the terminal's own colours: the
// device forgets what it showed and is shown the notice instead of the model.
void showTooSmallNotice(int columns, int rows)
{
    std::vector<std::string> lines = tooSmallNoticeLines(columns, rows);
    console.heldNoticeRows = static_cast<int>(lines.size());
    columns = modelColumns(columns);
    rows = modelRows(rows);
    std::vector<Cell> cells(cellCount(columns, rows), BLANK_CELL);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        for (std::size_t at = 0; at < lines[line].size(); ++at) {
            Cell& cell = cells[line * static_cast<std::size_t>(columns) + at];
            cell.glyph = static_cast<unsigned char>(lines[line][at]);
        }
    }
    const Screen notice = {
        cells.data(), columns, rows, 1, 1, 0, static_cast<int>(cells.size()) - 1};
    console.device.forget(notice);
    console.device.present(notice);
}

// While the game is held, keys typed are thrown away (a player busy with the window should
// not steer), but the keyboard is still read so that losing it ends the wait.
void holdWhileTooSmall(int* columns, int* rows)
{
    showTooSmallNotice(*columns, *rows);
    while (tooSmall(*columns, *rows) && console.keyboard != KEYBOARD_ENDED) {
        PcKey discarded[DISCARDED_KEYS];
        if (console.device.readKeys(discarded, DISCARDED_KEYS, TOO_SMALL_POLL_MS) == READ_CLOSED) {
            console.keyboard = KEYBOARD_ENDED;
        }
        if (console.device.takeRepaint(columns, rows) && tooSmall(*columns, *rows)) {
            showTooSmallNotice(*columns, *rows);
        }
    }
}

} // namespace

void flushOutput()
{
    if (held()) {
        return;
    }
    console.device.present(modelScreen());
    markClean();
}

// Answers a resize or a return from a stop: the game never sees it, the screen is simply
// painted again from the model (and the game held while the window is too small).
void serviceTerminal()
{
    int columns = 0;
    int rows = 0;
    if (!console.device.takeRepaint(&columns, &rows)) {
        return;
    }
    if (console.keyboard == KEYBOARD_QUIET) {
        console.keyboard = KEYBOARD_OPEN; // keys may come while the screen is painted or held
    }
    if (tooSmall(columns, rows)) {
        holdWhileTooSmall(&columns, &rows);
        if (console.keyboard == KEYBOARD_ENDED) {
            return; // still held: the notice stays up until the program ends
        }
    }
    console.heldNoticeRows = NOT_HELD;
    resizeModel(columns, rows);
    markAllDirty();
    console.device.forget(modelScreen());
}

void prepareToWait()
{
    serviceTerminal();
    flushOutput();
}

int lastDrawnRow()
{
    if (held()) {
        return console.heldNoticeRows;
    }
    for (int row = console.rows; row >= 1; --row) {
        for (int column = 1; column <= console.columns; ++column) {
            const Cell& cell = cellAt(column, row);
            if (cell.glyph != ' ' || cell.background != COLOR_DEFAULT) {
                return row;
            }
        }
    }
    return 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Stopping
//-----------------------------------------------------------------------------

void stopConsole()
{
    if (!console.open) {
        return;
    }
    console.open = false;
    console.device.close(modelScreen(), /*sendModel=*/!held());
    markClean();
}
