/*
 * Builds the screens that tests expect a terminal to show, as cells with a glyph and two colours.
 * Each builder starts from a blank screen or another builder's result and lays text over it: paint
 * places the cursor, and paintMore continues from wherever the last text ended. The order of calls
 * therefore decides both where text lands and where the cursor is left. Columns and rows count
 * from 1, and nothing here wraps, scrolls or checks bounds, so text has to fit the screen.
 */
#include "e2e/expected_screens.h"

#include "console/console.h"
#include "engine/game_state.h"

#include <string>

namespace
{

constexpr int TAB_WIDTH = 8;
// The pause banner in the middle of the board, its prompt two rows below.
constexpr int PAUSE_BANNER_COLUMN = 33;
constexpr int PAUSE_BANNER_ROW = 11;
// The 28-character prompt fills columns 26 to 53 and the 14-character banner 33 to 46, so both
// share one centre; changing either text means working out its column again.
constexpr int PAUSE_PROMPT_COLUMN = 26;
constexpr int PAUSE_PROMPT_ROW = 13;
// The legend starts two rows under the players question.
constexpr int LEGEND_ROW = 6;

// Cells are stored row by row: on an 80-column screen, column 3 of row 2 is index 82. The position
// must lie on the screen.
ShownCell& cellOf(ScreenSnapshot* screen, int column, int row)
{
    return screen->cells[static_cast<std::size_t>((row - 1) * screen->columns + column - 1)];
}

// Writes cells directly and leaves the cursor alone. Cells outside the frame keep the default
// colours, while the field inside becomes black.
void paintBoard(ScreenSnapshot* screen)
{
    for (int row = 1; row <= FRAME_ROWS; ++row) {
        for (int column = 1; column <= FRAME_COLUMNS; ++column) {
            bool frame = row == 1 || row == FRAME_ROWS || column == 1 || column == FRAME_COLUMNS;
            cellOf(screen, column, row) = frame ? ShownCell{' ', COLOR_LIGHT_BLUE, COLOR_LIGHT_BLUE}
                                                : ShownCell{' ', COLOR_BLACK, COLOR_BLACK};
        }
    }
}

} // namespace

ScreenSnapshot blankScreen(int columns, int rows)
{
    ScreenSnapshot screen;
    screen.columns = columns;
    screen.rows = rows;
    // Unpainted cells hold COLOR_DEFAULT, not COLOR_BLACK, so a builder has to paint even the
    // blanks that are expected in black.
    screen.cells.assign(static_cast<std::size_t>(columns * rows),
                        ShownCell{' ', COLOR_DEFAULT, COLOR_DEFAULT});
    screen.cursorColumn = 1;
    screen.cursorRow = 1;
    return screen;
}

void paint(ScreenSnapshot* screen, int column, int row, std::string_view text, int foreground,
           int background)
{
    screen->cursorColumn = column;
    screen->cursorRow = row;
    paintMore(screen, text, foreground, background);
}

void paintMore(ScreenSnapshot* screen, std::string_view text, int foreground, int background)
{
    for (char byte : text) {
        if (byte == '\n') {
            // A new line starts at column 1, not at the column that paint was given.
            screen->cursorColumn = 1;
            ++screen->cursorRow;
        } else if (byte == '\t') {
            // Tab stops are columns 1, 9, 17 and so on: from column 7 the cursor goes to 9, from 9
            // to 17. The skipped cells are not painted and keep what they had.
            screen->cursorColumn = ((screen->cursorColumn - 1) / TAB_WIDTH + 1) * TAB_WIDTH + 1;
        } else {
            // The unsigned cast keeps a glyph of 0x80 or above positive where char is signed.
            cellOf(screen, screen->cursorColumn, screen->cursorRow) =
                ShownCell{static_cast<unsigned char>(byte), foreground, background};
            ++screen->cursorColumn;
        }
    }
}

int boardScreenColumn(int boardColumn)
{
    return boardColumn + BOARD_SCREEN_OFFSET;
}

int boardScreenRow(int boardRow)
{
    return boardRow + BOARD_SCREEN_OFFSET;
}

ScreenSnapshot freshPlayingScreen(bool twoPlayers)
{
    ScreenSnapshot screen = blankScreen();
    paintBoard(&screen);
    const std::string head(1, static_cast<char>(GLYPH_HEAD));
    paint(&screen, boardScreenColumn(PLAYER1_START_COLUMN), boardScreenRow(START_ROW), head,
          COLOR_LIGHT_RED, COLOR_BLACK);
    if (twoPlayers) {
        paint(&screen, boardScreenColumn(PLAYER2_START_COLUMN), boardScreenRow(START_ROW), head,
              COLOR_LIGHT_MAGENTA, COLOR_BLACK);
    }
    // For two players the newline puts the second score in column 1 of the row below.
    paint(&screen, 1, SCORE_SCREEN_ROW, twoPlayers ? "Player 1: 0\nPlayer 2: 0" : "Score: 0",
          COLOR_LIGHT_GREEN, COLOR_BLACK);
    return screen;
}

