// Which terminals the POSIX terminal device trusts to fill erased cells with the background
// colour: the families known to, those whose terminfo entry says so, and no others. POSIX-only,
// with the pseudo-terminal tests.
#include "devices/terminal/terminal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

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

// A compiled terminfo entry of the given name with the background-colour-erase flag set or
// not, in a folder of its own that TERMINFO points to.
class OwnTerminfo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = testing::TempDir() + "crawlix_terminfo";
        std::filesystem::create_directories(folder + "/c");
        const char* previous = std::getenv("TERMINFO");
        saved = previous != nullptr ? previous : "";
        hadTerminfo = previous != nullptr;
        ::setenv("TERMINFO", folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTerminfo) {
            ::setenv("TERMINFO", saved.c_str(), 1);
        } else {
            ::unsetenv("TERMINFO");
        }
        std::filesystem::remove_all(folder);
    }

    void writeEntry(const std::string& name, int booleans, bool backgroundColourErase)
    {
        const std::string names = name + "|a terminal made up for a test";
        std::string entry;
        auto number = [&](int value) {
            entry += static_cast<char>(value & 0xff);
            entry += static_cast<char>(value >> 8);
        };
        number(0432); // the magic number of the format
        number(static_cast<int>(names.size()) + 1);
        number(booleans);
        number(0); // numbers
        number(0); // strings
        number(0); // string table
        entry += names;
        entry += '\0';
        for (int boolean = 0; boolean < booleans; ++boolean) {
            entry += static_cast<char>(boolean == 28 && backgroundColourErase ? 1 : 0);
        }
        std::ofstream(folder + "/c/" + name, std::ios::binary) << entry;
    }

    std::string folder;
    std::string saved;
    bool hadTerminfo = false;
};

TEST_F(OwnTerminfo, AnEntryThatSaysSoIsBelieved)
{
    writeEntry("crawlix-erasing", 38, true);
    EXPECT_TRUE(terminalErasesInColour("crawlix-erasing"));
}

TEST_F(OwnTerminfo, AnEntryWithoutTheFlagIsBelievedToo)
{
    writeEntry("crawlix-plain", 38, false);
    EXPECT_FALSE(terminalErasesInColour("crawlix-plain"));
}

TEST_F(OwnTerminfo, AnEntryTooShortToHoldTheFlagMeansNo)
{
    writeEntry("crawlix-short", 20, true);
    EXPECT_FALSE(terminalErasesInColour("crawlix-short"));
}

TEST_F(OwnTerminfo, AnEntryThatIsNotTerminfoIsIgnored)
{
    std::ofstream(folder + "/c/crawlix-garbage") << "not a terminfo entry at all";
    EXPECT_FALSE(terminalErasesInColour("crawlix-garbage"));
}

} // namespace
