/*
 * Test double whose device functions share one global record with the test: paints are appended to
 * it, and key reads consume its script from the front. Opening replaces the whole record before
 * loading the script, so nothing carries over between tests.
 */
#include "support/fake_painter.h"

#include "console/console.h"

#include <algorithm>
#include <cstddef>

FakePainterRecord fakePainter;

namespace
{

void fakePaint(const PaintedCell* cells, int count, int cursorColumn, int cursorRow)
{
    fakePainter.calls.push_back(
        PaintCall{std::vector<PaintedCell>(cells, cells + count), cursorColumn, cursorRow});
}

void fakeClose()
{
    fakePainter.closed = true;
}

int fakeReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    fakePainter.timeouts.push_back(timeoutMs);
    if (fakePainter.reads.empty()) {
        return timeoutMs == READ_WAIT_FOREVER ? READ_CLOSED : 0;
    }
    // A read with no room only reports that a batch is waiting and leaves it in place.
    if (capacity == 0) {
        return 1;
    }
    std::vector<PcKey>& next = fakePainter.reads.front();
    auto count = std::min(static_cast<std::size_t>(capacity), next.size());
    std::copy_n(next.begin(), count, keys);
    next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(count));
    // A batch stays in front until emptied: five keys read two at a time come as 2, 2, 1.
    if (next.empty()) {
        fakePainter.reads.pop_front();
    }
    return static_cast<int>(count);
}

void fakeSleep(int) {}

std::int64_t fakeNow()
{
    return 0;
}

bool fakeTakeRepaint(int*, int*)
{
    return false;
}

constexpr PaintingDevice FAKE_PAINTER = {fakePaint, fakeClose, fakeReadKeys,
                                         fakeSleep, fakeNow,   fakeTakeRepaint};

} // namespace

void openFakePainter(std::vector<std::vector<PcKey>> reads)
{
    fakePainter = FakePainterRecord{};
    fakePainter.reads.assign(reads.begin(), reads.end());
    openPaintingConsole(FAKE_PAINTER, MIN_COLUMNS, MIN_ROWS);
}
