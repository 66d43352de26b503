// The command line: GNU-style options read once with getopt_long, before anything is drawn,
// into the play options; --help and --version answered on standard output.
#pragma once

#include "engine/play_options.h"
#include "net/online.h"

#include <string>

// Exit status for a command line that cannot be acted on (an unknown option, a bad value).
constexpr int EXIT_USAGE = 2;
// What answerCommandLine returns when the command line asks to play.
constexpr int COMMAND_LINE_PLAY = -1;

enum CommandLineRequest {
    REQUEST_PLAY,    // play, with the options read
    REQUEST_HELP,    // print the usage and exit 0
    REQUEST_VERSION, // print the version and exit 0
    REQUEST_REFUSED  // print the problem and a hint on standard error and exit EXIT_USAGE
};

// The files a game is recorded to or played back from; empty when not given.
struct RecordingFiles {
    std::string record; // --record FILE
    std::string replay; // --replay FILE
};

struct CommandLine {
    CommandLineRequest request; // what the first option that decides it asked for
    PlayOptions options;        // the play options read, for REQUEST_PLAY
    std::string problem;        // one line naming what was wrong, for REQUEST_REFUSED
    OnlineOptions online;       // --host, --join, --serve, --watch, --list and --site
    RecordingFiles files;       // --record and --replay, for REQUEST_PLAY
    bool publicRoom;            // --public, until the command line is read whole
};

// Reads argv as given; `slashHelp` takes "/?" as --help, as Windows programs do.
CommandLine parseCommandLine(int argc, char* argv[], bool slashHelp);

// The usage printed by --help and the lines printed by --version.
std::string usageText();
std::string versionText();

// Set once by answerCommandLine; read by main.
extern OnlineOptions onlineOptions;
extern RecordingFiles recordingFiles;

// Parses with the platform's conventions and answers what needs no game: prints the help,
// the version or the problem, and returns the exit status; or sets playOptions, onlineOptions
// and recordingFiles and returns COMMAND_LINE_PLAY.
int answerCommandLine(int argc, char* argv[]);
