// The command line, read once before the console opens: anything that is not understood ends
// the program with one line naming it, so the terminal is never touched on a mistyped option.
// getopt_long is glibc's on POSIX and MinGW-w64's on Windows; both read the same table.
#include "cli/command_line.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string_view>
#include <vector>

namespace
{

// Long options without a short form return codes outside the characters.
constexpr int OPTION_SPEED = 256;
constexpr int OPTION_BUFFERED_TURNS = 257;
constexpr int OPTION_HOST = 258;
constexpr int OPTION_JOIN = 259;
constexpr int OPTION_SERVE = 260;
constexpr int OPTION_SITE = 261;
constexpr int OPTION_RECORD = 262;
constexpr int OPTION_REPLAY = 263;
constexpr int OPTION_WATCH = 264;
constexpr int OPTION_LIST = 265;
constexpr int OPTION_PUBLIC = 266;

const option LONG_OPTIONS[] = {{"speed", required_argument, nullptr, OPTION_SPEED},
                               {"buffered-turns", no_argument, nullptr, OPTION_BUFFERED_TURNS},
                               {"host", optional_argument, nullptr, OPTION_HOST},
                               {"join", optional_argument, nullptr, OPTION_JOIN},
                               {"serve", optional_argument, nullptr, OPTION_SERVE},
                               {"site", required_argument, nullptr, OPTION_SITE},
                               {"record", required_argument, nullptr, OPTION_RECORD},
                               {"replay", required_argument, nullptr, OPTION_REPLAY},
                               {"watch", required_argument, nullptr, OPTION_WATCH},
                               {"list", required_argument, nullptr, OPTION_LIST},
                               {"public", no_argument, nullptr, OPTION_PUBLIC},
                               {"computer", optional_argument, nullptr, 'c'},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {nullptr, 0, nullptr, 0}};
// '+': stop at the first argument that is not an option (the game takes none, so it is an
// error wherever it stands); ':': report a missing value apart from an unknown option.
constexpr const char* SHORT_OPTIONS = "+:c::hV";

struct NamedValue {
    const char* name;
    int value;
};

constexpr std::array SPEEDS = {NamedValue{"slow", TICKS_PER_STEP_SLOW},
                               NamedValue{"normal", TICKS_PER_STEP},
                               NamedValue{"fast", TICKS_PER_STEP_FAST}};
constexpr std::array COMPUTER_LEVELS = {NamedValue{"easy", COMPUTER_EASY},
                                        NamedValue{"normal", COMPUTER_NORMAL},
                                        NamedValue{"hard", COMPUTER_HARD}};
constexpr const char* SPEED_CHOICES = "slow, normal or fast";
constexpr const char* COMPUTER_CHOICES = "easy, normal or hard";

constexpr const char* SLASH_HELP = "/?";

#ifdef _WIN32
constexpr bool PLATFORM_SLASH_HELP = true; // cmd.exe's own programs answer "/?"
#else
constexpr bool PLATFORM_SLASH_HELP = false;
#endif

CommandLine refused(const std::string& problem)
{
    return CommandLine{REQUEST_REFUSED, PlayOptions{},    "crawlix: " + problem,
                       OnlineOptions{}, RecordingFiles{}, false};
}

// Finds `text` among `values`; false when it is none of them.
template <std::size_t N>
bool lookUp(const std::array<NamedValue, N>& values, const char* text, int& value)
{
    for (const NamedValue& named : values) {
        if (std::strcmp(named.name, text) == 0) {
            value = named.value;
            return true;
        }
    }
    return false;
}

std::string badValue(const char* value, const char* option, const char* choices)
{
    return "bad value '" + std::string(value) + "' for '" + option + "' (" + choices + ")";
}

const char* longNameOf(int code)
{
    for (const option& entry : LONG_OPTIONS) {
        if (entry.val == code) {
            return entry.name;
        }
    }
    return "";
}

// The long options whose names start with `typed` ("--s" for --speed, --serve and --site),
// as a player reads them: "'--speed', '--serve' or '--site'". Empty when fewer than two do.
std::string possibleOptions(std::string_view typed)
{
    std::vector<std::string> names;
    for (const option& entry : LONG_OPTIONS) {
        if (entry.name != nullptr && std::string_view(entry.name).starts_with(typed.substr(2))) {
            names.push_back("'--" + std::string(entry.name) + "'");
        }
    }
    if (names.size() < 2) {
        return "";
    }
    std::string list = names.front();
    for (std::size_t at = 1; at < names.size(); ++at) {
        list += (at + 1 == names.size() ? " or " : ", ") + names[at];
    }
    return list;
}

// getopt_long has stopped on `argument` (its return was ':' or '?'); says what is wrong in
// the words of the option as typed. The implementations differ in which of the two they
// return for a long option given a value it does not take, so the text decides.
std::string optionProblem(int returned, const char* argument)
{
    const std::string_view typed = argument;
    if (!typed.starts_with("--")) {
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    }
    const std::string name(typed.substr(0, typed.find('=')));
    if (optopt == 0) {
        const std::string possible = possibleOptions(name);
        return possible.empty() ? "unknown option '" + name + "'"
                                : "ambiguous option '" + name + "' (" + possible + ")";
    }
    if (typed.find('=') != std::string_view::npos) {
        return "option '" + name + "' takes no value";
    }
    if (returned == ':' && optopt == OPTION_SPEED) {
        return "option '--" + std::string(longNameOf(optopt)) + "' needs a value (" +
               SPEED_CHOICES + ")";
    }
    if (returned == ':') {
        return "option '--" + std::string(longNameOf(optopt)) + "' needs a value";
    }
    return "unknown option '" + name + "'";
}

// An argument that follows an option whose value is optional was meant as its value
// ("--computer hard"): the problem then says how to give one.
std::string strayArgument(const char* previous, const char* argument)
{
    std::string problem = "unexpected argument '" + std::string(argument) + "'";
    std::string_view name = previous;
    if (name == "-c") {
        name = "--computer";
    }
    for (const option& entry : LONG_OPTIONS) {
        if (entry.name != nullptr && entry.has_arg == optional_argument &&
            name == "--" + std::string(entry.name)) {
            problem += "; a value of '" + std::string(name) +
                       "' follows an '=': " + std::string(name) + "=" + argument;
        }
    }
    return problem;
}

// One of --host, --join, --serve, --watch and --list; false (with the problem) when another
// came before or the address is not one.
bool applyOnline(int code, OnlineOptions& online, std::string& problem)
{
    if (online.role != ONLINE_OFF) {
        problem =
            "options '--host', '--join', '--serve', '--watch' and '--list' exclude each other";
        return false;
    }
    const char* value = optarg == nullptr ? "" : optarg;
    bool understood = false;
    if (code == OPTION_JOIN || code == OPTION_WATCH || code == OPTION_LIST) {
        online.role = code == OPTION_JOIN    ? ONLINE_JOIN
                      : code == OPTION_WATCH ? ONLINE_WATCH
                                             : ONLINE_LIST;
        online.join = JoinTarget{"", DEFAULT_PORT, "", false}; // --join alone: on the local network
        understood = (code == OPTION_JOIN && *value == '\0') ||
                     (parseJoinTarget(value, online.join) &&
                      (code != OPTION_LIST || online.join.room.empty()));
        online.join.watch = code == OPTION_WATCH;
    } else {
        online.role = code == OPTION_HOST ? ONLINE_HOST : ONLINE_SERVE;
        understood = parseListenAddress(value, online.server.address, online.server.port);
    }
    if (!understood) {
        problem = "bad value '" + std::string(value) + "' for '--" + longNameOf(code) + "'";
    }
    return understood;
}

// Applies one option getopt_long returned; false (with the problem) when its value is bad.
bool applyOption(int code, CommandLine& line, std::string& problem)
{
    PlayOptions& options = line.options;
    int value = 0;
    switch (code) {
    case OPTION_HOST:
    case OPTION_JOIN:
    case OPTION_SERVE:
    case OPTION_WATCH:
    case OPTION_LIST:
        return applyOnline(code, line.online, problem);
    case OPTION_PUBLIC:
        line.publicRoom = true;
        return true;
    case OPTION_SITE:
        line.online.server.site = optarg;
        return true;
    case OPTION_RECORD:
        line.files.record = optarg;
        return true;
    case OPTION_REPLAY:
        line.files.replay = optarg;
        return true;
    case OPTION_SPEED:
        if (!lookUp(SPEEDS, optarg, value)) {
            problem = badValue(optarg, "--speed", SPEED_CHOICES);
            return false;
        }
        options.ticksPerStep = value;
        return true;
    case OPTION_BUFFERED_TURNS:
        options.bufferedTurns = true;
        return true;
    case 'c':
        if (optarg == nullptr) {
            options.computer = COMPUTER_NORMAL;
        } else if (lookUp(COMPUTER_LEVELS, optarg, value)) {
            options.computer = static_cast<ComputerLevel>(value);
        } else {
            problem = badValue(optarg, "--computer", COMPUTER_CHOICES);
            return false;
        }
        return true;
    default:
        return false;
    }
}

int printTo(std::FILE* stream, const std::string& text)
{
    // A closed or full output (crawlix --help >/dev/full) is a failure like any other.
    const bool written = std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
    return written ? EXIT_SUCCESS : EXIT_FAILURE;
}

// A recording is made of a game and played back alone: the empty text when the options agree.
std::string recordingConflict(const CommandLine& line)
{
    const bool serving = line.online.role == ONLINE_SERVE;
    if (!line.files.replay.empty() &&
        (!line.files.record.empty() || line.online.role != ONLINE_OFF)) {
        return "option '--replay' plays a recording alone: not with '--record', '--host', "
               "'--join' or '--serve'";
    }
    if (!line.files.record.empty() && serving) {
        return "option '--record' records a game: not with '--serve'";
    }
    if (!line.files.record.empty() &&
        (line.online.role == ONLINE_WATCH || line.online.role == ONLINE_LIST)) {
        return "option '--record' records a game played here: not with '--watch' or '--list'";
    }
    return "";
}

} // namespace

