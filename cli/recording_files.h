// Recordings as files: the one place a recording's bytes meet a file. Both are answered before
// the console starts, so a file that cannot be used leaves the terminal untouched.
#pragma once

#include <string>

// Creates (or empties) `name` and sends every recording to it, each batch flushed as it comes.
// False, with one line on standard error, when it cannot be written.
bool openRecordingFile(const std::string& name);

// Plays the recording in `name` on the platform's console: the program's exit status. A file
// that cannot be read or is no recording this program can play gets one line on standard error
// and a non-zero status, with nothing drawn.
int replayRecordingFile(const std::string& name);
