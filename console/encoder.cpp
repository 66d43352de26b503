// The encoder: frames of the console's model into the bytes that bring a terminal up to it,
// for every device that speaks bytes. It keeps what the terminal shows and where its cursor
// stands and which colours it writes in, and sends only the difference, in whatever order of
// cells costs the fewest bytes: nobody sees the middle of a frame. Cells are grouped by
// colour, all erases go before any text, and blank runs are erased rather than spelled out
// where the terminal fills erased cells with the background.
//
// [SECTION] Encoder record
// [SECTION] Colours and cursor motion
// [SECTION] Frames
// [SECTION] The byte device's screen
#include "console/byte_device.h"
#include "console/byte_keyboard.h"
#include "console/console.h"
#include "console/console_device.h"
#include "console/cp437.h"
#include "console/decimal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Encoder record
//-----------------------------------------------------------------------------

namespace
{

constexpr Cell BLANK_CELL = {' ', COLOR_DEFAULT, COLOR_DEFAULT};
// Stands for a cell whose look on the terminal is not known, so that it differs from every
// cell of the model and is painted at the next frame.
constexpr signed char UNKNOWN_COLOR = -2;
constexpr Cell UNKNOWN_CELL = {' ', UNKNOWN_COLOR, UNKNOWN_COLOR};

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

struct EncoderRecord {
    ByteDevice device;       // set by openByteConsole
    Screen screen;           // the model of the frame being encoded
    std::vector<Cell> shown; // what the terminal shows, row by row, as far as the bytes tell
    TerminalState terminal;  // the terminal as the bytes sent so far leave it
    std::string output;      // bytes not yet written
    FramePlan frame;
};

EncoderRecord encoder;

std::size_t cellTotal()
{
    return static_cast<std::size_t>(encoder.screen.columns) *
           static_cast<std::size_t>(encoder.screen.rows);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Colours and cursor motion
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
        out += "\x1b[" + decimalText(foregroundSgr(foreground)) + ";" +
               decimalText(backgroundSgr(background)) + "m";
    } else if (foregroundChanges) {
        out += "\x1b[" + decimalText(foregroundSgr(foreground)) + "m";
    } else {
        out += "\x1b[" + decimalText(backgroundSgr(background)) + "m";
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
    syncColor(encoder.terminal, encoder.output, foreground, background);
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
    return "\x1b[" + (count == 1 ? std::string() : decimalText(count)) + final;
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
        return "\x1b[" + decimalText(row) + "H";
    }
    return "\x1b[" + decimalText(row) + ";" + decimalText(column) + "H";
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
    moveTo(encoder.terminal, encoder.output, encoder.screen.cursorColumn, encoder.screen.cursorRow);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Frames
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
    return (row - 1) * encoder.screen.columns + column - 1;
}

// Blanks can go out as erases when the terminal erases in the background colour, and on any
// terminal when that colour is its own.
bool erasable(const Cell& cell)
{
    return isBlank(cell) &&
           (encoder.device.eraseFillsBackground || cell.background == COLOR_DEFAULT);
}

void findChangedCells()
{
    FramePlan& frame = encoder.frame;
    frame.changed.clear();
    for (int index = encoder.screen.dirtyFirst; index <= encoder.screen.dirtyLast; ++index) {
        const Cell& cell = encoder.screen.cells[static_cast<std::size_t>(index)];
        if (!sameLook(cell, encoder.shown[static_cast<std::size_t>(index)])) {
            int column = index % encoder.screen.columns + 1;
            int row = index / encoder.screen.columns + 1;
            frame.changed.push_back(
                ChangedCell{index, column, row, cell, erasable(cell), NO_GROUP});
        }
    }
    encoder.screen.dirtyFirst = static_cast<int>(cellTotal());
    encoder.screen.dirtyLast = -1;
}

// Neighbours in the list of changed cells that are neighbours on the screen too.
bool adjacent(const ChangedCell& first, const ChangedCell& second)
{
    return second.index == first.index + 1 && second.row == first.row;
}

// A short run of blanks beside changed text of the same background joins that text.
void joinShortBlankRuns()
{
    std::vector<ChangedCell>& changed = encoder.frame.changed;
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
    FramePlan& frame = encoder.frame;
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
    FramePlan& frame = encoder.frame;
    frame.groups.clear();
    if (frame.groupOf.size() != cellTotal()) {
        frame.groupOf.assign(cellTotal(), NO_GROUP);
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
    const FramePlan& frame = encoder.frame;
    int group = frame.groupOf[static_cast<std::size_t>(index)];
    return group != NO_GROUP && frame.rank[static_cast<std::size_t>(group)] > place;
}

// What the cell is to show once the frame is out.
const Cell& target(int index)
{
    return encoder.screen.cells[static_cast<std::size_t>(index)];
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
    return static_cast<int>(std::strlen(glyphBytes(cell.glyph)));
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
    FramePlan& frame = encoder.frame;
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
            erasableBetween(run.row, run.last + 1, encoder.screen.columns, place, paint.background);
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
        out += paintedLater(index, place) ? " " : glyphBytes(target(index).glyph);
    }
    if (run.last < encoder.screen.columns) {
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
    return run.row == encoder.screen.cursorRow && run.last == encoder.screen.cursorColumn - 1;
}

// Paints a group's runs, each time the one nearest the cursor (or the first a byte away:
// nothing but the cursor's own cell is nearer).
void paintGroup(TerminalState& terminal, std::string& out, int group, int place)
{
    FramePlan& frame = encoder.frame;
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
    FramePlan& frame = encoder.frame;
    for (std::size_t place = 0; place < order.size(); ++place) {
        frame.rank[static_cast<std::size_t>(order[place])] = firstPlace + static_cast<int>(place);
    }
}

// Every order of the groups worth trying: the erases before any text, since text may lie on
// cells an erase passes over.
std::vector<std::vector<int>> groupOrders(bool erase)
{
    const FramePlan& frame = encoder.frame;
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
        TerminalState terminal = encoder.terminal;
        std::string out;
        for (std::size_t place = 0; place < orders[order].size(); ++place) {
            paintGroup(terminal, out, orders[order][place], firstPlace + static_cast<int>(place));
        }
        if (placeCursor) {
            moveTo(terminal, out, encoder.screen.cursorColumn, encoder.screen.cursorRow);
        }
        if (order == 0 || out.size() < best.size()) {
            best = std::move(out);
            bestTerminal = terminal;
            bestOrder = order;
        }
    }
    placeGroups(orders[bestOrder], firstPlace);
    encoder.output += best;
    encoder.terminal = bestTerminal;
}

