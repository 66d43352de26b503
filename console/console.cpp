// The console's core: the model of the screen (every cell's glyph and colours, the cursor),
// the encoder that keeps a terminal in step with that model through one output buffer, and
// the key reader that turns buffered input bytes into PC keys.
//
// [SECTION] Console record
// [SECTION] Encoding: colours and cursor motion
// [SECTION] Model: cells, cursor, scrolling
// [SECTION] Drawing operations
// [SECTION] Waiting, repainting and flushing
// [SECTION] Keys
// [SECTION] Reading the model
#include "console/console.h"

#include "console/console_device.h"
#include "console/console_model.h"
#include "console/cp437.h"
#include "console/keys.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Console record
//-----------------------------------------------------------------------------

namespace
{

constexpr int INPUT_CAPACITY = 256;
constexpr int NO_SECOND_HALF = -1;
constexpr int NO_PARTIAL = -1;
constexpr int TAB_WIDTH = 8;
constexpr int TOO_SMALL_POLL_MS = 100;

struct Cell {
    unsigned char glyph;
    signed char foreground; // palette index or COLOR_DEFAULT
    signed char background;
};

constexpr Cell BLANK_CELL = {' ', COLOR_DEFAULT, COLOR_DEFAULT};
// Stands for a cell whose look on the device is not known, so that it differs from every cell
// of the model and is painted at the next flush.
constexpr signed char UNKNOWN_COLOR = -2;
constexpr Cell UNKNOWN_CELL = {' ', UNKNOWN_COLOR, UNKNOWN_COLOR};

bool operator==(const Cell& left, const Cell& right)
{
    return left.glyph == right.glyph && left.foreground == right.foreground &&
           left.background == right.background;
}

struct ConsoleRecord {
    ConsoleDevice device; // set by openConsole
    bool open;            // between openConsole and stopConsole
    int columns;          // the terminal's size; at least 80x25 while drawing
    int rows;
    std::vector<Cell> cells; // row by row
    int column;              // model cursor, 1-based
    int row;
    int foreground; // attribute set by setColor
    int background;

    bool terminalCursorKnown; // false after a write in the last column (deferred wrap) or a stop
    bool terminalWrapPending; // the terminal waits on the last column of terminalRow to wrap
    int terminalColumn;
    int terminalRow;
    bool terminalColorKnown;
    int terminalForeground;
    int terminalBackground;
    std::string output; // bytes not yet written
    long writeCount;    // write calls made on the device (or paint calls)

    std::vector<Cell> painted; // what a painting device shows, row by row
    int paintedColumn;         // the cursor's place it was last given
    int paintedRow;

    unsigned char input[INPUT_CAPACITY]; // bytes read but not yet decoded
    int inputLength;
    std::int64_t partialSinceMs; // when an unfinished sequence started waiting, or NO_PARTIAL
    int secondHalf;              // an extended key's code still to return, or NO_SECOND_HALF
    bool lost;                   // the keyboard can no longer be read
};

ConsoleRecord console;

} // namespace

void openConsole(const ConsoleDevice& device, int columns, int rows)
{
    console = ConsoleRecord{};
    console.device = device;
    console.open = true;
    console.columns = columns;
    console.rows = rows;
    console.cells.assign(static_cast<std::size_t>(columns * rows), BLANK_CELL);
    console.column = 1;
    console.row = 1;
    console.foreground = COLOR_DEFAULT;
    console.background = COLOR_DEFAULT;
    console.partialSinceMs = NO_PARTIAL;
    console.secondHalf = NO_SECOND_HALF;
    // Whatever a painting device showed before the game is not the model's.
    console.painted.assign(console.cells.size(), UNKNOWN_CELL);
}

