// A keyboard on a virtual clock that hands over keys the way a terminal does: a read takes
// every byte that has arrived by then, and waiting moves the clock on to the next arrival or
// the end of the wait. It counts what the console asks of it, so tests can tell how often a
// real terminal would be asked.
#pragma once

#include <cstdint>
#include <string_view>

struct ArrivingKeyboardCalls {
    int waits;  // reads of no bytes: waiting for keys without taking them
    int reads;  // reads that take bytes, whether any came or not
    int sleeps; // sleeps
};

// Opens the console on this keyboard at virtual time 0, with nothing arrived yet.
void openArrivingKeyboard();
// Bytes that arrive at atMs (in order of time). Once all have been read, the keyboard is gone.
void arriveAt(std::int64_t atMs, std::string_view bytes);
std::int64_t arrivingClockMs();
const ArrivingKeyboardCalls& arrivingKeyboardCalls();
void clearArrivingKeyboardCalls();
