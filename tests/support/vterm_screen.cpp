/*
 * Turns the bytes a program writes into a readable screen by feeding them to libvterm, then reads
 * cells, colours and cursor back in the console's own terms. A terminal must be opened before it
 * is fed, resized or read, and its address must stay the same until it is closed, because libvterm
 * calls back into it. Snapshots of the emulator and of the console's model are filled in the same
 * row-by-row order, so they can be compared index by index. Positions are 1-based for callers and
 * become libvterm's 0-based ones on the way in, and back again for the cursor.
 */
#include "support/vterm_screen.h"

#include "console/console.h"
#include "console/cp437.h"
#include "devices/headless/console_model.h"

#include <vterm.h>

namespace
{

constexpr int PC_COLORS = 16;
// Means bright in both the ANSI and the PC order, so pcColor carries it over unchanged.
constexpr int PC_BRIGHT = 8;
constexpr int MAX_DIFFERENCES_LISTED = 8;

// libvterm reports the program's DECTCEM changes here; everything else is left to it.
int onTermProp(VTermProp property, VTermValue* value, void* user)
{
    if (property == VTERM_PROP_CURSORVISIBLE) {
        static_cast<VirtualTerminal*>(user)->cursorVisible = value->boolean != 0;
    }
    // Nonzero accepts the change; on zero libvterm would take the property as refused and not keep
    // its new value.
    return 1;
}

// The slots are positional: the fourth is the property callback. Static, because libvterm keeps
// the pointer rather than a copy.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, onTermProp, nullptr, nullptr, nullptr, nullptr,
};

// Takes column then row, while VTermPos wants row then column, both from 0: column 1, row 2
// becomes {1, 0}. The cell starts zeroed, so one that libvterm does not fill reads as holding no
// character.
VTermScreenCell cellAt(const VirtualTerminal& terminal, int column, int row)
{
    VTermScreenCell cell = {};
    vterm_screen_get_cell(terminal.screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
}

std::uint32_t codePointAt(const VirtualTerminal& terminal, int column, int row)
{
    // Only the first code point counts; combining marks stored after it in the cell are ignored.
    std::uint32_t codePoint = cellAt(terminal, column, row).chars[0];
    return codePoint == 0 ? U' ' : codePoint; // erased cells hold no character
}

// ANSI colour bits are red, green, blue; PC bits blue, green, red: swap bits 0 and 2 back.
int pcColor(const VTermColor& color, bool foreground)
{
    // Must come first: a default colour still carries an ordinary colour value, which the tests
    // below would classify as if the program had chosen it.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
        return COLOR_DEFAULT;
    }
    // The index may be read only once the colour is known to be an indexed one, since it shares
    // storage with the RGB values.
    if (!VTERM_COLOR_IS_INDEXED(&color) || color.indexed.idx >= PC_COLORS) {
        return COLOR_NOT_PC;
    }
    int ansi = color.indexed.idx;
    // Bits 3 and 1 stay, bits 0 and 2 trade places: ANSI 1 (red) gives 4, and ANSI 11 (1011,
    // bright yellow) gives 8 + 4 + 2 = 14.
    return (ansi & PC_BRIGHT) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
}

// Encodes in one, two or three bytes by size: 0x2588, a full block, becomes E2 96 88.
std::string utf8Of(std::uint32_t codePoint)
{
    std::string text;
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return text;
}

// The reverse of utf8Of, reading one character of up to three bytes. It trusts the lead byte for
// the length, so the text must hold a whole character. C3 A9 gives 3 from the lead, then (3 << 6)
// | 0x29 = 0xE9.
std::uint32_t codePointOfUtf8(const char* text)
{
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return lead;
    }
    int extra = lead >= 0xE0 ? 2 : 1;
    std::uint32_t codePoint = lead & (extra == 2 ? 0x0F : 0x1F);
    for (int index = 1; index <= extra; ++index) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[index]) & 0x3F);
    }
    return codePoint;
}

// A glyph byte as a terminal shows it: the byte of the character the console sends for it.
// Bytes drawn as blanks (0x00, and 0xFF, a no-break space) show as ' '.
int glyphAsSent(unsigned char glyph)
{
    // Going through the code point and back puts the model's byte through the same conversion as
    // shownGlyph, so two bytes sent as the same character compare equal.
    int shown = cp437FromCodePoint(codePointOfUtf8(glyphBytes(glyph)));
    return shown < 0 ? GLYPH_NOT_CP437 : shown;
}

