// The start-up refusals of every device, written once.
#include "console/start_up.h"

#include "console/console.h"

#include <cstdio>

// Picks a fixed stderr line for each refusal; only START_SET_UP_FAILED prints detail, so the other
// cases can leave it at its default. The size check prints its own line, as it has two numbers to
// report, so its caller just returns false.
bool refuseStart(StartRefusal refusal, const char* detail)
{
    switch (refusal) {
    case START_INPUT_NOT_A_TERMINAL:
        std::fputs("crawlix: standard input is not a terminal; run crawlix in a terminal of at "
                   "least 80x25\n",
                   stderr);
        break;
    case START_OUTPUT_NOT_A_TERMINAL:
        std::fputs("crawlix: standard output is not a terminal; run crawlix in a terminal of at "
                   "least 80x25\n",
                   stderr);
        break;
    case START_SIZE_UNKNOWN:
        std::fputs("crawlix: cannot tell the terminal's size; crawlix needs a terminal of at "
                   "least 80x25\n",
                   stderr);
        break;
    case START_SET_UP_FAILED:
        std::fprintf(stderr, "crawlix: cannot set up the terminal: %s\n", detail);
        break;
    }
    return false;
}

// Both minimums are inclusive and both must hold: extra columns do not make up for missing rows.
// The message spells the limits out as text, so change it together with the constants.
bool startSizeFits(int columns, int rows)
{
    if (columns >= MIN_COLUMNS && rows >= MIN_ROWS) {
        return true;
    }
    std::fprintf(stderr,
                 "crawlix: the terminal is %dx%d; crawlix needs at least 80x25, enlarge it and "
                 "start again\n",
                 columns, rows);
    return false;
}
