// A stream's answers: a key at its tick's start, a wait with none at its end.
#include "record/tick_stream.h"

#include "engine/game_loop.h"

#include <algorithm>
#include <limits>

namespace
{

// Turns a wait into a deadline on the game's clock, tells whether the stream can settle it yet,
// then settles it. The caller lets knownTicks grow until streamAnswers holds and only then calls
// answerStream, which takes a wait it cannot settle for the stream's end. The clock never moves
// backwards here.
constexpr std::int64_t NO_DEADLINE = std::numeric_limits<std::int64_t>::max();

std::int64_t tickStartMs(std::int64_t tick)
{
    return tick * TICK_MS;
}

std::int64_t knownUntilMs(const TickStream& stream)
{
    // The first unknown tick may still bring a key at its very start: with 3 known ticks of 50 ms,
    // silence is certain through 149, not 150.
    return tickStartMs(stream.knownTicks) - 1;
}

bool keyReady(const TickStream& stream)
{
    return !stream.keys.empty() && stream.keys.front().tick < stream.knownTicks;
}

bool keyBy(const TickStream& stream, std::int64_t deadline)
{
    return keyReady(stream) && tickStartMs(stream.keys.front().tick) <= deadline;
}

} // namespace

std::int64_t streamDeadline(const TickStream& stream, int timeoutMs)
{
    return timeoutMs == READ_WAIT_FOREVER ? NO_DEADLINE : stream.nowMs + timeoutMs;
}

bool streamAnswers(const TickStream& stream, std::int64_t deadline)
{
    return keyBy(stream, deadline) || knownUntilMs(stream) >= deadline || stream.ended;
}

int answerStream(TickStream& stream, PcKey* keys, int capacity, std::int64_t deadline)
{
    if (keyBy(stream, deadline)) {
        const std::int64_t tick = stream.keys.front().tick;
        stream.nowMs = std::max(stream.nowMs, tickStartMs(tick));
        // The key stays queued for a later call, though the clock has already moved to its tick.
        if (capacity == 0) {
            return 1;
        }
        int count = 0;
        while (count < capacity && keyReady(stream) && stream.keys.front().tick == tick) {
            keys[count++] = stream.keys.front().key;
            stream.keys.pop_front();
        }
        return count;
    }
    if (knownUntilMs(stream) >= deadline) {
        stream.nowMs = std::max(stream.nowMs, deadline);
        return 0;
    }
    // A wait without a deadline gets here once no ready key is left, since no known tick reaches
    // NO_DEADLINE.
    return READ_CLOSED;
}

void sleepStream(TickStream& stream, std::int64_t until)
{
    stream.nowMs = std::max(stream.nowMs, until);
}
