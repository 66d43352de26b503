// The command line as one table: every option in its long, short, "=" and separate forms,
// what each leaves in the play options, and the one line each mistake is told in.
#include "cli/command_line.h"
#include "engine/game_loop.h"
#include "engine/play_options.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

// Runs parseCommandLine over two tables of argument lists and checks the help text from usageText.
// Each table has a row type, a PrintTo for it, an empty fixture and one parameterised test that
// rebuilds argc and argv from the row, parses once and compares the result with the row's other
// fields. The first table covers play options, help, version and refusals; the second covers the
// online roles and their addresses. Messages are compared in full, so rewording one in the parser
// means changing its row here too. The plain tests cover repeated parsing and the help text.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments; // after the program's name
    bool slashHelp;
    CommandLineRequest request;
    PlayOptions options;      // what REQUEST_PLAY leaves
    const char* problem = ""; // the line for REQUEST_REFUSED
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandLineCase. Without it a failing row would be shown as raw bytes instead of by its name.
void PrintTo(const CommandLineCase& test, std::ostream* out)
{
    *out << test.name;
}

// Takes whatever defaults PlayOptions declares, so the rows "None" and "SpeedNormal" together
// require --speed=normal to equal giving no option. It also fills the options of help, version and
// refused rows, where it is not compared.
constexpr PlayOptions DESIGNED{};
// The values are positional: ticks per step, buffered turns, computer level. Reordering the fields
// of PlayOptions means reordering these constants as well.
constexpr PlayOptions SLOW{TICKS_PER_STEP_SLOW, false, COMPUTER_OFF};
constexpr PlayOptions FAST{TICKS_PER_STEP_FAST, false, COMPUTER_OFF};
constexpr PlayOptions BUFFERED{TICKS_PER_STEP, true, COMPUTER_OFF};
constexpr PlayOptions EASY{TICKS_PER_STEP, false, COMPUTER_EASY};
constexpr PlayOptions NORMAL{TICKS_PER_STEP, false, COMPUTER_NORMAL};
constexpr PlayOptions HARD{TICKS_PER_STEP, false, COMPUTER_HARD};
// Expected by the row "Everything", which sets all three options in one command line and so shows
// that a later option does not reset what an earlier one set.
constexpr PlayOptions ALL{TICKS_PER_STEP_FAST, true, COMPUTER_HARD};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase>
{
};

// Runs once per row. The request and the problem are compared for every row, so an accepted line,
// help and version included, must also leave the problem empty.
TEST_P(CommandLineTable, ReadsTheOptionsOrNamesTheMistake)
{
    const CommandLineCase& test = GetParam();
    // By convention argv[0] is the program's name, so a row's own arguments start at argv[1]. The
    // vector must be complete before any pointer into it is taken: growing it later could move the
    // strings and leave argv pointing at freed memory.
    std::vector<std::string> storage{"crawlix"};
    storage.insert(storage.end(), test.arguments.begin(), test.arguments.end());
    std::vector<char*> argv;
    // The loop variable has to be a reference. A copy would be destroyed at the end of each pass,
    // and its pointer in argv with it.
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    // Ends the array as main's argv ends, with argv[argc] null. It goes into argv only, so the
    // count taken from storage leaves it out: {"--speed", "fast"} gives argc 3 and four pointers.
    argv.push_back(nullptr);

    // Whether "/?" asks for help is passed in rather than found out from the platform, so both
    // answers are tested everywhere: with true it is REQUEST_HELP, with false an unexpected
    // argument.
    const CommandLine line =
        parseCommandLine(static_cast<int>(storage.size()), argv.data(), test.slashHelp);
    EXPECT_EQ(line.request, test.request);
    EXPECT_EQ(line.problem, test.problem);
    // Options count only when a game is to start. "HelpAfterOptions" passes --speed=fast and still
    // lists DESIGNED, which is mere filler there.
    if (test.request == REQUEST_PLAY) {
        // Compared field by field, so a field added to PlayOptions goes unchecked until it gets a
        // line here.
        EXPECT_EQ(line.options.ticksPerStep, test.options.ticksPerStep);
        EXPECT_EQ(line.options.bufferedTurns, test.options.bufferedTurns);
        EXPECT_EQ(line.options.computer, test.options.computer);
    }
}