ShownCell shownCell(const VirtualTerminal& terminal, int column, int row)
{
    VTermScreenCell cell = cellAt(terminal, column, row);
    return ShownCell{shownGlyph(terminal, column, row), pcColor(cell.fg, /*foreground=*/true),
                     pcColor(cell.bg, /*foreground=*/false)};
}

std::string colorName(int color)
{
    if (color == COLOR_DEFAULT) {
        return "default";
    }
    if (color == COLOR_NOT_PC) {
        return "non-PC";
    }
    return std::to_string(color);
}

std::string describeCell(const ShownCell& cell)
{
    std::string glyph = cell.glyph >= 0x20 && cell.glyph < 0x7F
                            ? std::string(1, static_cast<char>(cell.glyph))
                            : "0x" + std::to_string(cell.glyph);
    return "'" + glyph + "' fg " + colorName(cell.foreground) + " bg " + colorName(cell.background);
}

} // namespace

void openVirtualTerminal(VirtualTerminal* terminal, int columns, int rows)
{
    terminal->vterm = vterm_new(rows, columns);
    terminal->columns = columns;
    terminal->rows = rows;
    // Set before the reset below, which can already report cursor visibility through the callback.
    terminal->cursorVisible = true;
    vterm_set_utf8(terminal->vterm, 1);
    terminal->screen = vterm_obtain_screen(terminal->vterm);
    // The terminal itself is the user pointer that onTermProp casts back.
    vterm_screen_set_callbacks(terminal->screen, &SCREEN_CALLBACKS, terminal);
    // libvterm needs a reset before the screen is used; 1 asks for a hard one, which also clears
    // it.
    vterm_screen_reset(terminal->screen, 1);
}

void closeVirtualTerminal(VirtualTerminal* terminal)
{
    // The screen belongs to the vterm and is freed with it, so it is only forgotten here. Clearing
    // both pointers makes a second close do nothing.
    if (terminal->vterm != nullptr) {
        vterm_free(terminal->vterm);
    }
    terminal->vterm = nullptr;
    terminal->screen = nullptr;
}

void feedVirtualTerminal(VirtualTerminal* terminal, std::string_view bytes)
{
    // The parser keeps its state between calls, so an escape sequence or a UTF-8 character may be
    // split over two feeds.
    vterm_input_write(terminal->vterm, bytes.data(), bytes.size());
}

void resizeVirtualTerminal(VirtualTerminal* terminal, int columns, int rows)
{
    vterm_set_size(terminal->vterm, rows, columns);
    // Kept in step by hand, since no resize callback is registered and the row and snapshot loops
    // take their bounds from here.
    terminal->columns = columns;
    terminal->rows = rows;
}

std::string shownUtf8(const VirtualTerminal& terminal, int column, int row)
{
    return utf8Of(codePointAt(terminal, column, row));
}

int shownGlyph(const VirtualTerminal& terminal, int column, int row)
{
    int glyph = cp437FromCodePoint(codePointAt(terminal, column, row));
    return glyph < 0 ? GLYPH_NOT_CP437 : glyph;
}

int shownForeground(const VirtualTerminal& terminal, int column, int row)
{
    return pcColor(cellAt(terminal, column, row).fg, /*foreground=*/true);
}

int shownBackground(const VirtualTerminal& terminal, int column, int row)
{
    return pcColor(cellAt(terminal, column, row).bg, /*foreground=*/false);
}

int shownCursorColumn(const VirtualTerminal& terminal)
{
    VTermPos position = {};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.vterm), &position);
    return position.col + 1;
}

int shownCursorRow(const VirtualTerminal& terminal)
{
    VTermPos position = {};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.vterm), &position);
    return position.row + 1;
}

bool penIsDefault(const VirtualTerminal& terminal)
{
    // The pen lives in the state layer, not in any cell, so this tells of colours left set even
    // when nothing has been written with them.
    VTermState* state = vterm_obtain_state(terminal.vterm);
    VTermValue foreground = {};
    VTermValue background = {};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
    return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) &&
           VTERM_COLOR_IS_DEFAULT_BG(&background.color);
}

