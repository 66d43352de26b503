// The real program given a recording it cannot play: one line on standard error naming the
// problem, nothing on standard output (nothing drawn: the file is read before the terminal is
// looked at, so no terminal is needed), and a non-zero exit.
#include "e2e/run_program.h"
#include "record/recording.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

std::string goodHeader()
{
    std::string bytes;
    encodeRecordingHeader(RecordingHeader{5, false, 0, 1}, bytes);
    return bytes;
}

struct BadFile {
    const char* name;
    const char* file;     // in the test's folder
    std::string contents; // written unless the file is to be missing or a folder
    const char* problem;  // the line after "crawlix: ", '*' for the test's folder
};

void PrintTo(const BadFile& test, std::ostream* out)
{
    *out << test.name;
}

// Contents that stand for no file at all, and for a folder in the file's place.
const char* const MISSING = "<missing>";
const char* const FOLDER = "<folder>";

class ReplayRefused : public ::testing::TestWithParam<BadFile>
{
};

TEST_P(ReplayRefused, WithOneLineAndNothingDrawn)
{
    char folder[] = "/tmp/crawlix-replay-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/" + GetParam().file;
    const std::string contents = GetParam().contents;
    if (contents == FOLDER) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    } else if (contents != MISSING) {
        std::ofstream(path, std::ios::binary) << contents;
    }
    const Ran out = runProgram("--replay " + path, "2>/dev/null");
    const Ran err = runProgram("--replay " + path, "2>&1 >/dev/null");
    std::system(("rm -rf " + std::string(folder)).c_str());

    EXPECT_EQ(out.output, "");
    std::string problem = GetParam().problem;
    problem.replace(problem.find('*'), 1, folder);
    EXPECT_EQ(err.output, "crawlix: " + problem + "\n");
    EXPECT_EQ(err.status, EXIT_FAILURE);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayRefused,
    ::testing::Values(BadFile{"Missing", "gone.rec", MISSING,
                              "cannot read the recording '*/gone.rec': No such file or directory"},
                      BadFile{"Unreadable", "folder.rec", FOLDER,
                              "cannot read the recording '*/folder.rec': Is a directory"},
                      BadFile{"Empty", "empty.rec", "", "'*/empty.rec' is empty, not a recording"},
                      BadFile{"Truncated", "cut.rec", goodHeader().substr(0, 11),
                              "'*/cut.rec' is cut short: its header is not whole"},
                      BadFile{"Garbage", "notes.rec", "Dear diary, today I played crawlix.",
                              "'*/notes.rec' is not a crawlix recording"},
                      BadFile{
                          "NewerVersion", "new.rec",
                          goodHeader().substr(0, 8) + "\x07" + goodHeader().substr(9),
                          "'*/new.rec' was recorded by a newer crawlix; this one cannot play it"}),
    caseName<BadFile>);

} // namespace
