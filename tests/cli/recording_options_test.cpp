// --record and --replay: the files they name, with any game for --record and alone for
// --replay, and the mistakes named in one line.
#include "cli/command_line.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Parses command lines that use --record or --replay and compares the message and both file names
// with the row. All three are compared even when the line is refused, so a refusal must leave both
// names empty.
struct FilesCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* record;
    const char* replay;
    const char* problem;
};

void PrintTo(const FilesCase& test, std::ostream* out)
{
    *out << test.name;
}

class RecordingOptions : public ::testing::TestWithParam<FilesCase>
{
};

TEST_P(RecordingOptions, NameTheFilesOrTheMistake)
{
    // Filled completely before pointers are taken, since growth could move the strings.
    std::vector<std::string> storage{"crawlix"};
    storage.insert(storage.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const CommandLine line = parseCommandLine(static_cast<int>(storage.size()), argv.data(), false);
    EXPECT_EQ(line.problem, GetParam().problem);
    // In "ReplayAndRecord" the files a and b are given, yet both names are expected to be empty.
    EXPECT_EQ(line.files.record, GetParam().record);
    EXPECT_EQ(line.files.replay, GetParam().replay);
}

// Shared by two rows: the message is the same whether --replay meets --record or --host.
const char* const REPLAY_ALONE = "crawlix: option '--replay' plays a recording alone: not with "
                                 "'--record', '--host', '--join' or '--serve'";

// Recording goes with a local game or with --join, but not with --serve. The file may follow
// --record after a space or an "=", and --replay without one is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, RecordingOptions,
    ::testing::Values(
        FilesCase{"Record", {"--record", "duel.rec", "--computer=hard"}, "duel.rec", "", ""},
        FilesCase{"RecordOnline", {"--join=host", "--record=game.rec"}, "game.rec", "", ""},
        FilesCase{"Replay", {"--replay=duel.rec"}, "", "duel.rec", ""},
        FilesCase{"ReplayAndRecord", {"--replay=a", "--record=b"}, "", "", REPLAY_ALONE},
        FilesCase{"ReplayOnline", {"--host", "--replay=a"}, "", "", REPLAY_ALONE},
        FilesCase{"RecordTheServer",
                  {"--serve", "--record=a"},
                  "",
                  "",
                  "crawlix: option '--record' records a game: not with '--serve'"},
        FilesCase{
            "ReplayWithoutFile", {"--replay"}, "", "", "crawlix: option '--replay' needs a value"}),
    caseName<FilesCase>);

} // namespace