// Sends what changed in the model since the last frame, in the cheapest order found, and
// brings the terminal's cursor to the model's when asked.
void encodeFrame(bool placeCursor)
{
    findChangedCells();
    if (encoder.frame.changed.empty()) {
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
    for (const ChangedCell& cell : encoder.frame.changed) {
        encoder.shown[static_cast<std::size_t>(cell.index)] = target(cell.index);
        encoder.frame.groupOf[static_cast<std::size_t>(cell.index)] = NO_GROUP;
    }
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] The byte device's screen
//-----------------------------------------------------------------------------

namespace
{

constexpr const char* ERASE_SCREEN = "\x1b[2J";

void writeOutput()
{
    if (encoder.output.empty()) {
        return;
    }
    encoder.device.write(encoder.output.data(), encoder.output.size());
    encoder.output.clear();
}

// Clears the terminal in its own colours; what was drawn before and never sent is dropped.
void clearTerminal()
{
    syncColor(COLOR_DEFAULT, COLOR_DEFAULT); // erasing paints with the current background
    moveTo(encoder.terminal, encoder.output, 1, 1);
    encoder.output += ERASE_SCREEN;
    std::fill(encoder.shown.begin(), encoder.shown.end(), BLANK_CELL);
}

// For a terminal whose contents are lost or stale: cleared, so that the next frame paints
// every cell of the model.
void byteForget(const Screen& screen)
{
    encoder.screen = screen;
    encoder.output.clear();
    encoder.shown.assign(cellTotal(), UNKNOWN_CELL);
    encoder.terminal = TerminalState{};
    encoder.output += HIDE_CURSOR_BYTES; // again: a stop may have shown it
    clearTerminal();
}

// The first frame, or one of another size than the last without a forget (which a resize
// always brings): nothing of what the terminal shows is known.
void takeScreen(const Screen& screen)
{
    encoder.screen = screen;
    if (encoder.shown.size() != cellTotal()) {
        encoder.shown.assign(cellTotal(), UNKNOWN_CELL);
        encoder.screen.dirtyFirst = 0;
        encoder.screen.dirtyLast = static_cast<int>(cellTotal()) - 1;
    }
}

void bytePresent(const Screen& screen)
{
    takeScreen(screen);
    encodeFrame(/*placeCursor=*/true);
    writeOutput();
}

void byteCleared()
{
    clearTerminal();
}

// The terminal must scroll at the same moment as the model, so what is drawn so far goes out
// first, then a real line feed on the bottom row, in the start-up colours the new row is
// blank in.
void byteScrolling(const Screen& screen)
{
    takeScreen(screen);
    encodeFrame(/*placeCursor=*/false);
    bool terminalOnBottomRow = (encoder.terminal.cursorKnown || encoder.terminal.wrapPending) &&
                               encoder.terminal.row == screen.rows;
    if (!terminalOnBottomRow) {
        syncCursor();
    }
    syncColor(COLOR_DEFAULT, COLOR_DEFAULT);
    encoder.output += "\r\n"; // CR also ends a deferred wrap; LF on the bottom row scrolls
    encoder.terminal.cursorKnown = true;
    encoder.terminal.wrapPending = false;
    encoder.terminal.column = 1;
    encoder.terminal.row = screen.rows;
    auto width = static_cast<std::ptrdiff_t>(screen.columns);
    std::copy(encoder.shown.begin() + width, encoder.shown.end(), encoder.shown.begin());
    std::fill(encoder.shown.end() - width, encoder.shown.end(), BLANK_CELL);
}

void byteBell()
{
    encoder.output += "\a";
}

// The last frame, then the terminal's own colours, its cursor, and the shell's prompt on a
// line of its own.
void byteClose(const Screen& screen, bool sendModel)
{
    takeScreen(screen);
    if (sendModel) {
        encodeFrame(/*placeCursor=*/true);
    }
    syncColor(COLOR_DEFAULT, COLOR_DEFAULT);
    encoder.output += SHOW_CURSOR_BYTES;
    if (screen.cursorColumn != 1) {
        encoder.output += "\r\n";
    }
    writeOutput();
    encoder.device.close();
}

} // namespace

void openByteConsole(const ByteDevice& device, int columns, int rows)
{
    encoder = EncoderRecord{};
    encoder.device = device;
    startByteKeyboard(device);
    const ConsoleDevice bytes = {bytePresent,  byteCleared,       byteScrolling, byteBell,
                                 byteForget,   byteClose,         byteReadKeys,  device.sleep,
                                 device.nowMs, device.takeRepaint};
    openConsole(bytes, columns, rows);
}
