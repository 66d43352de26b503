// Which terminals the POSIX terminal device trusts to fill erased cells with the background
// colour: the families known to, those whose terminfo entry says so, and no others; and no
// entry, however hostile, can make it wait or read without end. POSIX-only, with the
// pseudo-terminal tests.
#include "devices/terminal/erase_colour.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

struct TermCase {
    const char* term;
    bool erasesInColour;
};

void PrintTo(const TermCase& test, std::ostream* out)
{
    *out << test.term;
}

class KnownTerminals : public ::testing::TestWithParam<TermCase>
{
};

TEST_P(KnownTerminals, EraseInColourOnlyWhereKnownTo)
{
    EXPECT_EQ(terminalErasesInColour(GetParam().term), GetParam().erasesInColour);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, KnownTerminals,
    ::testing::Values(TermCase{"xterm-256color", true}, TermCase{"xterm", true},
                      TermCase{"linux", true}, TermCase{"rxvt-unicode-256color", true},
                      TermCase{"tmux-256color", true}, TermCase{"tmux", true},
                      // GNU screen erases in its own colours unless told otherwise.
                      TermCase{"screen", false}, TermCase{"screen-256color", false},
                      TermCase{"screen.xterm-256color", false},
                      TermCase{"screen-256color-bce", true}, TermCase{"vt100", false},
                      TermCase{"dumb", false}, TermCase{"", false},
                      TermCase{"crawlix-unheard-of", false}, TermCase{"../x/xterm", false}),
    [](const ::testing::TestParamInfo<TermCase>& test) {
        std::string name;
        for (const char* letter = test.param.term; *letter != '\0'; ++letter) {
            name += std::isalnum(static_cast<unsigned char>(*letter)) ? *letter : '_';
        }
        return name.empty() ? std::string("Empty") : name;
    });

// Each source of the answer, and their order, on a terminfo folder the test makes: what the
// machine has installed plays no part. An entry of the given kind is written under the name's
// first letter (or its code in hexadecimal) before the answer is asked.
enum EntryKind {
    NO_ENTRY,
    BCE_SET,          // a compiled entry with background-colour-erase
    BCE_CLEAR,        // ... without it
    BCE_SET_32BIT,    // the format with 32-bit numbers, flag set
    BCE_SET_IN_HEX,   // flag set, under the hexadecimal subfolder
    TOO_FEW_BOOLEANS, // an entry that ends its booleans before the flag
    WRONG_MAGIC,      // the flag's byte set, but a header that is not terminfo's
    NOT_TERMINFO,     // text
    HUGE_ENTRY,       // flag set, but larger than any compiled entry can be
    FIFO,             // a named pipe nobody writes to: opening it for reading would block
    ENDLESS_DEVICE,   // a link to /dev/zero: reading it never ends
};

struct EntryCase {
    const char* name;
    const char* term;
    EntryKind entry;
    bool erasesInColour;
};

void PrintTo(const EntryCase& test, std::ostream* out)
{
    *out << test.name;
}

constexpr int TERMINFO_MAGIC = 0432;
constexpr int TERMINFO_MAGIC_32BIT_NUMBERS = 01036;
constexpr int BCE_BOOLEAN = 28;
constexpr int STANDARD_BOOLEANS = 38;
constexpr std::size_t LARGER_THAN_ANY_ENTRY = 40000;

std::string compiledEntry(const std::string& term, int magic, int booleans, bool bce)
{
    const std::string names = term + "|a terminal made up for a test";
    std::string entry;
    auto number = [&](int value) {
        entry += static_cast<char>(value & 0xff);
        entry += static_cast<char>(value >> 8);
    };
    number(magic);
    number(static_cast<int>(names.size()) + 1);
    number(booleans);
    number(0); // numbers
    number(0); // strings
    number(0); // string table
    entry += names;
    entry += '\0';
    for (int boolean = 0; boolean < booleans; ++boolean) {
        entry += static_cast<char>(boolean == BCE_BOOLEAN && bce ? 1 : 0);
    }
    return entry;
}