std::string shownRowText(const VirtualTerminal& terminal, int row)
{
    std::string text;
    for (int column = 1; column <= terminal.columns; ++column) {
        int glyph = shownGlyph(terminal, column, row);
        text += glyph == GLYPH_NOT_CP437 ? '?' : static_cast<char>(glyph);
    }
    // For a row of blanks nothing is found, and npos + 1 wraps to 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string shownScreenText(const VirtualTerminal& terminal)
{
    std::string text;
    for (int row = 1; row <= terminal.rows; ++row) {
        // Appended in two: GCC 12 takes "text" + std::string for an overlapping copy.
        text += row > 1 ? "\n" : "";
        text += shownRowText(terminal, row);
    }
    return text;
}

ScreenSnapshot snapshotTerminal(const VirtualTerminal& terminal)
{
    ScreenSnapshot snapshot;
    snapshot.columns = terminal.columns;
    snapshot.rows = terminal.rows;
    for (int row = 1; row <= terminal.rows; ++row) {
        for (int column = 1; column <= terminal.columns; ++column) {
            snapshot.cells.push_back(shownCell(terminal, column, row));
        }
    }
    snapshot.cursorColumn = shownCursorColumn(terminal);
    snapshot.cursorRow = shownCursorRow(terminal);
    return snapshot;
}

// Built in the same order as snapshotTerminal. Colours are taken as they are, the model's being
// compared directly with what pcColor returns.
ScreenSnapshot snapshotModel()
{
    ScreenSnapshot snapshot;
    snapshot.columns = screenColumns();
    snapshot.rows = screenRows();
    for (int row = 1; row <= snapshot.rows; ++row) {
        for (int column = 1; column <= snapshot.columns; ++column) {
            snapshot.cells.push_back(ShownCell{glyphAsSent(cellGlyph(column, row)),
                                               cellForeground(column, row),
                                               cellBackground(column, row)});
        }
    }
    snapshot.cursorColumn = cursorColumn();
    snapshot.cursorRow = cursorRow();
    return snapshot;
}

std::string snapshotDifferences(const ScreenSnapshot& expected, const ScreenSnapshot& actual,
                                bool withCursor)
{
    // Checked before any cell: with different widths the same index would mean different places,
    // and the loop below could run past the end of the smaller snapshot.
    if (expected.columns != actual.columns || expected.rows != actual.rows) {
        return "size " + std::to_string(actual.columns) + "x" + std::to_string(actual.rows) +
               ", expected " + std::to_string(expected.columns) + "x" +
               std::to_string(expected.rows) + "\n";
    }
    std::string differences;
    int listed = 0;
    for (std::size_t index = 0; index < expected.cells.size(); ++index) {
        const ShownCell& want = expected.cells[index];
        const ShownCell& got = actual.cells[index];
        // A blank shows nothing of its foreground, so only its background must agree.
        if (want.glyph == got.glyph && want.background == got.background &&
            (want.glyph == ' ' || want.foreground == got.foreground)) {
            continue;
        }
        // Counts every difference but describes only the first eight, so the total below is still
        // right: ten differing cells give eight lines and then "10 cells differ in all".
        if (listed++ < MAX_DIFFERENCES_LISTED) {
            // Back from index to 1-based position: on 80 columns, index 85 is column 85 % 80 + 1 =
            // 6, row 85 / 80 + 1 = 2.
            auto column = static_cast<int>(index) % expected.columns + 1;
            auto row = static_cast<int>(index) / expected.columns + 1;
            differences += "cell (" + std::to_string(column) + "," + std::to_string(row) +
                           "): " + describeCell(got) + ", expected " + describeCell(want) + "\n";
        }
    }
    if (listed > MAX_DIFFERENCES_LISTED) {
        differences += std::to_string(listed) + " cells differ in all\n";
    }
    if (withCursor &&
        (expected.cursorColumn != actual.cursorColumn || expected.cursorRow != actual.cursorRow)) {
        differences += "cursor (" + std::to_string(actual.cursorColumn) + "," +
                       std::to_string(actual.cursorRow) + "), expected (" +
                       std::to_string(expected.cursorColumn) + "," +
                       std::to_string(expected.cursorRow) + ")\n";
    }
    return differences;
}

// Works from the stored cells alone, so it suits snapshots of the model and of the terminal alike.
// Unlike shownScreenText, it ends the last row with a newline too.
std::string snapshotText(const ScreenSnapshot& snapshot)
{
    std::string text;
    for (int row = 0; row < snapshot.rows; ++row) {
        std::string line;
        for (int column = 0; column < snapshot.columns; ++column) {
            int glyph =
                snapshot.cells[static_cast<std::size_t>(row * snapshot.columns + column)].glyph;
            line += glyph == GLYPH_NOT_CP437 ? '?' : static_cast<char>(glyph);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}