OnlineOptions onlineOptions;
RecordingFiles recordingFiles;

CommandLine parseCommandLine(int argc, char* argv[], bool slashHelp)
{
    CommandLine line{REQUEST_PLAY, PlayOptions{}, "", OnlineOptions{}, RecordingFiles{}, false};
    optind = 0; // 0, not 1: every getopt_long starts afresh, its inner state included
    opterr = 0; // the problems are told here, in one line each
    while (true) {
        const int current = optind > 0 ? optind : 1;
        const int code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (code == -1) {
            break;
        }
        if (code == 'h' || code == 'V') {
            line.request = code == 'h' ? REQUEST_HELP : REQUEST_VERSION;
            return line;
        }
        if (code == '?' || code == ':') {
            return refused(optionProblem(code, argv[current]));
        }
        // "--join HOST" as well as "--join=HOST": a value that is optional is otherwise only
        // ever the second.
        if (code == OPTION_JOIN && optarg == nullptr && optind < argc && argv[optind][0] != '-') {
            optarg = argv[optind++];
        }
        if (!applyOption(code, line, line.problem)) {
            return refused(line.problem);
        }
    }
    if (optind < argc) {
        if (slashHelp && std::strcmp(argv[optind], SLASH_HELP) == 0) {
            line.request = REQUEST_HELP;
            return line;
        }
        return refused(strayArgument(optind > 1 ? argv[optind - 1] : "", argv[optind]));
    }
    if (line.publicRoom && line.online.role != ONLINE_JOIN) {
        return refused("option '--public' goes with '--join'");
    }
    line.online.join.makesPublic = line.publicRoom;
    const std::string conflict = recordingConflict(line);
    return conflict.empty() ? line : refused(conflict);
}

