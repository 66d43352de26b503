// The browser device. Bytes go to the page's terminal as they would to a real one, and its
// input events come back as terminal bytes, so the model, encoder and key decoder are the
// same as everywhere else. Waiting hands control back to the browser: the blocking calls
// below suspend the game (Asyncify) until a timer fires or a key arrives.
#include "devices/web/web_console.h"

#include "console/byte_device.h"
#include "console/console.h"
#include "console/console_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emscripten.h>

// The page's half lives on the module as `crawlixHost` (see page.js). Every byte handed to
// the terminal is a copy: the terminal parses later, when wasm memory may hold other bytes.
// clang-format off
EM_JS(void, hostWrite, (const char* bytes, int length), {
    Module.crawlixHost.write(HEAPU8.slice(bytes, bytes + length));
});

// Takes the input queued so far, without waiting: the count of bytes copied.
EM_JS(int, hostTake, (unsigned char* buffer, int capacity, int readIndex), {
    const bytes = Module.crawlixHost.take(capacity, readIndex);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

// Waits until input comes or timeoutMs pass (-1: for ever), then takes it as hostTake does.
EM_ASYNC_JS(int, hostWaitAndTake, (unsigned char* buffer, int capacity, int timeoutMs,
                                   int readIndex), {
    const bytes = await Module.crawlixHost.waitAndTake(capacity, timeoutMs, readIndex);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, hostSeed, (unsigned int seed), {
    Module.crawlixHost.seeded(seed);
});

EM_JS(void, hostEnded, (int status), {
    Module.crawlixHost.ended(status);
});
// clang-format on

namespace
{

constexpr int WEB_COLUMNS = 80;
constexpr int WEB_ROWS = 25;
constexpr double CATCH_UP_LIMIT_MS = 250; // a step: how far behind the sleeps may catch up

struct WebRecord {
    double deadlineMs;  // when the current run of sleeps should end, on the browser's clock
    bool deadlineStale; // the game has waited for input since: the next sleep starts afresh
    int readCount;      // reads so far; the page's input log names each chunk by it
};

WebRecord web;

void webWrite(const char* bytes, std::size_t length)
{
    hostWrite(bytes, static_cast<int>(length));
}

int webRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    // The page's keyboard never goes away, so a read never reports it closed.
    if (capacity == 0) {
        // A pause asks to wait for input until its end. The page cannot wake a sleep that
        // runs to a deadline, so it says so at once and the console sleeps instead: keys are
        // then taken at the tick's end, and the replay takes them at the very same read.
        return 0;
    }
    int readIndex = web.readCount++;
    int got = hostTake(buffer, capacity, readIndex);
    if (got > 0 || timeoutMs == 0) {
        return got;
    }
    web.deadlineStale = true;
    return hostWaitAndTake(buffer, capacity, timeoutMs, readIndex);
}

// Browser timers fire late, never early, so sleeping for the time asked would make every
// tick a little long (a step 5% slow). Each sleep runs to a deadline instead, one period after
// the last one, and a late wake-up is made good by the next sleeps. Deadlines start afresh
// after the game waited for input (a screen waiting for a key) and after a stall longer than a
// step (a hidden tab, whose timers the browser slows): racing to catch up then would only
// bunch steps together.
void webSleep(int milliseconds)
{
    double now = emscripten_get_now();
    if (web.deadlineStale || now - web.deadlineMs > CATCH_UP_LIMIT_MS) {
        web.deadlineMs = now;
        web.deadlineStale = false;
    }
    web.deadlineMs += milliseconds;
    double wait = std::max(0.0, std::ceil(web.deadlineMs - now));
    emscripten_sleep(static_cast<unsigned int>(wait));
}

std::int64_t webNow()
{
    return static_cast<std::int64_t>(emscripten_get_now());
}

// The page's terminal keeps its size: nothing ever needs painting again.
bool webTakeRepaint(int*, int*)
{
    return false;
}

void webClose() {}

// The page's terminal fills erased cells with the current background colour (the browser
// test compares every cell's colours with the console's model).
constexpr ByteDevice WEB_DEVICE = {.write = webWrite,
                                   .read = webRead,
                                   .sleep = webSleep,
                                   .nowMs = webNow,
                                   .takeRepaint = webTakeRepaint,
                                   .close = webClose,
                                   .eraseFillsBackground = true};

} // namespace

void startWebConsole()
{
    web = WebRecord{};
    openByteConsole(WEB_DEVICE, WEB_COLUMNS, WEB_ROWS);
    hostWrite(HIDE_CURSOR_BYTES.data(), static_cast<int>(HIDE_CURSOR_BYTES.size()));
}

void reportSeed(std::uint32_t seed)
{
    hostSeed(seed);
}

void reportGameEnded(int status)
{
    hostEnded(status);
}
