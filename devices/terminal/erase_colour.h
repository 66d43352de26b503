// Whether a POSIX terminal fills erased cells with the current background colour, from its
// type (the TERM variable) and its terminfo entry: what the terminal device decides, here for
// tests and the fuzzer to check on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when a terminal of this type (the TERM variable) is known to fill erased cells with the
// current background colour; false when it is known not to, or not known at all.
bool terminalErasesInColour(std::string_view term);

// The same answer with the terminfo entries looked up in the given folders only.
bool erasesInColour(std::string_view term, const std::vector<std::string>& terminfoFolders);
// The folders the terminal's terminfo entries are looked up in, first to last: TERMINFO,
// ~/.terminfo, each of TERMINFO_DIRS, then the system's.
std::vector<std::string> terminfoFolders();

enum EraseAnswer { ERASE_UNKNOWN, ERASE_NO, ERASE_YES };
// What a compiled terminfo entry's bytes say of erasing in colour; ERASE_UNKNOWN when they are
// no entry at all.
EraseAnswer terminfoEntryErasesInColour(std::string_view entry);
