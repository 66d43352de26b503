#include "support/fake_keyboard.h"

#include "console/byte_device.h"
#include "console/console_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>

namespace
{

struct Arrival {
    std::int64_t atMs;
    std::string bytes;
};

// A console that asks again and again without time passing would spin for ever: after this
// many such reads in a row the test fails and the keyboard goes away, so the test ends.
constexpr int STUCK_READS_LIMIT = 10000;

struct FakeRecord {
    FakeKeyboardAnswers answers;
    std::deque<Arrival> coming; // not arrived yet, earliest first
    std::string arrived;        // arrived or answered, and not yet read
    std::string written;        // not yet taken by the test
    std::int64_t nowMs;
    int stuckReads; // reads in a row that took nothing while the clock stood still
    bool lost;
    FakeKeyboardCalls calls;
};

FakeRecord fake;

int deliver(unsigned char* buffer, int capacity)
{
    auto count = std::min(static_cast<std::size_t>(capacity), fake.arrived.size());
    std::memcpy(buffer, fake.arrived.data(), count);
    fake.arrived.erase(0, count);
    return static_cast<int>(count);
}

void takeArrived()
{
    while (!fake.coming.empty() && fake.coming.front().atMs <= fake.nowMs) {
        fake.arrived += fake.coming.front().bytes;
        fake.coming.pop_front();
    }
}

// Moves the clock to the next arrival when it comes within the wait; false when the wait ran
// out first.
bool waitForArrival(int timeoutMs)
{
    takeArrived();
    if (!fake.arrived.empty()) {
        return true;
    }
    const std::int64_t next = fake.coming.front().atMs;
    if (timeoutMs != READ_WAIT_FOREVER && next > fake.nowMs + timeoutMs) {
        fake.nowMs += timeoutMs;
        return false;
    }
    fake.nowMs = next;
    takeArrived();
    return true;
}

bool stuck(std::int64_t before)
{
    fake.stuckReads = fake.nowMs == before ? fake.stuckReads + 1 : 0;
    if (fake.stuckReads < STUCK_READS_LIMIT) {
        return false;
    }
    ADD_FAILURE() << "the console keeps reading at " << fake.nowMs
                  << " ms while nothing comes and no time passes";
    fake.arrived.clear();
    fake.coming.clear();
    return true;
}

int readArrivals(unsigned char* buffer, int capacity, int timeoutMs)
{
    if (fake.arrived.empty() && fake.coming.empty()) {
        return READ_CLOSED;
    }
    const std::int64_t before = fake.nowMs;
    if (!waitForArrival(timeoutMs)) {
        return stuck(before) ? READ_CLOSED : 0;
    }
    fake.stuckReads = 0;
    return capacity == 0 ? 1 : deliver(buffer, capacity);
}

int readAnswers(unsigned char* buffer, int capacity, int timeoutMs)
{
    if (fake.arrived.empty()) {
        if (timeoutMs == READ_WAIT_FOREVER) {
            fake.arrived = fake.answers.atPrompt();
            if (fake.arrived.empty()) {
                return READ_CLOSED;
            }
        } else if (fake.answers.whilePlaying) {
            fake.arrived = fake.answers.whilePlaying();
        }
    }
    if (fake.lost) {
        return READ_CLOSED;
    }
    if (fake.arrived.empty()) {
        fake.nowMs += timeoutMs; // nothing came within the wait
        return 0;
    }
    return deliver(buffer, capacity);
}

int fakeRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    ++(capacity == 0 ? fake.calls.waits : fake.calls.reads);
    if (fake.lost) {
        return READ_CLOSED;
    }
    return fake.answers.atPrompt ? readAnswers(buffer, capacity, timeoutMs)
                                 : readArrivals(buffer, capacity, timeoutMs);
}

void fakeWrite(const char* bytes, std::size_t length)
{
    fake.written.append(bytes, length);
}

void fakeSleep(int milliseconds)
{
    ++fake.calls.sleeps;
    fake.nowMs += milliseconds;
    if (fake.answers.onSleep) {
        fake.answers.onSleep(milliseconds);
    }
}

std::int64_t fakeNow()
{
    return fake.nowMs;
}

bool fakeTakeRepaint(int*, int*)
{
    return false; // the window never changes here
}

void fakeClose() {}

constexpr ByteDevice FAKE_DEVICE = {fakeWrite,
                                    fakeRead,
                                    fakeSleep,
                                    fakeNow,
                                    fakeTakeRepaint,
                                    fakeClose,
                                    /*eraseFillsBackground=*/false};

} // namespace

void openFakeKeyboard(const FakeKeyboardAnswers& answers, int columns, int rows,
                      bool eraseFillsBackground)
{
    fake = FakeRecord{};
    fake.answers = answers;
    ByteDevice device = FAKE_DEVICE;
    device.eraseFillsBackground = eraseFillsBackground;
    openByteConsole(device, columns, rows);
}

void arriveAt(std::int64_t atMs, std::string_view bytes)
{
    assert(fake.coming.empty() || fake.coming.back().atMs <= atMs);
    fake.coming.push_back(Arrival{atMs, std::string(bytes)});
}

void loseFakeKeyboard()
{
    fake.lost = true;
}

std::int64_t fakeClockMs()
{
    return fake.nowMs;
}

const FakeKeyboardCalls& fakeKeyboardCalls()
{
    return fake.calls;
}

void clearFakeKeyboardCalls()
{
    fake.calls = FakeKeyboardCalls{};
}

std::string takeFakeOutput()
{
    std::string taken;
    taken.swap(fake.written);
    return taken;
}