// The rows fix how arguments are read. A long name may be cut short while it stays unique: --sp is
// --speed, but --s also fits --serve and --site. The level of --computer is optional and must be
// attached, so "hard" after a space is a stray argument, while --speed takes its value either way.
// Reading goes left to right and stops at the first mistake or help request: -hx gives help, -xV
// complains about x, and --speed=quick before --help is refused. Row names become part of the test
// names, which GoogleTest requires to be unique.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    ::testing::Values(
        CommandLineCase{"None", {}, false, REQUEST_PLAY, DESIGNED},
        CommandLineCase{"SpeedSlowJoined", {"--speed=slow"}, false, REQUEST_PLAY, SLOW},
        CommandLineCase{"SpeedFastSeparate", {"--speed", "fast"}, false, REQUEST_PLAY, FAST},
        CommandLineCase{"SpeedNormal", {"--speed=normal"}, false, REQUEST_PLAY, DESIGNED},
        CommandLineCase{"SpeedAbbreviated", {"--sp=slow"}, false, REQUEST_PLAY, SLOW},
        CommandLineCase{
            "LastSpeedCounts", {"--speed=slow", "--speed=fast"}, false, REQUEST_PLAY, FAST},
        CommandLineCase{"BufferedTurns", {"--buffered-turns"}, false, REQUEST_PLAY, BUFFERED},
        CommandLineCase{"ComputerLong", {"--computer"}, false, REQUEST_PLAY, NORMAL},
        CommandLineCase{"ComputerShort", {"-c"}, false, REQUEST_PLAY, NORMAL},
        CommandLineCase{"ComputerEasyJoined", {"--computer=easy"}, false, REQUEST_PLAY, EASY},
        CommandLineCase{"ComputerHardShortJoined", {"-chard"}, false, REQUEST_PLAY, HARD},
        CommandLineCase{"Everything",
                        {"--buffered-turns", "-chard", "--speed", "fast"},
                        false,
                        REQUEST_PLAY,
                        ALL},
        CommandLineCase{"EndOfOptions", {"--speed=slow", "--"}, false, REQUEST_PLAY, SLOW},
        CommandLineCase{"HelpLong", {"--help"}, false, REQUEST_HELP, DESIGNED},
        CommandLineCase{"HelpShort", {"-h"}, false, REQUEST_HELP, DESIGNED},
        CommandLineCase{"HelpAfterOptions", {"--speed=fast", "-h"}, false, REQUEST_HELP, DESIGNED},
        CommandLineCase{"HelpSlashOnWindows", {"/?"}, true, REQUEST_HELP, DESIGNED},
        CommandLineCase{"VersionLong", {"--version"}, false, REQUEST_VERSION, DESIGNED},
        CommandLineCase{"VersionShort", {"-V"}, false, REQUEST_VERSION, DESIGNED},
        CommandLineCase{"UnknownLong",
                        {"--bogus"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unknown option '--bogus'"},
        CommandLineCase{"UnknownLongWithValue",
                        {"--bogus=3"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unknown option '--bogus'"},
        CommandLineCase{"AmbiguousAbbreviation",
                        {"--s=fast"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: ambiguous option '--s' ('--speed', '--serve' or '--site')"},
        CommandLineCase{"OptionalValueAfterASpace",
                        {"--computer", "hard"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unexpected argument 'hard'; a value of '--computer' follows "
                        "an '=': --computer=hard"},
        CommandLineCase{"UnknownShort",
                        {"-x"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unknown option '-x'"},
        CommandLineCase{"ClusterStopsAtItsFirstMistake",
                        {"-xV"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unknown option '-x'"},
        CommandLineCase{"ClusterStopsAtHelp", {"-hx"}, false, REQUEST_HELP, DESIGNED},
        CommandLineCase{"UnknownAfterGoodOnes",
                        {"--buffered-turns", "-q"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unknown option '-q'"},
        CommandLineCase{"StrayArgument",
                        {"play"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unexpected argument 'play'"},
        CommandLineCase{"StrayAfterOptions",
                        {"--speed", "slow", "fast"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unexpected argument 'fast'"},
        CommandLineCase{"StrayAfterEndOfOptions",
                        {"--", "--help"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unexpected argument '--help'"},
        CommandLineCase{"SlashIsStrayElsewhere",
                        {"/?"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: unexpected argument '/?'"},
        CommandLineCase{"SpeedWithoutValue",
                        {"--speed"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: option '--speed' needs a value (slow, normal or fast)"},
        CommandLineCase{"BadSpeed",
                        {"--speed=quick"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: bad value 'quick' for '--speed' (slow, normal or fast)"},
        CommandLineCase{"BadSpeedSeparate",
                        {"--speed", "Fast"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: bad value 'Fast' for '--speed' (slow, normal or fast)"},
        CommandLineCase{"EmptySpeed",
                        {"--speed="},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: bad value '' for '--speed' (slow, normal or fast)"},
        CommandLineCase{"BadComputer",
                        {"--computer=genius"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: bad value 'genius' for '--computer' (easy, normal or hard)"},
        CommandLineCase{"ValueForBufferedTurns",
                        {"--buffered-turns=yes"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: option '--buffered-turns' takes no value"},
        CommandLineCase{"ValueForHelp",
                        {"--help=all"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: option '--help' takes no value"},
        CommandLineCase{"MistakeBeforeHelp",
                        {"--speed=quick", "--help"},
                        false,
                        REQUEST_REFUSED,
                        DESIGNED,
                        "crawlix: bad value 'quick' for '--speed' (slow, normal or fast)"}),
    caseName<CommandLineCase>);

// Parsing leaves nothing behind: the same arguments read twice give the same answer.
TEST(CommandLine, ReadsAfreshEveryTime)
{
    // Named strings keep the characters alive for all three calls, and data() gives the writable
    // pointers that a char* argv needs.
    std::string program = "crawlix";
    std::string bad = "-x";
    std::string good = "--speed=fast";
    char* first[] = {program.data(), bad.data(), nullptr};
    char* second[] = {program.data(), good.data(), nullptr};
    // The order matters: a refused line, a good one, then the refused one again. Anything kept
    // between calls, such as a position in argv or an old message, would spoil the second or third
    // result.
    EXPECT_EQ(parseCommandLine(2, first, false).request, REQUEST_REFUSED);
    EXPECT_EQ(parseCommandLine(2, second, false).options.ticksPerStep, TICKS_PER_STEP_FAST);
    EXPECT_EQ(parseCommandLine(2, first, false).problem, "crawlix: unknown option '-x'");
}

// Searches the help text for each option's exact opening, then walks the text line by line to
// measure it.
TEST(CommandLine, HelpNamesEveryOptionOnALineOfItsOwnWithinEightyColumns)
{
    const std::string usage = usageText();
    // Each string is padded to 26 characters, so the search also fixes the column where the
    // descriptions begin. Options without a short form are indented by six spaces to line up with
    // the long names of the others.
    for (const char* option :
         {"  -c, --computer[=LEVEL]  ", "      --speed=SPEED       ", "      --buffered-turns    ",
          "  -h, --help              ", "  -V, --version           "}) {
        // The newline in front ties the match to the start of a line, so a mention of the option
        // inside another description does not count. It also means that none of these can be the
        // first line of the text.
        EXPECT_NE(usage.find(std::string("\n") + option), std::string::npos) << option;
    }
    std::size_t start = 0;
    // The step moves start past the newline before it searches for the next one; the other way
    // round it would find the same newline again. For "abc\nde\n" the lines measured are 0 to 3
    // and 4 to 6, and the loop ends when no newline is left.
    for (std::size_t end = usage.find('\n'); end != std::string::npos;
         start = end + 1, end = usage.find('\n', start)) {
        // The newline is not counted, so a line may hold at most 79 characters. The length is in
        // bytes, which equals columns only for ASCII text.
        EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
    }
}

} // namespace

namespace
{

// One online command line and what it should leave. When a row expects a problem, the fields from
// role to site are placeholders, since the test returns before it reads them.
struct OnlineCase {
    const char* name;
    std::vector<std::string> arguments;
    OnlineRole role;
    const char* where; // the listening address or the host joined
    int port;
    const char* room;
    const char* site;
    const char* problem;
};

void PrintTo(const OnlineCase& test, std::ostream* out)
{
    *out << test.name;
}

// A fixture of its own, because a parameterised suite has a single row type.
class OnlineTable : public ::testing::TestWithParam<OnlineCase>
{
};

// Builds argv as the first table's test does, then picks the half of the online options to compare
// by the row's role.
TEST_P(OnlineTable, ReadsWhereToPlayOnlineOrNamesTheMistake)
{
    const OnlineCase& test = GetParam();
    std::vector<std::string> storage{"crawlix"};
    storage.insert(storage.end(), test.arguments.begin(), test.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const CommandLine line = parseCommandLine(static_cast<int>(storage.size()), argv.data(), false);
    // Checked before the early return below, so that refused rows still have their message
    // compared.
    EXPECT_EQ(line.problem, test.problem);
    // Rows hold no expected request, so the parsed one decides. A refusal with a message where the
    // row expects a game has already failed on the line above.
    if (line.request != REQUEST_PLAY) {
        return;
    }
    EXPECT_EQ(line.online.role, test.role);
    const bool joining =
        test.role == ONLINE_JOIN || test.role == ONLINE_WATCH || test.role == ONLINE_LIST;
    EXPECT_EQ(joining ? line.online.join.host : line.online.server.address, test.where);
    EXPECT_EQ(joining ? line.online.join.port : line.online.server.port, test.port);
    // Room and site are compared whatever the role, so a hosting row also shows that no room was
    // set, and a joining row that no site was.
    EXPECT_EQ(line.online.join.room, test.room);
    EXPECT_EQ(line.online.server.site, test.site);
}

INSTANTIATE_TEST_SUITE_P(
    Online, OnlineTable,
    ::testing::Values(
        OnlineCase{"None", {}, ONLINE_OFF, "0.0.0.0", DEFAULT_PORT, "", "", ""},
        OnlineCase{"Host", {"--host"}, ONLINE_HOST, "0.0.0.0", DEFAULT_PORT, "", "", ""},
        OnlineCase{"HostPort", {"--host=8000"}, ONLINE_HOST, "0.0.0.0", 8000, "", "", ""},
        OnlineCase{"HostAddressAndSite",
                   {"--host=127.0.0.1:8000", "--site", "/srv/page"},
                   ONLINE_HOST,
                   "127.0.0.1",
                   8000,
                   "",
                   "/srv/page",
                   ""},
        OnlineCase{"Join",
                   {"--join", "example.org"},
                   ONLINE_JOIN,
                   "example.org",
                   DEFAULT_PORT,
                   "",
                   "",
                   ""},
        OnlineCase{"JoinRoom",
                   {"--join=example.org:9000/friday"},
                   ONLINE_JOIN,
                   "example.org",
                   9000,
                   "friday",
                   "",
                   ""},
        OnlineCase{
            "Serve", {"--serve=9000", "--speed=fast"}, ONLINE_SERVE, "0.0.0.0", 9000, "", "", ""},
        OnlineCase{"Watch",
                   {"--watch=example.org/game-3"},
                   ONLINE_WATCH,
                   "example.org",
                   DEFAULT_PORT,
                   "game-3",
                   "",
                   ""},
        OnlineCase{
            "List", {"--list", "example.org:9000"}, ONLINE_LIST, "example.org", 9000, "", "", ""},
        OnlineCase{"ListOverTls",
                   {"--list=wss://example.org"},
                   ONLINE_LIST,
                   "example.org",
                   DEFAULT_SECURE_PORT,
                   "",
                   "",
                   ""},
        OnlineCase{"ListNamesNoRoom",
                   {"--list=example.org/friday"},
                   ONLINE_OFF,
                   "",
                   0,
                   "",
                   "",
                   "crawlix: bad value 'example.org/friday' for '--list'"},
        OnlineCase{"PublicRoom",
                   {"--join=example.org/friday", "--public"},
                   ONLINE_JOIN,
                   "example.org",
                   DEFAULT_PORT,
                   "friday",
                   "",
                   ""},
        OnlineCase{"PublicWithoutJoin",
                   {"--serve", "--public"},
                   ONLINE_OFF,
                   "",
                   0,
                   "",
                   "",
                   "crawlix: option '--public' goes with '--join'"},
        OnlineCase{"TwoRoles",
                   {"--host", "--join=a"},
                   ONLINE_OFF,
                   "",
                   0,
                   "",
                   "",
                   "crawlix: options '--host', '--join', '--serve', '--watch' and '--list' exclude "
                   "each other"},
        OnlineCase{"BadPort",
                   {"--serve=70000"},
                   ONLINE_OFF,
                   "",
                   0,
                   "",
                   "",
                   "crawlix: bad value '70000' for '--serve'"},
        OnlineCase{"BadRoom",
                   {"--join=host/../x"},
                   ONLINE_OFF,
                   "",
                   0,
                   "",
                   "",
                   "crawlix: bad value 'host/../x' for '--join'"},
        OnlineCase{"JoinFoundOnTheNetwork", {"--join"}, ONLINE_JOIN, "", DEFAULT_PORT, "", "", ""},
        OnlineCase{"JoinFoundThenAnOption",
                   {"--join", "--speed=fast"},
                   ONLINE_JOIN,
                   "",
                   DEFAULT_PORT,
                   "",
                   "",
                   ""},
        OnlineCase{"JoinEmptyThenStray",
                   {"--join=", "example.org"},
                   ONLINE_OFF,
                   "",
                   0,
                   "",
                   "",
                   "crawlix: unexpected argument 'example.org'"}),
    caseName<OnlineCase>);

// Looks for these spellings anywhere in the text, without fixing their line or column as the
// earlier help test does.
TEST(CommandLine, HelpNamesTheOnlineOptions)
{
    const std::string usage = usageText();
    for (const char* option : {"--host[=[ADDRESS:]PORT]", "--join[=HOST[:PORT][/ROOM]]",
                               "--serve[=[ADDRESS:]PORT]", "--site=DIR"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace
