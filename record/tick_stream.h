// Keys and time as the game reads them from a stream of ticks: a key belongs to a tick, the game's
// clock is the ticks' (50 ms each), and a wait is answered by the first key due by its end or,
// once the stream knows every tick up to that end, with none. The same rules as the online
// session's stream, so a stream recorded is played back with the same answers.
#pragma once

#include "console/console_device.h"
#include "record/recording.h"

#include <cstdint>
#include <deque>

struct TickStream {
    std::deque<TickKey> keys; // keys not yet handed to the game, oldest first
    std::int64_t knownTicks;  // ticks over: their keys are all there
    std::int64_t nowMs;       // the game's clock
    bool ended;               // no tick comes after knownTicks
};

// The end of a wait of timeoutMs (READ_WAIT_FOREVER: none) from the game's clock.
std::int64_t streamDeadline(const TickStream& stream, int timeoutMs);
// A wait ending at `deadline` can be answered now.
bool streamAnswers(const TickStream& stream, std::int64_t deadline);
// The answer to such a wait, as a device's readKeys gives it: every key of the first tick due
// (or 1 with capacity 0), 0 when none is due by the deadline, READ_CLOSED past the stream's end.
int answerStream(TickStream& stream, PcKey* keys, int capacity, std::int64_t deadline);
// The clock at the end of a sleep that can be answered now.
void sleepStream(TickStream& stream, std::int64_t until);