std::string usageText()
{
    return "Usage: crawlix [OPTION]...\n"
           "A text-mode snake game for one or two players on one keyboard.\n"
           "\n"
           "      --speed=SPEED       slow, normal (the default) or fast\n"
           "      --buffered-turns    a turn typed after another waits for the next step\n"
           "  -c, --computer[=LEVEL]  player 2 is the computer in the two-player game\n"
           "  -h, --help              print this help and exit\n"
           "  -V, --version           print the version and exit\n"
           "\n"
           "Online play, two players on two machines (port " +
           std::to_string(DEFAULT_PORT) +
           " unless given):\n"
           "      --host[=[ADDRESS:]PORT]    wait for a player to join this game\n"
           "      --join[=HOST[:PORT][/ROOM]]\n"
           "                                 join a host's game, or a room of a server\n"
           "                                 (no room: play whoever comes next); with no\n"
           "                                 address, a game on the local network\n"
           "      --public                   with --join: list the room it opens\n"
           "      --serve[=[ADDRESS:]PORT]   run only the server, pairing players by room\n"
           "      --watch=HOST[:PORT]/ROOM   watch a game (X stops, R redraws)\n"
           "      --list=[wss://]HOST[:PORT] print a server's games, one a line\n"
           "      --site=DIR                 the browser page's folder to serve\n"
           "\n"
           "Recordings:\n"
           "      --record=FILE       record the game into FILE as it is played\n"
           "      --replay=FILE       play FILE back at its pace; P pauses, X ends\n"
           "\n"
           "SPEED: a step every 350 ms (slow), 250 ms (normal) or 150 ms (fast).\n"
           "LEVEL: easy, normal (the default) or hard.\n"
           "\n"
           "Keys: arrows steer player 1, W A S D player 2; P pause, E end the game,\n"
           "R redraw, I About, H help, X exit. At the welcome menu: 1 or 2 players.\n";
}

std::string versionText()
{
    return std::string("crawlix ") + CRAWLIX_VERSION +
           "\nCopyright (c) 2026 the Crawlix developers; MIT License (see LICENSE).\n";
}

int answerCommandLine(int argc, char* argv[])
{
    const CommandLine line = parseCommandLine(argc, argv, PLATFORM_SLASH_HELP);
    switch (line.request) {
    case REQUEST_HELP:
        return printTo(stdout, usageText());
    case REQUEST_VERSION:
        return printTo(stdout, versionText());
    case REQUEST_REFUSED:
        printTo(stderr, line.problem + "\nTry 'crawlix --help'.\n");
        return EXIT_USAGE;
    case REQUEST_PLAY:
        break;
    }
    playOptions = line.options;
    onlineOptions = line.online;
    recordingFiles = line.files;
    return COMMAND_LINE_PLAY;
}
