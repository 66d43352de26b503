// Keys and the waits between them: the queue of keys the device handed over (a held key's
// repeats collapsed, once, here, for every device), the game's key reads, and the pauses,
// which wait on the keyboard rather than sleep so that an idle tick is one wait in the device.
#include "console/console_internal.h"

#include <algorithm>
#include <cstdint>

namespace
{

bool keyboardGone()
{
    return console.keyboard == KEYBOARD_ENDED || console.keyboard == KEYBOARD_LOST;
}

// A held key's repeats, or a paste of one key, would otherwise pile up behind the one key a
// tick handles and lag every key after them: a key equal to the last one still unread adds
// nothing. A different key always queues, and a key read as soon as it came never collapses.
void queueKey(const PcKey& key)
{
    if (console.keyCount > 0) {
        const PcKey& last = console.keys[console.keyCount - 1];
        if (last.extended == key.extended && last.value == key.value) {
            return;
        }
    }
    console.keys[console.keyCount++] = key;
}

PcKey popKey()
{
    PcKey front = console.keys[0];
    std::copy(console.keys + 1, console.keys + console.keyCount, console.keys);
    --console.keyCount;
    return front;
}

// Takes what has come, waiting at most timeoutMs for the first of it. A device hands over
// all it holds in one read; one that fills the room may have more, so reading goes on at once.
void fillQueue(int timeoutMs)
{
    for (int wait = timeoutMs; console.keyCount < KEY_QUEUE_CAPACITY; wait = 0) {
        PcKey arrived[KEY_QUEUE_CAPACITY];
        const int room = KEY_QUEUE_CAPACITY - console.keyCount;
        const int got = console.device.readKeys(arrived, room, wait);
        if (got == READ_CLOSED) {
            console.keyboard = KEYBOARD_ENDED;
            return;
        }
        std::for_each(arrived, arrived + got, queueKey);
        if (got < room) {
            return;
        }
    }
}

// Waits on the keyboard instead of sleeping, reading nothing: a pause in which no key comes
// is a single wait in the device, and a key that comes stays there for the next keyWaiting,
// which is when it would have been read anyway. After a key the pause sleeps out its time.
void waitForKeysUntil(std::int64_t deadline)
{
    auto left = [deadline] { return static_cast<int>(deadline - console.device.nowMs()); };
    if (!keyboardGone() && left() > 0) {
        const int ready = console.device.readKeys(nullptr, 0, left());
        if (ready == READ_CLOSED) {
            console.keyboard = KEYBOARD_ENDED;
        } else {
            console.keyboard = ready == 0 && left() <= 0 ? KEYBOARD_QUIET : KEYBOARD_OPEN;
        }
    }
    if (left() > 0) {
        console.device.sleep(left());
    }
}

int deliver(const PcKey& key)
{
    if (key.extended) {
        console.secondHalf = key.value;
        return 0;
    }
    return key.value;
}

// Anything already read but not yet handed to the game must be looked at after one tick, as
// a single pause would; the keyboard itself will not wake the wait for it.
bool inputPending()
{
    return console.keyCount > 0 || console.secondHalf != NO_SECOND_HALF || keyboardGone();
}

// One wait for the keyboard over the whole span, taking nothing: what readKeys said.
int waitOnceUntil(std::int64_t start, std::int64_t end)
{
    const int ready = console.device.readKeys(nullptr, 0, static_cast<int>(end - start));
    if (ready == READ_CLOSED) {
        console.keyboard = KEYBOARD_ENDED;
    }
    return ready;
}

// Woken inside a tick (by a key, a signal, or a device that cannot wait): the tick runs to its
// end, where a single pause would have ended too. A key right on a tick's end belongs to that
// tick. Returns the ticks passed, at least 1.
int finishTick(int tickMs, std::int64_t start, std::int64_t woke)
{
    const std::int64_t elapsed = woke - start;
    const int passed = std::max<int>(1, static_cast<int>((elapsed + tickMs - 1) / tickMs));
    const std::int64_t tickEnd = start + static_cast<std::int64_t>(tickMs) * passed;
    if (tickEnd > woke) {
        console.device.sleep(static_cast<int>(tickEnd - woke));
    }
    return passed;
}

// Many ticks with nothing to do: one wait for them all, cut short at the end of the tick in
// which something came. Returns the ticks passed.
int waitThroughTicks(int tickMs, int ticks)
{
    const std::int64_t start = console.device.nowMs();
    const std::int64_t end = start + static_cast<std::int64_t>(tickMs) * ticks;
    const int ready = waitOnceUntil(start, end);
    const std::int64_t woke = console.device.nowMs();
    if (woke >= end) {
        if (ready != READ_CLOSED) {
            console.keyboard = ready == 0 ? KEYBOARD_QUIET : KEYBOARD_OPEN;
        }
        return ticks;
    }
    if (console.keyboard == KEYBOARD_QUIET) {
        console.keyboard = KEYBOARD_OPEN;
    }
    return finishTick(tickMs, start, woke);
}

} // namespace

bool keyboardLost()
{
    return console.keyboard == KEYBOARD_LOST;
}

void pauseMs(int milliseconds)
{
    prepareToWait();
    if (keyboardLost()) {
        return; // nobody is left to wait for
    }
    waitForKeysUntil(console.device.nowMs() + milliseconds);
}

int pauseTicks(int tickMs, int ticks)
{
    prepareToWait();
    if (keyboardLost()) {
        return 1; // nobody is left to wait for
    }
    if (ticks <= 1 || inputPending()) {
        waitForKeysUntil(console.device.nowMs() + tickMs);
        return 1;
    }
    return waitThroughTicks(tickMs, ticks);
}

bool keyWaiting()
{
    prepareToWait();
    if (console.secondHalf != NO_SECOND_HALF || keyboardLost()) {
        return true; // a lost keyboard "has a key": readKey reports it at once
    }
    if (console.keyboard == KEYBOARD_QUIET) {
        console.keyboard = KEYBOARD_OPEN; // the pause that just ended found nothing to read
    } else {
        fillQueue(0); // an ended keyboard may still hand over what it had buffered
    }
    if (console.keyCount == 0 && console.keyboard == KEYBOARD_ENDED) {
        console.keyboard = KEYBOARD_LOST;
    }
    return console.keyCount > 0 || keyboardLost();
}

int readKey()
{
    if (console.secondHalf != NO_SECOND_HALF) {
        int code = console.secondHalf;
        console.secondHalf = NO_SECOND_HALF;
        return code;
    }
    prepareToWait();
    if (keyboardLost()) {
        return KEY_LOST;
    }
    if (console.keyboard == KEYBOARD_QUIET) {
        console.keyboard = KEYBOARD_OPEN;
    }
    while (console.keyCount == 0) {
        fillQueue(READ_WAIT_FOREVER); // a device already closed says so again at once
        prepareToWait();
        if (console.keyCount == 0 && console.keyboard == KEYBOARD_ENDED) {
            console.keyboard = KEYBOARD_LOST;
            return KEY_LOST;
        }
    }
    return deliver(popKey());
}

int readKeyEcho()
{
    int key = readKey();
    if (keyboardLost()) {
        return key;
    }
    auto echoed = static_cast<unsigned char>(key);
    switch (echoed) {
    case '\a':
        console.device.bell();
        break;
    case '\b':
        console.column = std::max(1, console.column - 1);
        break;
    case '\n':
        lineFeed();
        break;
    case '\r':
        console.column = 1;
        break;
    default:
        writeGlyph(echoed == 0 ? ' ' : echoed, COLOR_DEFAULT, COLOR_DEFAULT);
        break;
    }
    return key;
}
