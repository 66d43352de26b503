// Runs the built program as a shell would, with no keyboard (standard input from /dev/null),
// and gathers what it wrote to the pipe and how it ended. `streams` redirects its output, as
// "2>&1 >/dev/null" reads its standard error alone.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct Ran {
    std::string output;
    int status; // the exit status, or -1 when it did not exit
};

inline Ran runProgram(const std::string& arguments, const std::string& streams)
{
    const std::string command =
        std::string(CRAWLIX_BINARY) + " " + arguments + " </dev/null " + streams;
    Ran ran{"", -1};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return ran;
    }
    char buffer[256];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        ran.output.append(buffer, got);
    }
    const int waited = pclose(pipe);
    ran.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return ran;
}
