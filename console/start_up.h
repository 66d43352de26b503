// What every device says when it cannot open the console: one line on standard error, the
// same on every platform, and nothing of the terminal touched.
#pragma once

enum StartRefusal {
    START_INPUT_NOT_A_TERMINAL,
    START_OUTPUT_NOT_A_TERMINAL,
    START_SIZE_UNKNOWN,
    START_SET_UP_FAILED // with the system's reason as the detail
};

// Prints the refusal's line and returns false, for `return refuseStart(...)`.
bool refuseStart(StartRefusal refusal, const char* detail = "");
// True when a window of this size can be played in; otherwise refuses, naming the size.
bool startSizeFits(int columns, int rows);