class OwnTerminfo : public ::testing::TestWithParam<EntryCase>
{
  protected:
    void SetUp() override
    {
        folder = testing::TempDir() + "crawlix_terminfo_" + std::to_string(::getpid());
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void writeEntry(const std::string& term, EntryKind kind)
    {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
        const std::string subfolder =
            folder + "/" + (kind == BCE_SET_IN_HEX ? std::string(hex) : term.substr(0, 1));
        std::filesystem::create_directories(subfolder);
        const std::string path = subfolder + "/" + term;
        std::string entry;
        switch (kind) {
        case NO_ENTRY:
            return;
        case BCE_SET:
        case BCE_SET_IN_HEX:
            entry = compiledEntry(term, TERMINFO_MAGIC, STANDARD_BOOLEANS, true);
            break;
        case BCE_CLEAR:
            entry = compiledEntry(term, TERMINFO_MAGIC, STANDARD_BOOLEANS, false);
            break;
        case BCE_SET_32BIT:
            entry = compiledEntry(term, TERMINFO_MAGIC_32BIT_NUMBERS, STANDARD_BOOLEANS, true);
            break;
        case TOO_FEW_BOOLEANS:
            entry = compiledEntry(term, TERMINFO_MAGIC, BCE_BOOLEAN - 8, true);
            break;
        case WRONG_MAGIC:
            entry = compiledEntry(term, TERMINFO_MAGIC + 1, STANDARD_BOOLEANS, false);
            break;
        case NOT_TERMINFO:
            entry = "not a terminfo entry at all";
            break;
        case HUGE_ENTRY:
            entry = compiledEntry(term, TERMINFO_MAGIC, STANDARD_BOOLEANS, true);
            entry.resize(LARGER_THAN_ANY_ENTRY, '\0');
            break;
        case FIFO:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            return;
        case ENDLESS_DEVICE:
            std::filesystem::create_symlink("/dev/zero", path);
            return;
        }
        std::ofstream(path, std::ios::binary) << entry;
    }

    std::string folder;
};

TEST_P(OwnTerminfo, TheFirstSourceThatKnowsAnswers)
{
    writeEntry(GetParam().term, GetParam().entry);
    EXPECT_EQ(erasesInColour(GetParam().term, {folder}), GetParam().erasesInColour);
}

// A name in the families' list tells an entry that is read as "no" (the answer is no) from
// one that is ignored (the list answers yes).
INSTANTIATE_TEST_SUITE_P(
    Entries, OwnTerminfo,
    ::testing::Values(EntryCase{"SaysSo", "crawlix-erasing", BCE_SET, true},
                      EntryCase{"SaysNot", "crawlix-plain", BCE_CLEAR, false},
                      EntryCase{"ThirtyTwoBitNumbers", "crawlix-wide", BCE_SET_32BIT, true},
                      EntryCase{"UnderItsHexadecimalFolder", "crawlix-hex", BCE_SET_IN_HEX, true},
                      EntryCase{"TooShortToHoldTheFlagMeansNo", "xterm", TOO_FEW_BOOLEANS, false},
                      EntryCase{"OverrulesTheFamilyList", "xterm", BCE_CLEAR, false},
                      EntryCase{"NoEntryLeavesItToTheFamilyList", "xterm", NO_ENTRY, true},
                      EntryCase{"NoEntryAndNoFamilyMeansNo", "crawlix-unheard-of", NO_ENTRY, false},
                      EntryCase{"ScreenWithoutAnEntryMeansNo", "screen", NO_ENTRY, false},
                      EntryCase{"TmuxFamilyOverrulesItsEntry", "tmux-256color", BCE_CLEAR, true},
                      EntryCase{"AWrongHeaderIsIgnored", "linux", WRONG_MAGIC, true},
                      EntryCase{"AWrongHeaderIsNoYes", "crawlix-wrong", WRONG_MAGIC, false},
                      EntryCase{"TextIsIgnored", "linux", NOT_TERMINFO, true},
                      EntryCase{"AHugeFileIsNotRead", "crawlix-huge", HUGE_ENTRY, false},
                      EntryCase{"AHugeFileIsIgnored", "linux", HUGE_ENTRY, true},
                      EntryCase{"AFifoIsNotOpenedToWait", "linux", FIFO, true},
                      EntryCase{"AnEndlessDeviceIsNotRead", "linux", ENDLESS_DEVICE, true},
                      EntryCase{"APathIsNoName", "../x/xterm", NO_ENTRY, false},
                      EntryCase{"NoNameMeansNo", "", NO_ENTRY, false}),
    [](const ::testing::TestParamInfo<EntryCase>& test) { return std::string(test.param.name); });

// Where entries are looked for, first to last, as the terminfo library looks.
TEST(TerminfoFolders, OwnFolderThenHomeThenTheListThenTheSystem)
{
    const char* names[] = {"TERMINFO", "HOME", "TERMINFO_DIRS"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value != nullptr ? value : "\x01");
    }
    ::setenv("TERMINFO", "/own", 1);
    ::setenv("HOME", "/home/player", 1);
    ::setenv("TERMINFO_DIRS", "/first::/second", 1);
    const std::vector<std::string> folders = terminfoFolders();
    for (const auto& [name, value] : saved) {
        if (value == "\x01") {
            ::unsetenv(name.c_str());
        } else {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ASSERT_GE(folders.size(), 5U);
    EXPECT_EQ(std::vector<std::string>(folders.begin(), folders.begin() + 4),
              (std::vector<std::string>{"/own", "/home/player/.terminfo", "/first", "/second"}));
    EXPECT_EQ(folders.back().rfind('/', 0), 0U) << "the system's folders come last";
}

} // namespace
