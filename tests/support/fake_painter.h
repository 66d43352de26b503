// A console that paints cells itself and has a keyboard of its own: it keeps every paint call
// it is handed (the changed cells and the cursor's place) and hands over PC keys from a
// script, one read's worth at a time. Time stands still.
#pragma once

#include "console/console_device.h"
#include "console/painting_device.h"

#include <deque>
#include <vector>

struct PaintCall {
    std::vector<PaintedCell> cells;
    int cursorColumn;
    int cursorRow;
};

struct FakePainterRecord {
    std::vector<PaintCall> calls;
    bool closed;
    std::deque<std::vector<PcKey>> reads; // what each read hands over, in turn
    std::vector<int> timeouts;            // every timeout the console asked a read to wait
};

extern FakePainterRecord fakePainter;

// Opens an 80x25 console on the fake. Once the reads are used up, a wait runs out at once
// and a read that would wait for ever finds the keyboard gone.
void openFakePainter(std::vector<std::vector<PcKey>> reads = {});
