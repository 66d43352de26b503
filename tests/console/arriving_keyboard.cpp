#include "console/arriving_keyboard.h"

#include "console/byte_device.h"
#include "console/console.h"
#include "console/console_device.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <string>

namespace
{

struct Arrival {
    std::int64_t atMs;
    std::string bytes;
};

// A console that asks again and again without time passing would spin for ever: after this
// many such reads in a row the test fails and the keyboard goes away, so the test ends.
constexpr int STUCK_READS_LIMIT = 10000;

struct ArrivingRecord {
    std::deque<Arrival> coming; // not arrived yet, earliest first
    std::string arrived;        // arrived and not yet read
    std::int64_t nowMs;
    int stuckReads; // reads in a row that took nothing while the clock stood still
    ArrivingKeyboardCalls calls;
};

ArrivingRecord keyboard;

void takeArrived()
{
    while (!keyboard.coming.empty() && keyboard.coming.front().atMs <= keyboard.nowMs) {
        keyboard.arrived += keyboard.coming.front().bytes;
        keyboard.coming.pop_front();
    }
}

// Moves the clock to the next arrival when it comes within the wait; false when the wait ran
// out first.
bool waitForArrival(int timeoutMs)
{
    takeArrived();
    if (!keyboard.arrived.empty()) {
        return true;
    }
    const std::int64_t next = keyboard.coming.front().atMs;
    if (timeoutMs != READ_WAIT_FOREVER && next > keyboard.nowMs + timeoutMs) {
        keyboard.nowMs += timeoutMs;
        return false;
    }
    keyboard.nowMs = next;
    takeArrived();
    return true;
}

bool stuck(std::int64_t before)
{
    keyboard.stuckReads = keyboard.nowMs == before ? keyboard.stuckReads + 1 : 0;
    if (keyboard.stuckReads < STUCK_READS_LIMIT) {
        return false;
    }
    ADD_FAILURE() << "the console keeps reading at " << keyboard.nowMs
                  << " ms while nothing comes and no time passes";
    keyboard.arrived.clear();
    keyboard.coming.clear();
    return true;
}

int arrivingRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    ++(capacity == 0 ? keyboard.calls.waits : keyboard.calls.reads);
    if (keyboard.arrived.empty() && keyboard.coming.empty()) {
        return READ_CLOSED;
    }
    const std::int64_t before = keyboard.nowMs;
    if (!waitForArrival(timeoutMs)) {
        return stuck(before) ? READ_CLOSED : 0;
    }
    keyboard.stuckReads = 0;
    if (capacity == 0) {
        return 1;
    }
    auto count = std::min(static_cast<std::size_t>(capacity), keyboard.arrived.size());
    std::memcpy(buffer, keyboard.arrived.data(), count);
    keyboard.arrived.erase(0, count);
    return static_cast<int>(count);
}

void arrivingWrite(const char*, std::size_t) {}

void arrivingSleep(int milliseconds)
{
    ++keyboard.calls.sleeps;
    keyboard.nowMs += milliseconds;
}

std::int64_t arrivingNow()
{
    return keyboard.nowMs;
}

bool arrivingTakeRepaint(int*, int*)
{
    return false;
}

void arrivingClose() {}

} // namespace

void openArrivingKeyboard()
{
    keyboard = ArrivingRecord{};
    const ByteDevice device = {arrivingWrite,
                               arrivingRead,
                               arrivingSleep,
                               arrivingNow,
                               arrivingTakeRepaint,
                               arrivingClose,
                               /*eraseFillsBackground=*/false};
    openByteConsole(device, MIN_COLUMNS, MIN_ROWS);
}

void arriveAt(std::int64_t atMs, std::string_view bytes)
{
    assert(keyboard.coming.empty() || keyboard.coming.back().atMs <= atMs);
    keyboard.coming.push_back(Arrival{atMs, std::string(bytes)});
}

std::int64_t arrivingClockMs()
{
    return keyboard.nowMs;
}

const ArrivingKeyboardCalls& arrivingKeyboardCalls()
{
    return keyboard.calls;
}

void clearArrivingKeyboardCalls()
{
    keyboard.calls = ArrivingKeyboardCalls{};
}
