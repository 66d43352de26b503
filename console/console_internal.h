// The console's one record, shared by the core's files (console.cpp: the model and drawing;
// input.cpp: keys and the waits between them). Devices and the game never include this.
#pragma once

#include "console/console.h"
#include "console/console_device.h"
#include "console/console_record.h"

extern ConsoleRecord console;

// The model as the device is shown it.
Screen modelScreen();
// The device catches up with the model (unless the game is held) and the written span resets.
void flushOutput();
// Answers a resize or a return from a stop before anything is drawn or waited on.
void serviceTerminal();
void prepareToWait();
void lineFeed();
void writeGlyph(unsigned char glyph, int foreground, int background);
