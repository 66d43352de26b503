// Reading the console's model of the screen (what a player would see, cell by cell), and how
// often the headless device was written to. The game never reads its own screen back; tests,
// the benchmark and tools do, and the shipped program has none of this.
#pragma once

#include "console/console_device.h"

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
// Write calls the headless device took since it was started.
long consoleWriteCount();