namespace
{

// A device that paints cells itself takes no bytes: nothing is encoded for it.
bool painting()
{
    return console.device.paint != nullptr;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Encoding: colours and cursor motion
//-----------------------------------------------------------------------------

namespace
{

// PC colour bits are blue, green, red; ANSI's are red, green, blue: swap bits 0 and 2.
int ansiColor(int pc)
{
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

constexpr int PC_BRIGHT = 8;

int foregroundSgr(int pc)
{
    if (pc == COLOR_DEFAULT) {
        return 39;
    }
    return ((pc & PC_BRIGHT) ? 90 : 30) + ansiColor(pc & 7);
}

int backgroundSgr(int pc)
{
    if (pc == COLOR_DEFAULT) {
        return 49;
    }
    return ((pc & PC_BRIGHT) ? 100 : 40) + ansiColor(pc & 7);
}

// Sends only the half of the attribute that changed.
void syncColor(int foreground, int background)
{
    if (painting()) {
        return;
    }
    bool foregroundChanges =
        !console.terminalColorKnown || console.terminalForeground != foreground;
    bool backgroundChanges =
        !console.terminalColorKnown || console.terminalBackground != background;
    if (!foregroundChanges && !backgroundChanges) {
        return;
    }
    std::string& out = console.output;
    if (foreground == COLOR_DEFAULT && background == COLOR_DEFAULT) {
        out += "\x1b[m"; // back to the terminal's own colours
    } else if (foregroundChanges && backgroundChanges) {
        out += "\x1b[" + std::to_string(foregroundSgr(foreground)) + ";" +
               std::to_string(backgroundSgr(background)) + "m";
    } else if (foregroundChanges) {
        out += "\x1b[" + std::to_string(foregroundSgr(foreground)) + "m";
    } else {
        out += "\x1b[" + std::to_string(backgroundSgr(background)) + "m";
    }
    console.terminalColorKnown = true;
    console.terminalForeground = foreground;
    console.terminalBackground = background;
}

std::string csi(int count, char final)
{
    return "\x1b[" + (count == 1 ? std::string() : std::to_string(count)) + final;
}

std::string absoluteMove(int column, int row)
{
    if (column == 1 && row == 1) {
        return "\x1b[H";
    }
    if (column == 1) {
        return "\x1b[" + std::to_string(row) + "H";
    }
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The horizontal part of a relative move along one row.
std::string horizontalMove(int from, int to)
{
    if (to == from) {
        return "";
    }
    if (to > from) {
        return csi(to - from, 'C');
    }
    constexpr int BACKSPACES_CHEAPER_THAN_CSI = 3;
    if (from - to <= BACKSPACES_CHEAPER_THAN_CSI) {
        return std::string(static_cast<std::size_t>(from - to), '\b');
    }
    return csi(from - to, 'D');
}

// The vertical part: line feeds only move down here, since output processing is off, and
// they never reach past the bottom row so they never scroll.
std::string verticalMove(int from, int to)
{
    if (to == from) {
        return "";
    }
    if (to < from) {
        return csi(from - to, 'A');
    }
    constexpr int LINE_FEEDS_CHEAPER_THAN_CSI = 3;
    if (to - from <= LINE_FEEDS_CHEAPER_THAN_CSI) {
        return std::string(static_cast<std::size_t>(to - from), '\n');
    }
    return csi(to - from, 'B');
}

// The fewest bytes that take the terminal's cursor from where it is to the target.
std::string cheapestMove(int column, int row)
{
    std::string best = absoluteMove(column, row);
    if (!console.terminalCursorKnown) {
        return best;
    }
    std::string vertical = verticalMove(console.terminalRow, row);
    std::string relative = vertical + horizontalMove(console.terminalColumn, column);
    std::string fromLineStart = vertical + "\r" + horizontalMove(1, column);
    if (relative.size() < best.size()) {
        best = relative;
    }
    if (fromLineStart.size() < best.size()) {
        best = fromLineStart;
    }
    return best;
}

void syncCursor()
{
    if (painting()) {
        return;
    }
    if (console.terminalCursorKnown && console.terminalColumn == console.column &&
        console.terminalRow == console.row) {
        return;
    }
    console.output += cheapestMove(console.column, console.row);
    console.terminalCursorKnown = true;
    console.terminalWrapPending = false;
    console.terminalColumn = console.column;
    console.terminalRow = console.row;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Model: cells, cursor, scrolling
//-----------------------------------------------------------------------------

namespace
{

bool onScreen(int column, int row)
{
    return column >= 1 && column <= console.columns && row >= 1 && row <= console.rows;
}

Cell& cellAt(int column, int row)
{
    assert(onScreen(column, row));
    return console.cells[static_cast<std::size_t>((row - 1) * console.columns + column - 1)];
}

void scrollModel()
{
    auto width = static_cast<std::ptrdiff_t>(console.columns);
    std::copy(console.cells.begin() + width, console.cells.end(), console.cells.begin());
    std::fill(console.cells.end() - width, console.cells.end(), BLANK_CELL);
}

// Down one row, scrolling at the bottom. The terminal must scroll at the same moment, so on
// the bottom row a real line feed goes out, in the start-up colours the new row is blank in.
void lineFeed()
{
    if (console.row < console.rows) {
        ++console.row;
        return;
    }
    if (painting()) {
        scrollModel();
        return;
    }
    bool terminalOnBottomRow = (console.terminalCursorKnown || console.terminalWrapPending) &&
                               console.terminalRow == console.rows;
    if (!terminalOnBottomRow) {
        syncCursor(); // moves the model has not sent yet must land before the scroll
    }
    syncColor(COLOR_DEFAULT, COLOR_DEFAULT);
    console.output += "\r\n"; // CR also ends a deferred wrap; LF on the bottom row scrolls
    console.terminalCursorKnown = true;
    console.terminalWrapPending = false;
    console.terminalColumn = 1;
    console.terminalRow = console.rows;
    scrollModel();
}

void writeGlyph(unsigned char glyph, int foreground, int background)
{
    cellAt(console.column, console.row) =
        Cell{glyph, static_cast<signed char>(foreground), static_cast<signed char>(background)};
    if (!painting()) {
        syncCursor();
        syncColor(foreground, background);
        console.output += cp437Utf8(glyph);
    }
    if (console.column < console.columns) {
        ++console.column;
        ++console.terminalColumn;
        return;
    }
    // The terminal now waits on the last column to wrap; terminals disagree about motion
    // from there, so forget where it is and let the next move be absolute.
    console.terminalCursorKnown = false;
    console.terminalWrapPending = true;
    console.column = 1;
    lineFeed();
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

//-----------------------------------------------------------------------------
// [SECTION] Drawing operations
//-----------------------------------------------------------------------------

void clearScreen()
{
    std::fill(console.cells.begin(), console.cells.end(), BLANK_CELL);
    console.column = 1;
    console.row = 1;
    if (painting()) {
        return; // the cells that were not blank go out at the next flush
    }
    syncColor(COLOR_DEFAULT, COLOR_DEFAULT); // erasing paints with the current background
    console.output += "\x1b[H\x1b[2J";
    console.terminalCursorKnown = true;
    console.terminalWrapPending = false;
    console.terminalColumn = 1;
    console.terminalRow = 1;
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
    putText(std::to_string(value).c_str());
}

// The line break alone; the text reaches the terminal at the next wait, which comes before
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
// [SECTION] Waiting, repainting and flushing
//-----------------------------------------------------------------------------

namespace
{

// Hands a painting device every cell that differs from what it shows, with the cursor.
void paintChanges()
{
    std::vector<PaintedCell> changed;
    for (int row = 1; row <= console.rows; ++row) {
        for (int column = 1; column <= console.columns; ++column) {
            auto index = static_cast<std::size_t>((row - 1) * console.columns + column - 1);
            Cell cell = console.cells[index];
            if (cell == console.painted[index]) {
                continue;
            }
            changed.push_back(
                PaintedCell{column, row, cell.glyph, cell.foreground, cell.background});
            console.painted[index] = cell;
        }
    }
    bool cursorMoved = console.paintedColumn != console.column || console.paintedRow != console.row;
    if (changed.empty() && !cursorMoved) {
        return;
    }
    console.device.paint(changed.data(), static_cast<int>(changed.size()), console.column,
                         console.row);
    ++console.writeCount;
    console.paintedColumn = console.column;
    console.paintedRow = console.row;
}

void flushOutput()
{
    if (painting()) {
        paintChanges();
        return;
    }
    if (console.output.empty()) {
        return;
    }
    console.device.write(console.output.data(), console.output.size());
    ++console.writeCount;
    console.output.clear();
}

void resizeModel(int columns, int rows)
{
    std::vector<Cell> cells(static_cast<std::size_t>(columns * rows), BLANK_CELL);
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

// Paints every cell from the model, for a terminal whose contents are lost or stale.
void repaintAll()
{
    if (painting()) {
        console.painted.assign(console.cells.size(), UNKNOWN_CELL);
        return;
    }
    console.terminalColorKnown = false;
    console.terminalCursorKnown = false;
    console.terminalWrapPending = false;
    int column = console.column;
    int row = console.row;
    console.output += "\x1b[?25l"; // hide the cursor again: a stop may have shown it
    syncColor(COLOR_DEFAULT, COLOR_DEFAULT);
    console.output += "\x1b[H\x1b[2J";
    console.terminalCursorKnown = true;
    console.terminalColumn = 1;
    console.terminalRow = 1;
    for (int y = 1; y <= console.rows; ++y) {
        for (int x = 1; x <= console.columns; ++x) {
            Cell cell = cellAt(x, y);
            if (cell.glyph == ' ' && cell.background == COLOR_DEFAULT) {
                continue; // the clear already left it so
            }
            console.column = x;
            console.row = y;
            syncCursor();
            syncColor(cell.foreground, cell.background);
            console.output += cp437Utf8(cell.glyph);
            console.terminalCursorKnown = x < console.columns;
            console.terminalWrapPending = x == console.columns;
            ++console.terminalColumn;
        }
    }
    console.column = column;
    console.row = row;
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
        "Crawlix needs at least 80x25; this terminal is " + std::to_string(columns) + "x" +
            std::to_string(rows) + ". Enlarge it to go on.",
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

// The notice on a painting device: the whole window, blank where the notice has no text.
void paintTooSmallNotice(const std::vector<std::string>& lines, int columns, int rows)
{
    std::vector<PaintedCell> cells;
    for (int row = 1; row <= rows; ++row) {
        const std::string line =
            row <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row - 1)] : "";
        for (int column = 1; column <= columns; ++column) {
            char glyph = column <= static_cast<int>(line.size())
                             ? line[static_cast<std::size_t>(column - 1)]
                             : ' ';
            cells.push_back(PaintedCell{column, row, static_cast<unsigned char>(glyph),
                                        COLOR_DEFAULT, COLOR_DEFAULT});
        }
    }
    console.device.paint(cells.data(), static_cast<int>(cells.size()), 1, 1);
    ++console.writeCount;
    console.painted.assign(console.cells.size(), UNKNOWN_CELL);
}

void showTooSmallNotice(int columns, int rows)
{
    std::vector<std::string> lines = tooSmallNoticeLines(columns, rows);
    if (painting()) {
        paintTooSmallNotice(lines, columns, rows);
        return;
    }
    std::string notice = "\x1b[m\x1b[H\x1b[2J"; // a blank window in the terminal's own colours
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // Every line after the first placed at its row's start: a line as wide as the window
        // leaves the terminal waiting to wrap, and terminals disagree about what follows.
        notice += (index == 0 ? "" : "\x1b[" + std::to_string(index + 1) + "H") + lines[index];
    }
    console.device.write(notice.data(), notice.size());
    ++console.writeCount;
    console.terminalColorKnown = false;
    console.terminalCursorKnown = false;
    console.terminalWrapPending = false;
}

// While the game is held, keys typed are thrown away (a player busy with the window should
// not steer), but the keyboard is still read so that losing it ends the wait.
void holdWhileTooSmall(int* columns, int* rows)
{
    showTooSmallNotice(*columns, *rows);
    while (tooSmall(*columns, *rows) && !console.lost) {
        unsigned char discarded[INPUT_CAPACITY];
        if (console.device.read(discarded, INPUT_CAPACITY, TOO_SMALL_POLL_MS) == READ_CLOSED) {
            console.lost = true;
        }
        if (console.device.takeRepaint(columns, rows) && tooSmall(*columns, *rows)) {
            showTooSmallNotice(*columns, *rows);
        }
    }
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
    if (tooSmall(columns, rows)) {
        console.output.clear(); // drawn from the model anyway once the size is back
        holdWhileTooSmall(&columns, &rows);
        if (console.lost) {
            return;
        }
    }
    resizeModel(columns, rows);
    console.output.clear();
    repaintAll();
}

void prepareToWait()
{
    serviceTerminal();
    syncCursor();
    flushOutput();
}

} // namespace

void pauseMs(int milliseconds)
{
    prepareToWait();
    if (console.lost) {
        return; // nobody is left to wait for
    }
    console.device.sleep(milliseconds);
}

bool keyboardLost()
{
    return console.lost;
}

//-----------------------------------------------------------------------------
// [SECTION] Keys
//-----------------------------------------------------------------------------

namespace
{

// What a device that reads PC keys hands over before an extended key's code.
constexpr unsigned char PC_EXTENDED_PREFIX = 0;

// A device that reads PC keys has done the decoding: a character byte is the key, and 0 is
// always followed by the code, so a lone 0 only means the code has not been read yet.
DecodedKey decodePcKey(const unsigned char* bytes, int length)
{
    if (bytes[0] != PC_EXTENDED_PREFIX) {
        return DecodedKey{1, true, false, static_cast<signed char>(bytes[0])};
    }
    if (length < 2) {
        return DecodedKey{0, false, false, 0};
    }
    return DecodedKey{2, true, true, bytes[1]};
}

bool escapeTimedOut()
{
    return console.partialSinceMs != NO_PARTIAL &&
           console.device.nowMs() - console.partialSinceMs >= ESCAPE_TIMEOUT_MS;
}

void dropInput(int count)
{
    std::memmove(console.input, console.input + count,
                 static_cast<std::size_t>(console.inputLength - count));
    console.inputLength -= count;
}

// Decodes the front of the buffer, discarding what is swallowed. Returns a key, or one with
// consumed 0 when the buffer is empty or holds only the start of a sequence.
DecodedKey takeBufferedKey(bool consume)
{
    while (console.inputLength > 0) {
        DecodedKey key = console.device.readsPcKeys
                             ? decodePcKey(console.input, console.inputLength)
                             : decodeKey(console.input, console.inputLength, escapeTimedOut());
        if (key.consumed == 0) {
            if (console.partialSinceMs == NO_PARTIAL) {
                console.partialSinceMs = console.device.nowMs();
            }
            return key;
        }
        console.partialSinceMs = NO_PARTIAL;
        if (key.isKey) {
            if (consume) {
                dropInput(key.consumed);
            }
            return key;
        }
        dropInput(key.consumed);
    }
    return DecodedKey{0, false, false, 0};
}

// Reads more input, waiting at most timeoutMs. False when nothing came.
bool fillInput(int timeoutMs)
{
    int room = INPUT_CAPACITY - console.inputLength;
    if (room == 0) {
        return false; // cannot happen: only an unfinished sequence waits, and those are short
    }
    int got = console.device.read(console.input + console.inputLength, room, timeoutMs);
    if (got == READ_CLOSED) {
        console.lost = true;
        return false;
    }
    console.inputLength += got;
    return got > 0;
}

int remainingEscapeWait()
{
    auto waited = console.device.nowMs() - console.partialSinceMs;
    return static_cast<int>(std::max<std::int64_t>(0, ESCAPE_TIMEOUT_MS - waited));
}

int deliver(const DecodedKey& key)
{
    if (key.extended) {
        console.secondHalf = key.value;
        return 0;
    }
    return key.value;
}

} // namespace

bool keyWaiting()
{
    prepareToWait();
    if (console.secondHalf != NO_SECOND_HALF || console.lost) {
        return true; // a lost keyboard "has a key": readKey reports it at once
    }
    while (true) {
        if (takeBufferedKey(/*consume=*/false).consumed > 0) {
            return true;
        }
        if (!fillInput(0)) {
            return console.lost || takeBufferedKey(/*consume=*/false).consumed > 0;
        }
    }
}

int readKey()
{
    if (console.secondHalf != NO_SECOND_HALF) {
        int code = console.secondHalf;
        console.secondHalf = NO_SECOND_HALF;
        return code;
    }
    prepareToWait();
    while (!console.lost) {
        DecodedKey key = takeBufferedKey(/*consume=*/true);
        if (key.consumed > 0) {
            return deliver(key);
        }
        // The code after a PC key's 0 is on its way; only terminal sequences time out.
        int timeout = console.inputLength == 0 || console.device.readsPcKeys
                          ? READ_WAIT_FOREVER
                          : remainingEscapeWait();
        fillInput(timeout);
        serviceTerminal();
        flushOutput();
    }
    return KEY_LOST;
}

int readKeyEcho()
{
    int key = readKey();
    if (console.lost) {
        return key;
    }
    auto echoed = static_cast<unsigned char>(key);
    switch (echoed) {
    case '\a':
        if (!painting()) {
            console.output += "\a";
        }
        break;
    case '\b':
        console.column = std::max(1, console.column - 1);
        break;
    case '\n':
        lineFeed();
        break;
    case '\r':
        console.column = 1;
        break;
    default:
        writeGlyph(echoed == 0 ? ' ' : echoed, COLOR_DEFAULT, COLOR_DEFAULT);
        break;
    }
    return key;
}

//-----------------------------------------------------------------------------
// [SECTION] Stopping and reading the model
//-----------------------------------------------------------------------------

void stopConsole()
{
    if (!console.open) {
        return;
    }
    console.open = false;
    if (!painting()) {
        syncCursor();
        syncColor(COLOR_DEFAULT, COLOR_DEFAULT);
        console.output += "\x1b[?25h"; // show the cursor
        if (console.column != 1) {
            console.output += "\r\n"; // the shell's prompt starts on a line of its own
        }
    }
    flushOutput();
    console.device.close();
}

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
    return cellAt(column, row).glyph;
}

int cellForeground(int column, int row)
{
    return cellAt(column, row).foreground;
}

int cellBackground(int column, int row)
{
    return cellAt(column, row).background;
}

std::string rowText(int row)
{
    std::string text;
    for (int column = 1; column <= console.columns; ++column) {
        text += static_cast<char>(cellAt(column, row).glyph);
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string screenText()
{
    std::string text;
    for (int row = 1; row <= console.rows; ++row) {
        text += rowText(row);
        text += row < console.rows ? "\n" : "";
    }
    return text;
}

long consoleWriteCount()
{
    return console.writeCount;
}
