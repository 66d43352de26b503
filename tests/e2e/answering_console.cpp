/*
 * Backs the console with an in-memory device whose input comes from the test's callbacks and whose
 * clock moves only on a sleep or a timed read that brings nothing. The device functions take no
 * context argument, so they share one file-level record. startAnsweringConsole must come first: it
 * installs the callbacks that reads and sleeps use.
 */
#include "e2e/answering_console.h"

#include "console/byte_device.h"
#include "console/console.h"
#include "console/console_device.h"
#include "engine/game_state.h"

#include <algorithm>
#include <cstring>

namespace
{

struct AnsweringRecord {
    AnsweringKeyboard keyboard;
    std::string typed;   // answered but not yet read: a read takes at most its capacity
    std::string written; // not yet taken by the test
    std::int64_t nowMs;  // the virtual clock
};

AnsweringRecord answering;

// Hands over the front of the typed bytes and keeps the rest: with 5 typed and a capacity of 3, it
// returns 3 and leaves 2 for the next read.
int deliver(unsigned char* buffer, int capacity)
{
    auto count = std::min(static_cast<std::size_t>(capacity), answering.typed.size());
    std::memcpy(buffer, answering.typed.data(), count);
    answering.typed.erase(0, count);
    return static_cast<int>(count);
}

void answeringWrite(const char* bytes, std::size_t length)
{
    answering.written.append(bytes, length);
}

int answeringRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    if (answering.typed.empty()) {
        if (timeoutMs == READ_WAIT_FOREVER) {
            // Called without a check, unlike the other two callbacks, so atPrompt must be set.
            answering.typed = answering.keyboard.atPrompt();
            if (answering.typed.empty()) {
                return READ_CLOSED;
            }
        } else if (answering.keyboard.whilePlaying) {
            answering.typed = answering.keyboard.whilePlaying();
        }
    }
    if (answering.typed.empty()) {
        // READ_WAIT_FOREVER is never added here: that branch has either returned or filled typed.
        answering.nowMs += timeoutMs; // nothing came within the wait
        return 0;
    }
    return deliver(buffer, capacity);
}

void answeringSleep(int milliseconds)
{
    // The clock moves first, so a time read inside onSleep already includes this sleep.
    answering.nowMs += milliseconds;
    if (answering.keyboard.onSleep) {
        answering.keyboard.onSleep(milliseconds);
    }
}

std::int64_t answeringNow()
{
    return answering.nowMs;
}

bool answeringTakeRepaint(int*, int*)
{
    return false; // the window never changes here
}

void answeringClose() {}

constexpr ByteDevice ANSWERING_DEVICE = {answeringWrite,
                                         answeringRead,
                                         answeringSleep,
                                         answeringNow,
                                         answeringTakeRepaint,
                                         answeringClose,
                                         /*eraseFillsBackground=*/false};

} // namespace

void startAnsweringConsole(const AnsweringKeyboard& keyboard, int columns, int rows,
                           bool eraseFillsBackground)
{
    // Drops an earlier run's unread keys and untaken output; the empty braces also zero nowMs,
    // which has no initializer.
    answering = AnsweringRecord{};
    answering.keyboard = keyboard;
    gameState = GameState{};
    ByteDevice device = ANSWERING_DEVICE;
    device.eraseFillsBackground = eraseFillsBackground;
    openByteConsole(device, columns, rows);
}

std::string takeAnsweringOutput()
{
    std::string taken;
    taken.swap(answering.written);
    return taken;
}
