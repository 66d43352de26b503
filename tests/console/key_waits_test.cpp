// The console's waits for keys: the Escape key's wait for the rest of a sequence, a pause that
// waits on the keyboard without taking what comes, and repeats of a key nobody has read yet.
#include "support/fake_keyboard.h"

#include "console/console.h"
#include "console/keys.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

struct Arriving {
    std::int64_t atMs;
    std::string bytes;
};

std::vector<int> readAllKeys()
{
    std::vector<int> keys;
    for (int key = readKey(); !keyboardLost(); key = readKey()) {
        keys.push_back(key);
    }
    return keys;
}

void arriveAll(const std::vector<Arriving>& arrivals)
{
    for (const Arriving& arrival : arrivals) {
        arriveAt(arrival.atMs, arrival.bytes);
    }
}

// --- The Escape key's wait ----------------------------------------------------------------

constexpr int UP_CODE = 72;

struct EscapeCase {
    const char* name;
    int restAfterMs;       // when "[A" follows the ESC
    std::vector<int> keys; // what readKey returns
    std::int64_t firstKeyMs;
};

void PrintTo(const EscapeCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class EscapeWait : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(EscapeWait, JoinsTheRestOfASequenceOnlyWhileItLasts)
{
    openFakeKeyboard();
    arriveAt(0, "\x1b");
    arriveAt(GetParam().restAfterMs, "[A");
    const int first = readKey();
    EXPECT_EQ(fakeClockMs(), GetParam().firstKeyMs);
    std::vector<int> keys = readAllKeys();
    keys.insert(keys.begin(), first);
    EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Rest, EscapeWait,
    ::testing::Values(EscapeCase{"InTheSameRead", 0, {0, UP_CODE}, 0},
                      EscapeCase{"FiftyMsLater", 50, {0, UP_CODE}, 50},
                      EscapeCase{"JustInTime", ESCAPE_TIMEOUT_MS - 1, {0, UP_CODE}, 99},
                      EscapeCase{"OneHundredFiftyMsLater", 150, {27, '[', 'A'}, ESCAPE_TIMEOUT_MS}),
    caseName<EscapeCase>);

// --- Pauses -------------------------------------------------------------------------------

constexpr int TICK = 50;

TEST(PauseWait, AnIdleTickAsksTheKeyboardOnceAndTakesNothing)
{
    openFakeKeyboard();
    arriveAt(10 * TICK, "k");
    for (int tick = 1; tick <= 3; ++tick) {
        pauseMs(TICK);
        EXPECT_FALSE(keyWaiting());
    }
    EXPECT_EQ(fakeClockMs(), 3 * TICK);
    EXPECT_EQ(fakeKeyboardCalls().waits, 3);
    EXPECT_EQ(fakeKeyboardCalls().reads, 0);
    EXPECT_EQ(fakeKeyboardCalls().sleeps, 0);
}

struct PauseKeyCase {
    const char* name;
    std::int64_t keyAtMs;
    bool waitingAfterPause;
};

void PrintTo(const PauseKeyCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class PauseKeys : public ::testing::TestWithParam<PauseKeyCase>
{
};

// A key that comes during a pause neither shortens it nor is lost: the next keyWaiting has it.
TEST_P(PauseKeys, LastTheirTimeAndLeaveKeysForTheNextLook)
{
    openFakeKeyboard();
    arriveAt(GetParam().keyAtMs, "k");
    arriveAt(10 * TICK, "z");
    pauseMs(TICK);
    EXPECT_EQ(fakeClockMs(), TICK);
    EXPECT_EQ(keyWaiting(), GetParam().waitingAfterPause);
    pauseMs(TICK);
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 'k');
}

INSTANTIATE_TEST_SUITE_P(Arrivals, PauseKeys,
                         ::testing::Values(PauseKeyCase{"BeforeThePause", 0, true},
                                           PauseKeyCase{"DuringThePause", TICK / 2, true},
                                           PauseKeyCase{"AsThePauseEnds", TICK, true},
                                           PauseKeyCase{"JustAfterThePause", TICK + 1, false}),
                         caseName<PauseKeyCase>);

// A run of ticks waited as one: it ends with the first tick in which something came, exactly
// where that tick's own pause would have ended, and it ends after one tick whenever there is
// already something the keyboard will not announce again.
struct TicksCase {
    const char* name;
    std::vector<Arriving> arrivals;
    bool lookFirst; // keyWaiting (and readKey if it has a key) before the ticks
    int ticks;      // what pauseTicks returns
    int waits;      // how often it asked the keyboard
};

void PrintTo(const TicksCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class PauseTicks : public ::testing::TestWithParam<TicksCase>
{
};

constexpr int TICKS = 5;

TEST_P(PauseTicks, EndWithTheFirstTickThatHasSomething)
{
    openFakeKeyboard();
    arriveAll(GetParam().arrivals);
    arriveAt(100 * TICK, "z");
    if (GetParam().lookFirst && keyWaiting()) {
        readKey();
    }
    const std::int64_t start = fakeClockMs();
    clearFakeKeyboardCalls();
    EXPECT_EQ(pauseTicks(TICK, TICKS), GetParam().ticks);
    EXPECT_EQ(fakeClockMs() - start, GetParam().ticks * TICK);
    EXPECT_EQ(fakeKeyboardCalls().waits, GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, PauseTicks,
    ::testing::Values(TicksCase{"NothingComes", {}, false, TICKS, 1},
                      TicksCase{"AKeyInTheThirdTick", {{2 * TICK + 10, "k"}}, false, 3, 1},
                      TicksCase{"AKeyAsTheSecondTickEnds", {{2 * TICK, "k"}}, false, 2, 1},
                      TicksCase{"AKeyInTheLastTick", {{TICKS * TICK - 1, "k"}}, false, TICKS, 1},
                      TicksCase{"AKeyAlreadyQueued", {{0, "ab"}}, true, 1, 1},
                      // The decoder holds the Escape's byte itself: nothing to ask the keyboard.
                      TicksCase{"AnEscapeAwaitingItsSequence", {{0, "\x1b"}}, true, 1, 0}),
    caseName<TicksCase>);

TEST(PauseTicks, ALostKeyboardIsNoticedAfterOneTick)
{
    openFakeKeyboard(); // nothing will ever come
    EXPECT_EQ(pauseTicks(TICK, TICKS), 1);
    EXPECT_TRUE(keyWaiting());
}

// --- Repeats ------------------------------------------------------------------------------

struct RepeatCase {
    const char* name;
    std::vector<Arriving> arrivals;
    std::vector<int> keys; // what readKey returns
};

void PrintTo(const RepeatCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class Repeats : public ::testing::TestWithParam<RepeatCase>
{
};

TEST_P(Repeats, CollapseOnlyWhileTheSameKeyWaitsUnread)
{
    openFakeKeyboard();
    arriveAll(GetParam().arrivals);
    EXPECT_EQ(readAllKeys(), GetParam().keys);
}

const std::string PASTE(10000, 'q');

INSTANTIATE_TEST_SUITE_P(
    Keys, Repeats,
    ::testing::Values(RepeatCase{"APasteOfOneLetter", {{0, PASTE}, {10, "1"}}, {'q', '1'}},
                      RepeatCase{"AHeldArrow", {{0, "\x1b[A\x1b[A"}, {0, "\x1b[A"}}, {0, UP_CODE}},
                      RepeatCase{"AltAndTheLetter",
                                 {{0, "a\x1b"
                                      "a"}},
                                 {'a'}},
                      RepeatCase{"DifferentKeysAllStay",
                                 {{0, "abab\x1b[A\x1b[B\x1b[A"}},
                                 {'a', 'b', 'a', 'b', 0, UP_CODE, 0, 80, 0, UP_CODE}},
                      RepeatCase{"ARepeatReadAsItComes", {{0, "a"}, {10, "a"}}, {'a', 'a'}},
                      RepeatCase{"AnArrowReadAsItComes",
                                 {{0, "\x1b[A"}, {10, "\x1b[A"}},
                                 {0, UP_CODE, 0, UP_CODE}}),
    caseName<RepeatCase>);

// An arrow that answers a prompt leaves its second half for the loop's next tick; the same
// arrow coming meanwhile is a key of its own, as it always was.
TEST(RepeatsAndSecondHalves, AnArrowWhileTheLastOnesSecondHalfWaitsIsKept)
{
    openFakeKeyboard();
    arriveAt(0, "\x1b[A");
    arriveAt(TICK / 2, "\x1b[A");
    EXPECT_EQ(readKey(), 0);
    pauseMs(TICK);
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), UP_CODE);
    EXPECT_EQ(readAllKeys(), (std::vector<int>{0, UP_CODE}));
}

} // namespace
