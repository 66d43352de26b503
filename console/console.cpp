// The console's core: the model of the screen (every cell's glyph and colours, the cursor),
// the encoder that keeps a terminal in step with that model, and the key reader that turns
// buffered input bytes into PC keys.
//
// Drawing changes only the model. At each flush the encoder compares the model with what the
// terminal shows and sends the difference as one frame. Nobody sees the middle of a frame, so
// its cells go out in whatever order costs the fewest bytes: grouped by colour, with blank runs
// erased rather than spelled out where the terminal fills erased cells with the background.
//
// [SECTION] Console record
// [SECTION] Encoding: colours and cursor motion
// [SECTION] Encoding: frames
// [SECTION] Model: cells, cursor, scrolling
// [SECTION] Drawing operations
// [SECTION] Waiting, repainting and flushing
// [SECTION] Keys and the waits between them
// [SECTION] Reading the model
#include "console/console.h"

#include "console/console_device.h"
#include "devices/headless/console_model.h"
#include "console/cp437.h"
#include "console/keys.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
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
// Keys decoded but not yet read. Repeats collapse, so only different keys typed faster than
// the game reads them fill it; once full, the rest waits in the device until there is room.
constexpr int KEY_QUEUE_CAPACITY = 64;
constexpr int NO_SECOND_HALF = -1;
constexpr int NO_PARTIAL = -1;
constexpr int TAB_WIDTH = 8;
constexpr int TOO_SMALL_POLL_MS = 100;
constexpr int NOT_HELD = -1;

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

bool isBlank(const Cell& cell)
{
    return cell.glyph == ' ';
}

// What a player sees of a cell: a blank shows its background and nothing of its foreground.
bool sameLook(const Cell& left, const Cell& right)
{
    return left.glyph == right.glyph && left.background == right.background &&
           (isBlank(left) || left.foreground == right.foreground);
}

// Where the terminal's cursor stands and which colours it writes in, as far as the bytes
// sent so far tell.
struct TerminalState {
    bool cursorKnown; // false after a write in the last column (deferred wrap) or a stop
    bool wrapPending; // the terminal waits on the last column of `row` to wrap
    int column;
    int row;
    bool colorKnown;
    int foreground;
    int background;
};

// Cells painted the same way in a frame: erased in one background, or written in one pair of
// colours.
struct PaintGroup {
    bool erase;
    int foreground;
    int background;
    int cellCount;
};

// One erase, or one stretch of text, along one row.
struct PaintRun {
    int row;
    int first; // columns, 1-based
    int last;
    bool toLineEnd; // every cell after it may be erased too
};

// A cell the frame must paint.
struct ChangedCell {
    int index; // in the screen, row by row
    int column;
    int row;
    Cell paint;  // its glyph, and the colours it is painted in
    bool erased; // painted by an erase
    int group;
};

// The frame being encoded: what changed, and how each changed cell is to be painted.
struct FramePlan {
    std::vector<ChangedCell> changed; // cells whose look differs from what is shown, row by row
    std::vector<int> groupOf;         // for every cell of the screen: its group, or NO_GROUP
    std::vector<PaintGroup> groups;
    std::vector<int> byGroup;    // the changed cells again, group after group, row by row
    std::vector<int> groupStart; // where each group's cells begin in byGroup
    std::vector<int> rank;       // for every group: its place in the order being tried
    std::vector<PaintRun> runs;
};

// A key as readKey will hand it over: a character, or 0 and then `value` as the second half.
struct QueuedKey {
    bool extended;
    int value;
};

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

    std::vector<Cell> shown; // what the device shows, row by row, as far as the console knows
    TerminalState terminal;  // the terminal as the bytes sent so far leave it
    std::string output;      // bytes not yet written
    long writeCount;         // write calls made on the device (or paint calls)
    FramePlan frame;
    int dirtyFirst; // the cells written since the last frame lie between these, row by row
    int dirtyLast;
    bool held;         // the window is too small: the notice is up and the model waits unsent
    int paintedColumn; // the cursor's place a painting device was last given
    int paintedRow;

    unsigned char input[INPUT_CAPACITY]; // bytes read but not yet decoded: an unfinished sequence
    int inputLength;
    QueuedKey keys[KEY_QUEUE_CAPACITY]; // decoded keys not yet read, oldest first
    int keyCount;
    std::int64_t partialSinceMs; // when an unfinished sequence started waiting, or NO_PARTIAL
    int secondHalf;              // an extended key's code still to return, or NO_SECOND_HALF
    bool readUpToNow;            // a pause read the keyboard right up to its end just now
    bool inputEnded;             // the device reported the keyboard gone; keys queued still count
    bool lost;                   // readKey has reported KEY_LOST: nothing more will come

    int heldNoticeRows; // rows the small-window notice fills while the game holds, or NOT_HELD
};

