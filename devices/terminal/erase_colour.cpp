// Whether a POSIX terminal erases in colour: the families known to, the terminal's compiled
// terminfo entry read safely (only a regular file of an entry's size), and the one order in
// which they are asked.
#include "devices/terminal/erase_colour.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Whether the terminal fills erased cells with the current background colour decides whether
// blank runs may go out as erases. A wrong yes would show blanks in the wrong colour, so the
// answer is yes only where it is known. ERASE_SOURCES below is the one place that says in which
// order the sources are asked.

namespace
{

// Families that erase in colour whatever their terminfo entry says. tmux does, although its
// entries leave the capability out.
constexpr std::string_view ERASING_IN_COLOUR_PREFIXES[] = {"tmux"};

// Families that erase in colour, for when their terminfo entry cannot be read.
constexpr std::string_view ERASING_IN_COLOUR_NAMES[] = {"xterm",         "xterm-256color",
                                                        "xterm-direct",  "xterm-kitty",
                                                        "xterm-ghostty", "xterm-debian",
                                                        "xterm-xfree86", "xterm-new",
                                                        "linux",         "rxvt",
                                                        "rxvt-unicode",  "rxvt-unicode-256color",
                                                        "vte",           "vte-256color",
                                                        "gnome",         "gnome-256color",
                                                        "konsole",       "konsole-256color",
                                                        "alacritty",     "foot",
                                                        "putty",         "putty-256color",
                                                        "screen-bce",    "screen-256color-bce"};

// The compiled terminfo format: a header of six little-endian 16-bit numbers (magic, size of
// the names, number of booleans, ...), the names, then one byte per boolean capability.
constexpr int TERMINFO_MAGIC = 0432;
constexpr int TERMINFO_MAGIC_32BIT_NUMBERS = 01036;
constexpr std::size_t TERMINFO_HEADER_BYTES = 12;
constexpr std::size_t BCE_BOOLEAN = 28; // its place among the standard boolean capabilities
constexpr int BYTE_BITS = 8;
// The largest compiled entry, in the extended format; anything bigger is no entry.
constexpr std::size_t MOST_TERMINFO_BYTES = 32768;

int headerNumber(std::string_view entry, std::size_t number)
{
    auto low = static_cast<unsigned char>(entry[2 * number]);
    auto high = static_cast<unsigned char>(entry[2 * number + 1]);
    return low | high << BYTE_BITS;
}

// Only a regular file of at most an entry's size is read: a FIFO would block the open or the
// read, and a device could pour out bytes without end. Opened without blocking, then checked
// on what was opened.
std::string readEntryFile(const std::string& path)
{
    std::string contents;
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0) {
        return contents;
    }
    struct stat status = {};
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) <= MOST_TERMINFO_BYTES) {
        char buffer[4096];
        for (ssize_t got; contents.size() <= MOST_TERMINFO_BYTES &&
                          (got = ::read(file, buffer, sizeof buffer)) > 0;) {
            contents.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(file);
    return contents.size() <= MOST_TERMINFO_BYTES ? contents : std::string();
}

bool namedIn(std::string_view name, const std::string_view* names, std::size_t count)
{
    return std::find(names, names + count, name) != names + count;
}

EraseAnswer fromFamilyPrefix(std::string_view term, const std::vector<std::string>&)
{
    for (std::string_view prefix : ERASING_IN_COLOUR_PREFIXES) {
        if (term.substr(0, prefix.size()) == prefix) {
            return ERASE_YES;
        }
    }
    return ERASE_UNKNOWN;
}

// Entries sit under their first letter, or its code in hexadecimal on some systems.
EraseAnswer fromTerminfoFolders(std::string_view term, const std::vector<std::string>& folders)
{
    if (term.empty() || term.find('/') != std::string_view::npos || term[0] == '.') {
        return ERASE_UNKNOWN;
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& folder : folders) {
        for (const std::string& subfolder : {std::string(1, term[0]), std::string(hex)}) {
            EraseAnswer answer = terminfoEntryErasesInColour(
                readEntryFile(folder + "/" + subfolder + "/" + std::string(term)));
            if (answer != ERASE_UNKNOWN) {
                return answer;
            }
        }
    }
    return ERASE_UNKNOWN;
}

EraseAnswer fromFamilyName(std::string_view term, const std::vector<std::string>&)
{
    return namedIn(term, ERASING_IN_COLOUR_NAMES, std::size(ERASING_IN_COLOUR_NAMES))
               ? ERASE_YES
               : ERASE_UNKNOWN;
}

// The sources, asked in this order; the first that knows answers, and where none does the
// answer is no (spaces are always right).
using EraseSource = EraseAnswer (*)(std::string_view term, const std::vector<std::string>& folders);
constexpr EraseSource ERASE_SOURCES[] = {
    fromFamilyPrefix,    // a family that erases in colour whatever its entry says
    fromTerminfoFolders, // the terminal's own terminfo entry
    fromFamilyName,      // a family known to, for when its entry cannot be read
};

} // namespace

EraseAnswer terminfoEntryErasesInColour(std::string_view entry)
{
    if (entry.size() < TERMINFO_HEADER_BYTES) {
        return ERASE_UNKNOWN;
    }
    int magic = headerNumber(entry, 0);
    if (magic != TERMINFO_MAGIC && magic != TERMINFO_MAGIC_32BIT_NUMBERS) {
        return ERASE_UNKNOWN;
    }
    auto namesSize = static_cast<std::size_t>(headerNumber(entry, 1));
    auto booleans = static_cast<std::size_t>(headerNumber(entry, 2));
    std::size_t at = TERMINFO_HEADER_BYTES + namesSize + BCE_BOOLEAN;
    if (booleans <= BCE_BOOLEAN || at >= entry.size()) {
        return ERASE_NO;
    }
    return entry[at] == 1 ? ERASE_YES : ERASE_NO;
}

// The folders terminfo entries are looked up in, in the order the terminfo library uses.
std::vector<std::string> terminfoFolders()
{
    std::vector<std::string> folders;
    if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') {
        folders.emplace_back(own);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folders.push_back(std::string(home) + "/.terminfo");
    }
    const char* listed = std::getenv("TERMINFO_DIRS");
    std::string list = listed != nullptr ? listed : "";
    for (std::size_t start = 0; start <= list.size() && !list.empty();) {
        std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start) {
            folders.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                               "/usr/lib/terminfo", "/usr/share/lib/terminfo"}) {
        folders.emplace_back(system);
    }
    return folders;
}

bool erasesInColour(std::string_view term, const std::vector<std::string>& folders)
{
    for (EraseSource source : ERASE_SOURCES) {
        if (EraseAnswer answer = source(term, folders); answer != ERASE_UNKNOWN) {
            return answer == ERASE_YES;
        }
    }
    return false;
}

bool terminalErasesInColour(std::string_view term)
{
    return erasesInColour(term, terminfoFolders());
}
