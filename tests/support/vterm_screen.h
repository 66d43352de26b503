// A terminal emulator inside the test: the bytes a program wrote go in, the screen a player
// would see comes out, cell by cell and in the console's own terms (code page 437 glyph bytes,
// PC palette indices). Snapshots of that screen and of the console's model compare directly,
// so any drift between what the console believes and what a terminal shows is caught.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// A colour outside the 16-colour palette (256-colour index or RGB): the game never sends one.
constexpr int COLOR_NOT_PC = -2;
// A code point with no code page 437 byte.
constexpr int GLYPH_NOT_CP437 = -1;

struct VirtualTerminal {
    VTerm* vterm = nullptr;
    VTermScreen* screen = nullptr;
    int columns = 0;
    int rows = 0;
    bool cursorVisible = true; // DECTCEM, as the program last set it
};

void openVirtualTerminal(VirtualTerminal* terminal, int columns, int rows);
void closeVirtualTerminal(VirtualTerminal* terminal);
void feedVirtualTerminal(VirtualTerminal* terminal, std::string_view bytes);
// As a window resize: what fits stays, the rest is cut off.
void resizeVirtualTerminal(VirtualTerminal* terminal, int columns, int rows);

// Cells are 1-based like the console's. A cell nothing was written to shows as a blank.
std::string shownUtf8(const VirtualTerminal& terminal, int column, int row);
int shownGlyph(const VirtualTerminal& terminal, int column, int row);
// PC palette index 0-15, COLOR_DEFAULT for the terminal's own colour, or COLOR_NOT_PC.
int shownForeground(const VirtualTerminal& terminal, int column, int row);
int shownBackground(const VirtualTerminal& terminal, int column, int row);
int shownCursorColumn(const VirtualTerminal& terminal);
int shownCursorRow(const VirtualTerminal& terminal);
// True when text written now would come out in the terminal's own colours.
bool penIsDefault(const VirtualTerminal& terminal);
// A row as code page 437 bytes ('?' for anything else), trailing blanks removed.
std::string shownRowText(const VirtualTerminal& terminal, int row);
// Every row's text joined by '\n'.
std::string shownScreenText(const VirtualTerminal& terminal);

struct ShownCell {
    int glyph;      // code page 437 byte; a blank is ' '
    int foreground; // as shownForeground
    int background;
};

struct ScreenSnapshot {
    int columns = 0;
    int rows = 0;
    std::vector<ShownCell> cells; // row by row
    int cursorColumn = 0;
    int cursorRow = 0;
};

ScreenSnapshot snapshotTerminal(const VirtualTerminal& terminal);
// The console's model of the screen, as the game drew it, each glyph as the character the
// console sends for it (so bytes drawn as blanks read as ' ').
ScreenSnapshot snapshotModel();
// Empty when both show the same everywhere, as a player sees it: a blank's foreground does
// not show (and, if asked, the cursor must be in the same place); otherwise a few lines
// naming the first cells that differ.
std::string snapshotDifferences(const ScreenSnapshot& expected, const ScreenSnapshot& actual,
                                bool withCursor);
// The snapshot's rows as text, for failure messages.
std::string snapshotText(const ScreenSnapshot& snapshot);