void paintPause(ScreenSnapshot* screen)
{
    paint(screen, PAUSE_BANNER_COLUMN, PAUSE_BANNER_ROW, "Crawlix paused", COLOR_GREEN,
          COLOR_BLACK);
    paint(screen, PAUSE_PROMPT_COLUMN, PAUSE_PROMPT_ROW, "Press any key to continue...",
          COLOR_GREEN, COLOR_BLACK);
}

// The heading and its blank line take three rows, so the question stands on row 4 and leaves the
// cursor at column 34, where welcomeLegendScreen paints the echo.
ScreenSnapshot welcomeScreen()
{
    ScreenSnapshot screen = blankScreen();
    paint(&screen, 1, 1, "Welcome to Crawlix\n==================\n\n", COLOR_YELLOW, COLOR_BLACK);
    paintMore(&screen, "1 or 2 players, or exit? (1/2/X) ", COLOR_LIGHT_GREY, COLOR_BLACK);
    return screen;
}

ScreenSnapshot welcomeLegendScreen(bool twoPlayers)
{
    ScreenSnapshot screen = welcomeScreen();
    paintMore(&screen, twoPlayers ? "2" : "1", COLOR_DEFAULT, COLOR_DEFAULT); // the echo
    paint(&screen, 1, LEGEND_ROW, "Keys\n----\n", COLOR_WHITE, COLOR_BLACK);
    paintMore(&screen, "Arrows\t:Steer snake ", COLOR_LIGHT_GREY, COLOR_BLACK);
    // Each number takes the colour of that player's head in freshPlayingScreen. With one player,
    // the blank after "snake" still counts as a painted black cell.
    if (twoPlayers) {
        paintMore(&screen, "1", COLOR_LIGHT_RED, COLOR_BLACK);
        paintMore(&screen, "\nW,A,S,D\t:Steer snake ", COLOR_LIGHT_GREY, COLOR_BLACK);
        paintMore(&screen, "2", COLOR_LIGHT_MAGENTA, COLOR_BLACK);
    }
    paintMore(&screen,
              "\n   P\t:Pause\n   E\t:End game\n   R\t:Redraw screen\n   I\t:About "
              "information\n   H\t:Show this help\n   X\t:Exit\n\n",
              COLOR_LIGHT_GREY, COLOR_BLACK);
    paintMore(&screen, "Scores\n------\n", COLOR_WHITE, COLOR_BLACK);
    paintMore(&screen, "25 moves\t:+1 point\nTaking \"", COLOR_LIGHT_GREY, COLOR_BLACK);
    paintMore(&screen, "\x0F", COLOR_LIGHT_GREEN, COLOR_BLACK);
    paintMore(&screen, "\"\t:+10 points", COLOR_LIGHT_GREY, COLOR_BLACK);
    if (twoPlayers) {
        // Two tabs carry the text to column 17, in line with the points above; this extra row also
        // moves the prompt down by one.
        paintMore(&screen, "\nDying\t\t:-5 points", COLOR_LIGHT_GREY, COLOR_BLACK);
    }
    paintMore(&screen, "\n\nPress any key to continue...", COLOR_LIGHT_GREY, COLOR_BLACK);
    return screen;
}

ScreenSnapshot gameOverScreen(std::string_view resultLines, bool counted)
{
    ScreenSnapshot screen = blankScreen();
    paint(&screen, 1, 1, "Game Over\n=========\n\n", COLOR_YELLOW, COLOR_BLACK);
    paintMore(&screen, resultLines, COLOR_WHITE, COLOR_BLACK);
    paintMore(&screen, "\n\n", COLOR_LIGHT_GREY, COLOR_BLACK);
    // Remembers where the prompt belongs, because painting the count moves the cursor. With a
    // single result line on row 4, that is column 1 of row 6.
    int column = screen.cursorColumn;
    int row = screen.cursorRow;
    if (counted) {
        // The last count ("Wait 1 second(s)..." and its 20 blanks) lies under the prompt.
        paintMore(&screen, "Wait 1 second(s)...                    ", COLOR_LIGHT_GREY,
                  COLOR_BLACK);
    }
    // Has to come after the count: the prompt covers 28 of its 39 cells, and columns 29 to 39 stay
    // as black blanks.
    paint(&screen, column, row, "Press any key to continue...", COLOR_LIGHT_GREY, COLOR_BLACK);
    return screen;
}

ScreenSnapshot farewellScreen()
{
    ScreenSnapshot screen = blankScreen();
    paint(&screen, 1, 1, "Thanks for playing Crawlix\n==========================", COLOR_YELLOW,
          COLOR_BLACK);
    // The tabs leave default-coloured cells before the indented lines, which start at columns 9
    // and 17.
    paintMore(&screen,
              "\n\nVorticade\n\tPowered by Quorvex 2.4.3.2\n\t\tWritten in C++ for terminals "
              "everywhere\n\nPress any key to continue...",
              COLOR_LIGHT_GREY, COLOR_BLACK);
    return screen;
}