ConsoleRecord console;

} // namespace

void openConsole(const ConsoleDevice& device, int columns, int rows)
{
    console = ConsoleRecord{};
    console.heldNoticeRows = NOT_HELD;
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
    // Whatever the device showed before the game is not the model's.
    console.shown.assign(console.cells.size(), UNKNOWN_CELL);
    console.dirtyFirst = 0;
    console.dirtyLast = static_cast<int>(console.cells.size()) - 1;
}

namespace
{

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
void syncColor(TerminalState& terminal, std::string& out, int foreground, int background)
{
    bool foregroundChanges = !terminal.colorKnown || terminal.foreground != foreground;
    bool backgroundChanges = !terminal.colorKnown || terminal.background != background;
    if (!foregroundChanges && !backgroundChanges) {
        return;
    }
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
    terminal.colorKnown = true;
    terminal.foreground = foreground;
    terminal.background = background;
}

// An erase shows only the background, so the foreground stays whatever is cheapest.
void syncBackground(TerminalState& terminal, std::string& out, int background)
{
    if (background == COLOR_DEFAULT || !terminal.colorKnown) {
        syncColor(terminal, out, COLOR_DEFAULT, background);
        return;
    }
    syncColor(terminal, out, terminal.foreground, background);
}

void syncColor(int foreground, int background)
{
    syncColor(console.terminal, console.output, foreground, background);
}

constexpr int DECIMAL_BASE = 10;

int decimalDigits(int value)
{
    int digits = 1;
    for (long long power = DECIMAL_BASE; value >= power; power *= DECIMAL_BASE) {
        ++digits;
    }
    return digits;
}

// ESC [ count final, the count left out when it is 1.
std::string csi(int count, char final)
{
    return "\x1b[" + (count == 1 ? std::string() : std::to_string(count)) + final;
}

int csiLength(int count)
{
    constexpr int ESCAPE_BRACKET_FINAL = 3;
    return ESCAPE_BRACKET_FINAL + (count == 1 ? 0 : decimalDigits(count));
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

int absoluteLength(int column, int row)
{
    constexpr int ESCAPE_BRACKET_H = 3;
    if (column == 1 && row == 1) {
        return ESCAPE_BRACKET_H;
    }
    if (column == 1) {
        return ESCAPE_BRACKET_H + decimalDigits(row);
    }
    return ESCAPE_BRACKET_H + decimalDigits(row) + 1 + decimalDigits(column);
}

constexpr int BACKSPACES_CHEAPER_THAN_CSI = 3;
constexpr int LINE_FEEDS_CHEAPER_THAN_CSI = 3;

// The horizontal part of a relative move along one row.
std::string horizontalMove(int from, int to)
{
    if (to == from) {
        return "";
    }
    if (to > from) {
        return csi(to - from, 'C');
    }
    if (from - to <= BACKSPACES_CHEAPER_THAN_CSI) {
        return std::string(static_cast<std::size_t>(from - to), '\b');
    }
    return csi(from - to, 'D');
}

int horizontalLength(int from, int to)
{
    if (to == from) {
        return 0;
    }
    if (to < from && from - to <= BACKSPACES_CHEAPER_THAN_CSI) {
        return from - to;
    }
    return csiLength(std::abs(to - from));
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
    if (to - from <= LINE_FEEDS_CHEAPER_THAN_CSI) {
        return std::string(static_cast<std::size_t>(to - from), '\n');
    }
    return csi(to - from, 'B');
}

int verticalLength(int from, int to)
{
    if (to == from) {
        return 0;
    }
    if (to > from && to - from <= LINE_FEEDS_CHEAPER_THAN_CSI) {
        return to - from;
    }
    return csiLength(std::abs(to - from));
}

enum MoveKind { MOVE_NONE, MOVE_ABSOLUTE, MOVE_RELATIVE, MOVE_FROM_LINE_START };

struct CursorMove {
    MoveKind kind;
    int length; // bytes
};

// The fewest bytes that take the terminal's cursor from where it is to the target.
CursorMove cheapestMove(const TerminalState& terminal, int column, int row)
{
    if (terminal.cursorKnown && terminal.column == column && terminal.row == row) {
        return CursorMove{MOVE_NONE, 0};
    }
    CursorMove best = {MOVE_ABSOLUTE, absoluteLength(column, row)};
    if (!terminal.cursorKnown) {
        return best;
    }
    int vertical = verticalLength(terminal.row, row);
    int relative = vertical + horizontalLength(terminal.column, column);
    int fromLineStart = vertical + 1 + horizontalLength(1, column);
    if (relative < best.length) {
        best = CursorMove{MOVE_RELATIVE, relative};
    }
    if (fromLineStart < best.length) {
        best = CursorMove{MOVE_FROM_LINE_START, fromLineStart};
    }
    return best;
}

void moveTo(TerminalState& terminal, std::string& out, int column, int row)
{
    CursorMove move = cheapestMove(terminal, column, row);
    switch (move.kind) {
    case MOVE_NONE:
        return;
    case MOVE_ABSOLUTE:
        out += absoluteMove(column, row);
        break;
    case MOVE_RELATIVE:
        out += verticalMove(terminal.row, row) + horizontalMove(terminal.column, column);
        break;
    case MOVE_FROM_LINE_START:
        out += verticalMove(terminal.row, row) + "\r" + horizontalMove(1, column);
        break;
    }
    terminal.cursorKnown = true;
    terminal.wrapPending = false;
    terminal.column = column;
    terminal.row = row;
}

void syncCursor()
{
    if (painting()) {
        return;
    }
    moveTo(console.terminal, console.output, console.column, console.row);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Encoding: frames
//-----------------------------------------------------------------------------

namespace
{

constexpr int NO_GROUP = -1;
// A run of blanks this short beside changed text in the same background is written with the
// text: spaces cost a byte each, an erase at least three and a cursor move besides.
constexpr int SHORT_BLANK_RUN = 2;
// Up to this many groups of a kind, every order of them is tried; beyond it, one likely order.
constexpr int GROUPS_ORDERED_EXHAUSTIVELY = 3;

int cellIndex(int column, int row)
{
    return (row - 1) * console.columns + column - 1;
}

// Blanks can go out as erases when the terminal erases in the background colour, and on any
// terminal when that colour is its own.
bool erasable(const Cell& cell)
{
    return isBlank(cell) &&
           (console.device.eraseFillsBackground || cell.background == COLOR_DEFAULT);
}

void findChangedCells()
{
    FramePlan& frame = console.frame;
    frame.changed.clear();
    for (int index = console.dirtyFirst; index <= console.dirtyLast; ++index) {
        const Cell& cell = console.cells[static_cast<std::size_t>(index)];
        if (!sameLook(cell, console.shown[static_cast<std::size_t>(index)])) {
            int column = index % console.columns + 1;
            int row = index / console.columns + 1;
            frame.changed.push_back(
                ChangedCell{index, column, row, cell, erasable(cell), NO_GROUP});
        }
    }
    console.dirtyFirst = static_cast<int>(console.cells.size());
    console.dirtyLast = -1;
}

// Neighbours in the list of changed cells that are neighbours on the screen too.
bool adjacent(const ChangedCell& first, const ChangedCell& second)
{
    return second.index == first.index + 1 && second.row == first.row;
}

// A short run of blanks beside changed text of the same background joins that text.
void joinShortBlankRuns()
{
    std::vector<ChangedCell>& changed = console.frame.changed;
    std::size_t count = changed.size();
    auto joinsText = [&](std::size_t blank, std::size_t neighbour) {
        return !changed[neighbour].erased &&
               changed[neighbour].paint.background == changed[blank].paint.background;
    };
    for (std::size_t start = 0; start < count;) {
        if (!changed[start].erased) {
            ++start;
            continue;
        }
        std::size_t end = start + 1;
        while (end < count && changed[end].erased && adjacent(changed[end - 1], changed[end]) &&
               changed[end].paint.background == changed[start].paint.background) {
            ++end;
        }
        std::size_t text = count;
        if (start > 0 && adjacent(changed[start - 1], changed[start]) &&
            joinsText(start, start - 1)) {
            text = start - 1;
        } else if (end < count && adjacent(changed[end - 1], changed[end]) &&
                   joinsText(start, end)) {
            text = end;
        }
        if (end - start <= SHORT_BLANK_RUN && text != count) {
            for (std::size_t blank = start; blank < end; ++blank) {
                changed[blank].erased = false;
                changed[blank].paint.foreground = changed[text].paint.foreground;
            }
        }
        start = end;
    }
}

int groupFor(bool erase, const Cell& paint)
{
    FramePlan& frame = console.frame;
    for (int group = 0; group < static_cast<int>(frame.groups.size()); ++group) {
        const PaintGroup& candidate = frame.groups[static_cast<std::size_t>(group)];
        if (candidate.erase == erase && candidate.background == paint.background &&
            (erase || candidate.foreground == paint.foreground)) {
            return group;
        }
    }
    frame.groups.push_back(PaintGroup{erase, paint.foreground, paint.background, 0});
    return static_cast<int>(frame.groups.size()) - 1;
}

void groupChangedCells()
{
    FramePlan& frame = console.frame;
    frame.groups.clear();
    if (frame.groupOf.size() != console.cells.size()) {
        frame.groupOf.assign(console.cells.size(), NO_GROUP);
    }
    for (ChangedCell& cell : frame.changed) {
        cell.group = groupFor(cell.erased, cell.paint);
        ++frame.groups[static_cast<std::size_t>(cell.group)].cellCount;
        frame.groupOf[static_cast<std::size_t>(cell.index)] = cell.group;
    }
    frame.groupStart.assign(frame.groups.size() + 1, 0);
    for (std::size_t group = 0; group < frame.groups.size(); ++group) {
        frame.groupStart[group + 1] = frame.groupStart[group] + frame.groups[group].cellCount;
    }
    std::vector<int> next(frame.groupStart.begin(), frame.groupStart.end() - 1);
    frame.byGroup.resize(frame.changed.size());
    for (std::size_t at = 0; at < frame.changed.size(); ++at) {
        auto group = static_cast<std::size_t>(frame.changed[at].group);
        frame.byGroup[static_cast<std::size_t>(next[group]++)] = static_cast<int>(at);
    }
    frame.rank.assign(frame.groups.size(), 0);
}

// A cell some later group paints: whatever lands there first is painted over.
bool paintedLater(int index, int place)
{
    const FramePlan& frame = console.frame;
    int group = frame.groupOf[static_cast<std::size_t>(index)];
    return group != NO_GROUP && frame.rank[static_cast<std::size_t>(group)] > place;
}

// What the cell is to show once the frame is out.
const Cell& target(int index)
{
    return console.cells[static_cast<std::size_t>(index)];
}

// An erase in this background may pass over the cell.
bool erasableOver(int index, int place, int background)
{
    return paintedLater(index, place) ||
           (isBlank(target(index)) && target(index).background == background);
}

// Bytes that write the cell in the group's colours and leave it showing what it should, or
// -1 when writing over it would spoil it.
int bytesWritingOver(int index, int place, const PaintGroup& group)
{
    if (paintedLater(index, place)) {
        return 1; // a space, painted over later
    }
    const Cell& cell = target(index);
    Cell written = {cell.glyph, static_cast<signed char>(group.foreground),
                    static_cast<signed char>(group.background)};
    if (!sameLook(cell, written)) {
        return -1;
    }
    return static_cast<int>(std::strlen(cp437Utf8(cell.glyph)));
}

bool erasableBetween(int row, int from, int to, int place, int background)
{
    for (int column = from; column <= to; ++column) {
        if (!erasableOver(cellIndex(column, row), place, background)) {
            return false;
        }
    }
    return true;
}

// Whether writing straight through the gap costs no more than moving over it.
bool writeThrough(int row, int from, int to, int place, const PaintGroup& group)
{
    int bytes = 0;
    for (int column = from; column <= to; ++column) {
        int cost = bytesWritingOver(cellIndex(column, row), place, group);
        if (cost < 0) {
            return false;
        }
        bytes += cost;
    }
    return bytes <= horizontalLength(from, to + 1);
}

// The group's cells as runs along rows, each run swallowing the gaps it can pass through.
void buildRuns(int group, int place)
{
    FramePlan& frame = console.frame;
    const PaintGroup& paint = frame.groups[static_cast<std::size_t>(group)];
    frame.runs.clear();
    auto first = frame.byGroup.begin() + frame.groupStart[static_cast<std::size_t>(group)];
    auto end = frame.byGroup.begin() + frame.groupStart[static_cast<std::size_t>(group) + 1];
    for (auto at = first; at != end; ++at) {
        const ChangedCell& cell = frame.changed[static_cast<std::size_t>(*at)];
        int row = cell.row;
        int column = cell.column;
        if (!frame.runs.empty()) {
            PaintRun& run = frame.runs.back();
            bool joins = run.row == row &&
                         (paint.erase ? erasableBetween(row, run.last + 1, column - 1, place,
                                                        paint.background)
                                      : writeThrough(row, run.last + 1, column - 1, place, paint));
            if (joins) {
                run.last = column;
                continue;
            }
        }
        frame.runs.push_back(PaintRun{row, column, column, false});
    }
    if (!paint.erase) {
        return;
    }
    for (PaintRun& run : frame.runs) {
        run.toLineEnd =
            erasableBetween(run.row, run.last + 1, console.columns, place, paint.background);
    }
}

void paintRun(TerminalState& terminal, std::string& out, const PaintRun& run, int place,
              const PaintGroup& group)
{
    moveTo(terminal, out, run.first, run.row);
    if (group.erase) {
        syncBackground(terminal, out, group.background);
        out += run.toLineEnd ? "\x1b[K" : csi(run.last - run.first + 1, 'X');
        return; // erasing leaves the cursor where it is
    }
    syncColor(terminal, out, group.foreground, group.background);
    for (int column = run.first; column <= run.last; ++column) {
        int index = cellIndex(column, run.row);
        out += paintedLater(index, place) ? " " : cp437Utf8(target(index).glyph);
    }
    if (run.last < console.columns) {
        terminal.column = run.last + 1;
        return;
    }
    // The terminal now waits on the last column to wrap; terminals disagree about motion
    // from there, so forget where it is and let the next move be absolute.
    terminal.cursorKnown = false;
    terminal.wrapPending = true;
}

// The cell the model's cursor stands just after: painting it last leaves the terminal's
// cursor where the model's is, with no move at the end of the frame.
bool endsAtCursor(const PaintRun& run)
{
    return run.row == console.row && run.last == console.column - 1;
}

// Paints a group's runs, each time the one nearest the cursor (or the first a byte away:
// nothing but the cursor's own cell is nearer).
void paintGroup(TerminalState& terminal, std::string& out, int group, int place)
{
    FramePlan& frame = console.frame;
    buildRuns(group, place);
    const PaintGroup paint = frame.groups[static_cast<std::size_t>(group)];
    std::vector<PaintRun> runs = frame.runs;
    auto last = std::find_if(runs.begin(), runs.end(), endsAtCursor);
    if (last != runs.end()) {
        std::rotate(last, last + 1, runs.end());
    }
    std::size_t free = last != runs.end() ? runs.size() - 1 : runs.size();
    for (std::size_t next = 0; next < runs.size(); ++next) {
        std::size_t nearest = next;
        int nearestLength = cheapestMove(terminal, runs[next].first, runs[next].row).length;
        for (std::size_t other = next + 1; other < free && nearestLength > 1; ++other) {
            int length = cheapestMove(terminal, runs[other].first, runs[other].row).length;
            if (length < nearestLength) {
                nearest = other;
                nearestLength = length;
            }
        }
        std::swap(runs[next], runs[nearest]);
        paintRun(terminal, out, runs[next], place, paint);
    }
}

// Gives the groups their places in the frame, from firstPlace on.
void placeGroups(const std::vector<int>& order, int firstPlace)
{
    FramePlan& frame = console.frame;
    for (std::size_t place = 0; place < order.size(); ++place) {
        frame.rank[static_cast<std::size_t>(order[place])] = firstPlace + static_cast<int>(place);
    }
}

// Every order of the groups worth trying: the erases before any text, since text may lie on
// cells an erase passes over.
std::vector<std::vector<int>> groupOrders(bool erase)
{
    const FramePlan& frame = console.frame;
    std::vector<int> groups;
    for (int group = 0; group < static_cast<int>(frame.groups.size()); ++group) {
        if (frame.groups[static_cast<std::size_t>(group)].erase == erase) {
            groups.push_back(group);
        }
    }
    std::vector<std::vector<int>> orders;
    if (static_cast<int>(groups.size()) > GROUPS_ORDERED_EXHAUSTIVELY) {
        // The biggest first: later and smaller groups are the ones it can pass over.
        std::stable_sort(groups.begin(), groups.end(), [&](int left, int right) {
            return frame.groups[static_cast<std::size_t>(left)].cellCount >
                   frame.groups[static_cast<std::size_t>(right)].cellCount;
        });
        orders.push_back(groups);
        return orders;
    }
    do {
        orders.push_back(groups);
    } while (std::next_permutation(groups.begin(), groups.end()));
    return orders;
}

// Paints one phase of the frame (the erases, or the text) in the cheapest order of its
// groups, ending with the cursor in place when asked. Each phase can be ordered on its own:
// all erases come before all text, whatever the order within either.
void encodeCheapestPhase(const std::vector<std::vector<int>>& orders, int firstPlace,
                         bool placeCursor)
{
    std::string best;
    TerminalState bestTerminal = {};
    std::size_t bestOrder = 0;
    for (std::size_t order = 0; order < orders.size(); ++order) {
        placeGroups(orders[order], firstPlace);
        TerminalState terminal = console.terminal;
        std::string out;
        for (std::size_t place = 0; place < orders[order].size(); ++place) {
            paintGroup(terminal, out, orders[order][place], firstPlace + static_cast<int>(place));
        }
        if (placeCursor) {
            moveTo(terminal, out, console.column, console.row);
        }
        if (order == 0 || out.size() < best.size()) {
            best = std::move(out);
            bestTerminal = terminal;
            bestOrder = order;
        }
    }
    placeGroups(orders[bestOrder], firstPlace);
    console.output += best;
    console.terminal = bestTerminal;
}

// Sends what changed in the model since the last frame, in the cheapest order found, and
// brings the terminal's cursor to the model's when asked.
void encodeFrame(bool placeCursor)
{
    findChangedCells();
    if (console.frame.changed.empty()) {
        if (placeCursor) {
            syncCursor();
        }
        return;
    }
    joinShortBlankRuns();
    groupChangedCells();
    std::vector<std::vector<int>> erases = groupOrders(/*erase=*/true);
    std::vector<std::vector<int>> texts = groupOrders(/*erase=*/false);
    auto eraseCount = static_cast<int>(erases.front().size());
    bool textFollows = !texts.front().empty();
    placeGroups(texts.front(), eraseCount); // every text after every erase
    if (eraseCount > 0) {
        encodeCheapestPhase(erases, 0, placeCursor && !textFollows);
    }
    if (textFollows) {
        encodeCheapestPhase(texts, eraseCount, placeCursor);
    }
    for (const ChangedCell& cell : console.frame.changed) {
        console.shown[static_cast<std::size_t>(cell.index)] = target(cell.index);
        console.frame.groupOf[static_cast<std::size_t>(cell.index)] = NO_GROUP;
    }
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
    return console.cells[static_cast<std::size_t>(cellIndex(column, row))];
}

void scrollUp(std::vector<Cell>& cells)
{
    auto width = static_cast<std::ptrdiff_t>(console.columns);
    std::copy(cells.begin() + width, cells.end(), cells.begin());
    std::fill(cells.end() - width, cells.end(), BLANK_CELL);
}

// Down one row, scrolling at the bottom. The terminal must scroll at the same moment, so what
// is drawn so far goes out first, then a real line feed on the bottom row, in the start-up
// colours the new row is blank in.
void lineFeed()
{
    if (console.row < console.rows) {
        ++console.row;
        return;
    }
    if (painting()) {
        scrollUp(console.cells); // the moved rows are painted at the next flush
        markAllDirty();
        return;
    }
    encodeFrame(/*placeCursor=*/false);
    bool terminalOnBottomRow = (console.terminal.cursorKnown || console.terminal.wrapPending) &&
                               console.terminal.row == console.rows;
    if (!terminalOnBottomRow) {
        syncCursor();
    }
    syncColor(COLOR_DEFAULT, COLOR_DEFAULT);
    console.output += "\r\n"; // CR also ends a deferred wrap; LF on the bottom row scrolls
    console.terminal.cursorKnown = true;
    console.terminal.wrapPending = false;
    console.terminal.column = 1;
    console.terminal.row = console.rows;
    scrollUp(console.cells);
    scrollUp(console.shown);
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

namespace
{

// Clears the terminal in its own colours; what was drawn before and never sent is dropped.
void clearTerminal()
{
    syncColor(COLOR_DEFAULT, COLOR_DEFAULT); // erasing paints with the current background
    moveTo(console.terminal, console.output, 1, 1);
    console.output += "\x1b[2J";
    std::fill(console.shown.begin(), console.shown.end(), BLANK_CELL);
    markAllDirty();
}

} // namespace

void clearScreen()
{
    std::fill(console.cells.begin(), console.cells.end(), BLANK_CELL);
    console.column = 1;
    console.row = 1;
    if (!painting()) {
        clearTerminal();
    }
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
            auto index = static_cast<std::size_t>(cellIndex(column, row));
            Cell cell = console.cells[index];
            if (cell == console.shown[index]) {
                continue;
            }
            changed.push_back(
                PaintedCell{column, row, cell.glyph, cell.foreground, cell.background});
            console.shown[index] = cell;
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
        if (!console.held) {
            paintChanges();
        }
        return;
    }
    if (!console.held) {
        encodeFrame(/*placeCursor=*/true);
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

// For a terminal whose contents are lost or stale: cleared, so that the next frame paints
// every cell of the model.
void repaintAll()
{
    console.shown.assign(console.cells.size(), UNKNOWN_CELL);
    markAllDirty();
    console.held = false;
    if (painting()) {
        return;
    }
    console.terminal = TerminalState{};
    console.output += "\x1b[?25l"; // hide the cursor again: a stop may have shown it
    clearTerminal();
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
    console.shown.assign(console.cells.size(), UNKNOWN_CELL);
    markAllDirty();
}

void showTooSmallNotice(int columns, int rows)
{
    console.held = true;
    std::vector<std::string> lines = tooSmallNoticeLines(columns, rows);
    console.heldNoticeRows = static_cast<int>(lines.size());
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
    console.terminal = TerminalState{};
}

// While the game is held, keys typed are thrown away (a player busy with the window should
// not steer), but the keyboard is still read so that losing it ends the wait.
void holdWhileTooSmall(int* columns, int* rows)
{
    showTooSmallNotice(*columns, *rows);
    while (tooSmall(*columns, *rows) && !console.inputEnded) {
        unsigned char discarded[INPUT_CAPACITY];
        if (console.device.read(discarded, INPUT_CAPACITY, TOO_SMALL_POLL_MS) == READ_CLOSED) {
            console.inputEnded = true;
        }
        if (console.device.takeRepaint(columns, rows) && tooSmall(*columns, *rows)) {
            showTooSmallNotice(*columns, *rows);
        }
    }
    console.heldNoticeRows = NOT_HELD;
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
    console.readUpToNow = false; // keys may come while the screen is painted or the game held
    if (tooSmall(columns, rows)) {
        console.output.clear(); // drawn from the model anyway once the size is back
        holdWhileTooSmall(&columns, &rows);
        if (console.inputEnded) {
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
    flushOutput();
}

} // namespace

bool keyboardLost()
{
    return console.lost;
}

//-----------------------------------------------------------------------------
// [SECTION] Keys and the waits between them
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
    return !console.device.readsPcKeys && console.partialSinceMs != NO_PARTIAL &&
           console.device.nowMs() - console.partialSinceMs >= ESCAPE_TIMEOUT_MS;
}

void dropInput(int count)
{
    std::memmove(console.input, console.input + count,
                 static_cast<std::size_t>(console.inputLength - count));
    console.inputLength -= count;
}

// A held key's repeats, or a paste of one key, would otherwise pile up behind the one key a
// tick handles and lag every key after them: a key equal to the last one still unread adds
// nothing. A different key always queues, and a key read as soon as it came never collapses.
void queueKey(const DecodedKey& key)
{
    QueuedKey queued = {key.extended, key.value};
    if (console.keyCount > 0) {
        const QueuedKey& last = console.keys[console.keyCount - 1];
        if (last.extended == queued.extended && last.value == queued.value) {
            return;
        }
    }
    console.keys[console.keyCount++] = queued;
}

QueuedKey popKey()
{
    QueuedKey front = console.keys[0];
    std::copy(console.keys + 1, console.keys + console.keyCount, console.keys);
    --console.keyCount;
    return front;
}

// Moves every complete key from the byte buffer into the queue, in the order they came; an
// unfinished sequence stays behind and starts its wait for the rest.
void decodeInput()
{
    while (console.inputLength > 0 && console.keyCount < KEY_QUEUE_CAPACITY) {
        DecodedKey key = console.device.readsPcKeys
                             ? decodePcKey(console.input, console.inputLength)
                             : decodeKey(console.input, console.inputLength, escapeTimedOut());
        if (key.consumed == 0) {
            if (console.partialSinceMs == NO_PARTIAL) {
                console.partialSinceMs = console.device.nowMs();
            }
            return;
        }
        console.partialSinceMs = NO_PARTIAL;
        if (key.isKey) {
            queueKey(key);
        }
        dropInput(key.consumed);
    }
}

// Reads what has come, waiting at most timeoutMs for the first of it, and decodes it, so
// that each key meets the keys that came before it. A device hands over all it holds in one
// read; one that fills the room may have more, so reading goes on at once. False when
// nothing came.
bool fillInput(int timeoutMs)
{
    decodeInput(); // room for a read is left by anything but a full queue
    bool any = false;
    for (int wait = timeoutMs; console.keyCount < KEY_QUEUE_CAPACITY; wait = 0) {
        int room = INPUT_CAPACITY - console.inputLength;
        int got = console.device.read(console.input + console.inputLength, room, wait);
        if (got == READ_CLOSED) {
            console.inputEnded = true;
            break;
        }
        console.inputLength += got;
        decodeInput();
        any = any || got > 0;
        if (got < room) {
            break;
        }
    }
    return any;
}

// How long a blocking read may wait: for ever, or what is left of an unfinished sequence's
// wait for its rest.
int keyWaitMs()
{
    if (console.inputLength == 0 || console.device.readsPcKeys) {
        return READ_WAIT_FOREVER;
    }
    auto waited = console.device.nowMs() - console.partialSinceMs;
    return static_cast<int>(std::max<std::int64_t>(0, ESCAPE_TIMEOUT_MS - waited));
}

// Waits on the keyboard instead of sleeping, reading nothing: a pause in which no key comes
// is a single wait in the device, and a key that comes stays there for the next keyWaiting,
// which is when it would have been read anyway. After a key the pause sleeps out its time.
void waitForKeysUntil(std::int64_t deadline)
{
    auto left = [deadline] { return static_cast<int>(deadline - console.device.nowMs()); };
    if (!console.inputEnded && left() > 0) {
        unsigned char unused = 0;
        int ready = console.device.read(&unused, 0, left());
        console.inputEnded = ready == READ_CLOSED;
        console.readUpToNow = ready == 0 && left() <= 0;
    }
    if (left() > 0) {
        console.device.sleep(left());
    }
}

int deliver(const QueuedKey& key)
{
    if (key.extended) {
        console.secondHalf = key.value;
        return 0;
    }
    return key.value;
}

} // namespace

void pauseMs(int milliseconds)
{
    prepareToWait();
    if (console.lost) {
        return; // nobody is left to wait for
    }
    waitForKeysUntil(console.device.nowMs() + milliseconds);
}

namespace
{

// Anything already read but not yet handed to the game must be looked at after one tick, as
// a single pause would; the keyboard itself will not wake the wait for it.
bool inputPending()
{
    return console.keyCount > 0 || console.inputLength > 0 ||
           console.secondHalf != NO_SECOND_HALF || console.inputEnded;
}

} // namespace

int pauseTicks(int tickMs, int ticks)
{
    prepareToWait();
    if (console.lost) {
        return 1; // nobody is left to wait for
    }
    if (ticks <= 1 || inputPending()) {
        waitForKeysUntil(console.device.nowMs() + tickMs);
        return 1;
    }
    const std::int64_t start = console.device.nowMs();
    const std::int64_t end = start + static_cast<std::int64_t>(tickMs) * ticks;
    unsigned char unused = 0;
    const int ready = console.device.read(&unused, 0, static_cast<int>(end - start));
    console.inputEnded = ready == READ_CLOSED;
    const std::int64_t woke = console.device.nowMs();
    if (woke >= end) {
        console.readUpToNow = ready == 0;
        return ticks;
    }
    // Woken inside a tick (by a key, a signal, or a device that cannot wait): the tick runs
    // to its end, where a single pause would have ended too. A key right on a tick's end
    // belongs to that tick.
    console.readUpToNow = false;
    const std::int64_t elapsed = woke - start;
    const int passed = std::max<int>(1, static_cast<int>((elapsed + tickMs - 1) / tickMs));
    const std::int64_t tickEnd = start + static_cast<std::int64_t>(tickMs) * passed;
    if (tickEnd > woke) {
        console.device.sleep(static_cast<int>(tickEnd - woke));
    }
    return passed;
}

bool keyWaiting()
{
    prepareToWait();
    if (console.secondHalf != NO_SECOND_HALF || console.lost) {
        return true; // a lost keyboard "has a key": readKey reports it at once
    }
    if (console.readUpToNow) {
        console.readUpToNow = false; // the pause that just ended found nothing to read
        decodeInput();
    } else {
        fillInput(0);
    }
    if (console.keyCount == 0 && console.inputEnded) {
        console.lost = true;
    }
    return console.keyCount > 0 || console.lost;
}

int readKey()
{
    if (console.secondHalf != NO_SECOND_HALF) {
        int code = console.secondHalf;
        console.secondHalf = NO_SECOND_HALF;
        return code;
    }
    prepareToWait();
    console.readUpToNow = false;
    if (console.lost) {
        return KEY_LOST;
    }
    decodeInput(); // an Escape whose wait ran out meanwhile
    while (console.keyCount == 0) {
        fillInput(keyWaitMs()); // a device already closed says so again at once
        serviceTerminal();
        flushOutput();
        if (console.keyCount == 0 && console.inputEnded) {
            console.lost = true;
            return KEY_LOST;
        }
    }
    return deliver(popKey());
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
        if (!console.held) {
            encodeFrame(/*placeCursor=*/true);
        }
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

int lastDrawnRow()
{
    if (console.heldNoticeRows != NOT_HELD) {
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

long consoleWriteCount()
{
    return console.writeCount;
}
