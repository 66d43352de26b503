// The screens a player should see, built cell by cell (glyph, foreground, background) so a
// test compares a terminal's whole screen at once: text, colours, and the cells a tab skips.
#pragma once

#include "engine/game_state.h"
#include "support/vterm_screen.h"

#include <string_view>

constexpr int PLAY_COLUMNS = 80;
constexpr int PLAY_ROWS = 25;
// Where a new game puts the heads, on the board.
constexpr int START_ROW = 10;
constexpr int PLAYER1_START_COLUMN = 40;
constexpr int PLAYER2_START_COLUMN = 35;
// The light blue frame round the board, from the top left of the screen.
constexpr int FRAME_COLUMNS = BOARD_COLUMNS + 2;
constexpr int FRAME_ROWS = BOARD_ROWS + 2;

// A screen of blanks in the terminal's own colours.
ScreenSnapshot blankScreen(int columns = PLAY_COLUMNS, int rows = PLAY_ROWS);
// Writes code page 437 text from (column, row) in one colour, as the console does: a tab skips
// to the next stop without touching the cells it passes, a line break goes to column 1 below.
// The cursor is left after the text.
void paint(ScreenSnapshot* screen, int column, int row, std::string_view text, int foreground,
           int background);
// Goes on from the cursor.
void paintMore(ScreenSnapshot* screen, std::string_view text, int foreground, int background);

// A fresh game's playing screen: the light blue frame, every board cell black, the heads at
// their starting cells and the score lines at 0.
ScreenSnapshot freshPlayingScreen(bool twoPlayers);
// The pause banner and its prompt, drawn over the playing screen.
void paintPause(ScreenSnapshot* screen);

// The welcome menu at its first question.
ScreenSnapshot welcomeScreen();
// The welcome menu after the players were chosen, showing the key and score legend.
ScreenSnapshot welcomeLegendScreen(bool twoPlayers);
// The game-over screen at its prompt: the result line (one player: "You died with 0 points.")
// or the two-player lines, after a countdown when `counted`.
ScreenSnapshot gameOverScreen(std::string_view resultLines, bool counted);
// The farewell screen at its prompt.
ScreenSnapshot farewellScreen();

// Board cell (column, row) shows at this screen cell.
int boardScreenColumn(int boardColumn);
int boardScreenRow(int boardRow);
