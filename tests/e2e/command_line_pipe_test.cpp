// The real program asked for its help and version, or given a mistake, with no terminal at
// all: standard input from /dev/null, standard output and error through pipes. It answers
// before it would look for a terminal, on the stream each answer belongs to.
#include "cli/command_line.h"
#include "e2e/run_program.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <sys/wait.h>

namespace
{

constexpr const char* STDOUT_ONLY = "2>/dev/null";
constexpr const char* STDERR_ONLY = "2>&1 >/dev/null";

struct PipedCase {
    const char* name;
    const char* arguments;
    const char* streams;
    std::string output;
    int status;
};

void PrintTo(const PipedCase& test, std::ostream* out)
{
    *out << test.name;
}

class CommandLineThroughAPipe : public ::testing::TestWithParam<PipedCase>
{
};

TEST_P(CommandLineThroughAPipe, AnswersWithoutATerminal)
{
    const Ran ran = runProgram(GetParam().arguments, GetParam().streams);
    EXPECT_EQ(ran.output, GetParam().output);
    EXPECT_EQ(ran.status, GetParam().status);
}

const std::string BAD_SPEED = "crawlix: bad value 'quick' for '--speed' (slow, normal or fast)\n"
                              "Try 'crawlix --help'.\n";

INSTANTIATE_TEST_SUITE_P(
    Requests, CommandLineThroughAPipe,
    ::testing::Values(
        PipedCase{"Help", "--help", STDOUT_ONLY, usageText(), 0},
        PipedCase{"HelpWritesNoError", "--help", STDERR_ONLY, "", 0},
        PipedCase{"Version", "--version", STDOUT_ONLY, versionText(), 0},
        PipedCase{"VersionShort", "-V", STDOUT_ONLY, versionText(), 0},
        PipedCase{"BadValueOnStandardError", "--speed=quick", STDERR_ONLY, BAD_SPEED, EXIT_USAGE},
        PipedCase{"BadValueWritesNoOutput", "--speed=quick", STDOUT_ONLY, "", EXIT_USAGE},
        PipedCase{"StrayArgument", "--buffered-turns again", STDERR_ONLY,
                  "crawlix: unexpected argument 'again'\nTry 'crawlix --help'.\n", EXIT_USAGE}),
    caseName<PipedCase>);

TEST(CommandLineVersion, NamesTheProgramAndItsVersionOnTheFirstLine)
{
    const std::string version = versionText();
    EXPECT_EQ(version.substr(0, version.find('\n')), "crawlix " CRAWLIX_VERSION);
}

} // namespace
