// What the POSIX terminal device decides about the terminal it runs on, for tests to check.
#pragma once

#include <string_view>

// True when a terminal of this type (the TERM variable) is known to fill erased cells with the
// current background colour; false when it is known not to, or not known at all.
bool terminalErasesInColour(std::string_view term);

// Opens the console on the real terminal of standard input and output, refusing as
// startPlatformConsole says.
bool startTerminalConsole();
