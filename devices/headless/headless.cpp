// The headless device: a terminal that exists only as the console's model. Keys come from a
// script of timed chunks, time is a virtual clock that sleeping advances, and every byte the
// console writes is captured for tests and the benchmark to read or count.
#include "devices/headless/headless.h"

#include "console/byte_device.h"
#include "console/console_device.h"
#include "devices/headless/console_model.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{

struct ScriptedChunk {
    std::int64_t atMs; // virtual time the chunk arrives
    std::string bytes; // one read's worth of input
    int columns;       // a resize when above 0
    int rows;
};

struct HeadlessRecord {
    std::deque<ScriptedChunk> script;
    std::int64_t nowMs;                         // the virtual clock
    std::string captured;                       // everything written
    std::vector<std::string> screensAtKeyWaits; // the screen at every blocking read
    long writes;                                // write calls made
    bool repaintPending;                        // a scripted resize has happened
    int columns;
    int rows;
};

HeadlessRecord headless;

bool isResize(const ScriptedChunk& chunk)
{
    return chunk.columns > 0;
}

void applyDueResizes()
{
    while (!headless.script.empty() && isResize(headless.script.front()) &&
           headless.script.front().atMs <= headless.nowMs) {
        headless.columns = headless.script.front().columns;
        headless.rows = headless.script.front().rows;
        headless.repaintPending = true;
        headless.script.pop_front();
    }
}

void headlessWrite(const char* bytes, std::size_t length)
{
    headless.captured.append(bytes, length);
    ++headless.writes;
}

int headlessRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER) {
        headless.screensAtKeyWaits.push_back(screenText());
    }
    if (headless.script.empty()) {
        return READ_CLOSED; // the script is over: end of input
    }
    ScriptedChunk& next = headless.script.front();
    if (next.atMs > headless.nowMs) {
        if (timeoutMs != READ_WAIT_FOREVER && next.atMs > headless.nowMs + timeoutMs) {
            headless.nowMs += timeoutMs;
            return 0;
        }
        headless.nowMs = next.atMs;
    }
    if (isResize(next)) {
        applyDueResizes();
        return 0; // as a real read is broken off by the resize signal
    }
    if (capacity == 0) {
        return 1; // input is there, and stays for the next read
    }
    auto count = std::min(static_cast<std::size_t>(capacity), next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), count);
    next.bytes.erase(0, count);
    if (next.bytes.empty()) {
        headless.script.pop_front();
    }
    return static_cast<int>(count);
}

void headlessSleep(int milliseconds)
{
    headless.nowMs += milliseconds;
}

std::int64_t headlessNow()
{
    return headless.nowMs;
}

bool headlessTakeRepaint(int* columns, int* rows)
{
    applyDueResizes();
    if (!headless.repaintPending) {
        return false;
    }
    headless.repaintPending = false;
    *columns = headless.columns;
    *rows = headless.rows;
    return true;
}

void headlessClose() {}

constexpr ByteDevice HEADLESS_DEVICE = {headlessWrite,
                                        headlessRead,
                                        headlessSleep,
                                        headlessNow,
                                        headlessTakeRepaint,
                                        headlessClose,
                                        /*eraseFillsBackground=*/false};

} // namespace

void startHeadlessConsole(int columns, int rows, bool eraseFillsBackground)
{
    headless = HeadlessRecord{};
    headless.columns = columns;
    headless.rows = rows;
    ByteDevice device = HEADLESS_DEVICE;
    device.eraseFillsBackground = eraseFillsBackground;
    openByteConsole(device, columns, rows);
}

void scriptInput(std::string_view bytes, std::int64_t atMs)
{
    headless.script.push_back(ScriptedChunk{atMs, std::string(bytes), 0, 0});
}

void scriptResize(int columns, int rows, std::int64_t atMs)
{
    headless.script.push_back(ScriptedChunk{atMs, std::string(), columns, rows});
}

std::int64_t consoleClockMs()
{
    return headless.nowMs;
}

const std::string& capturedOutput()
{
    return headless.captured;
}

const std::vector<std::string>& screensAtKeyWaits()
{
    return headless.screensAtKeyWaits;
}

void clearCapturedOutput()
{
    headless.captured.clear();
}

long consoleWriteCount()
{
    return headless.writes;
}
