// Reading the console's model of the screen (what a player would see, cell by cell) and how
// much it sent. The game never reads its own screen back; tests, the benchmark and devices
// that keep a record of the screen do.
#pragma once

#include <string>

int screenColumns();
int screenRows();
unsigned char cellGlyph(int column, int row);
int cellForeground(int column, int row);
int cellBackground(int column, int row);
// A row's glyph bytes, trailing blanks removed.
std::string rowText(int row);
// The whole screen: every row's text joined by '\n'.
std::string screenText();
// The lowest row showing anything (a glyph, or a blank in a colour), 0 when none does; while
// the game holds for a window too small, the notice's last row.
int lastDrawnRow();
// Calls made on the device to write bytes or paint cells since the console was opened.
long consoleWriteCount();
