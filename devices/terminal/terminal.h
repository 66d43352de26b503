// The POSIX terminal device: the console on the real terminal of standard input and output.
// What it decides about that terminal (erasing in colour) is in erase_colour.h.
#pragma once

// Opens the console on the real terminal of standard input and output, refusing as
// startPlatformConsole says.
bool startTerminalConsole();
