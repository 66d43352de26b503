// A device that hands over PC keys itself (a console with a keyboard of its own): its bytes
// reach the game as they are, a character or 0 and then the extended code, never decoded as
// terminal sequences and never held back to see whether an Escape starts one.
#include "console/console.h"
#include "console/console_device.h"
#include "console/painting_device.h"
#include "devices/headless/console_model.h"
#include "engine/game_state.h"
#include "screens/title_screens.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace
{

struct PcKeyboardRecord {
    std::deque<std::vector<PcKey>> reads; // what each read hands over, in turn
    std::vector<int> timeouts;            // every timeout the console asked a read to wait
};

PcKeyboardRecord keyboard;

void pcPaint(const PaintedCell*, int, int, int) {}

// Nothing more to hand over is a wait that runs out, or the end when the console would wait
// for ever: so a test's keys are all read, then the keyboard is gone.
int pcReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    keyboard.timeouts.push_back(timeoutMs);
    if (keyboard.reads.empty()) {
        return timeoutMs == READ_WAIT_FOREVER ? READ_CLOSED : 0;
    }
    if (capacity == 0) {
        return 1;
    }
    std::vector<PcKey>& next = keyboard.reads.front();
    auto count = std::min(static_cast<std::size_t>(capacity), next.size());
    std::copy_n(next.begin(), count, keys);
    next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(count));
    if (next.empty()) {
        keyboard.reads.pop_front();
    }
    return static_cast<int>(count);
}

void pcSleep(int) {}

std::int64_t pcNow()
{
    return 0;
}

bool pcTakeRepaint(int*, int*)
{
    return false;
}

void pcClose() {}

constexpr PaintingDevice PC_KEYBOARD_DEVICE = {pcPaint, pcClose, pcReadKeys,
                                               pcSleep, pcNow,   pcTakeRepaint};

// A character key, or an extended one.
PcKey key(int character)
{
    return PcKey{false, character};
}

PcKey extended(int code)
{
    return PcKey{true, code};
}

void openPcKeyboard(std::vector<std::vector<PcKey>> reads)
{
    keyboard = PcKeyboardRecord{};
    keyboard.reads.assign(reads.begin(), reads.end());
    openPaintingConsole(PC_KEYBOARD_DEVICE, MIN_COLUMNS, MIN_ROWS);
}

std::vector<int> readAllKeys()
{
    std::vector<int> keys;
    for (int key = readKey(); !keyboardLost(); key = readKey()) {
        keys.push_back(key);
    }
    return keys;
}

struct PcKeysCase {
    const char* name;
    std::vector<std::vector<PcKey>> reads;
    std::vector<int> keys; // what readKey returns, in order
};

void PrintTo(const PcKeysCase& test, std::ostream* out)
{
    *out << test.name;
}

class PcKeys : public ::testing::TestWithParam<PcKeysCase>
{
};

TEST_P(PcKeys, ReachTheGameAsTheDeviceHandsThemOverWithoutWaiting)
{
    openPcKeyboard(GetParam().reads);
    EXPECT_EQ(readAllKeys(), GetParam().keys);
    for (int timeout : keyboard.timeouts) {
        EXPECT_TRUE(timeout == READ_WAIT_FOREVER || timeout == 0) << timeout;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, PcKeys,
    ::testing::Values(
        PcKeysCase{"CharactersAsTyped", {{key('a')}, {key('Z')}, {key('1')}}, {'a', 'Z', '1'}},
        PcKeysCase{"HighCharactersAsSignedBytes", {{key(-108)}}, {-108}},
        PcKeysCase{"EscapeAloneAtOnce", {{key(27)}}, {27}},
        PcKeysCase{"ExtendedKeyInOneRead", {{extended(72)}}, {0, 72}},
        PcKeysCase{"ExtendedCodeAboveAscii", {{extended(141)}}, {0, 141}},
        PcKeysCase{
            "ExtendedThenCharacters", {{extended(75), key('q'), key('\r')}}, {0, 75, 'q', '\r'}},
        PcKeysCase{"RepeatsNotYetReadCollapse",
                   {{extended(72), extended(72), extended(72)}, {key('x'), key('x'), key('x')}},
                   {0, 72, 'x'}},
        // The same code as a character and as an extended key are two different keys.
        PcKeysCase{
            "ExtendedAndCharacterOfOneCodeBothStay", {{extended('H'), key('H')}}, {0, 'H', 'H'}},
        PcKeysCase{"RepeatsReadAsTheyComeStay",
                   {{extended(72)}, {extended(72)}, {key('x')}, {key('x')}},
                   {0, 72, 0, 72, 'x', 'x'}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PcKeysWaiting, AnExtendedKeysCodeWaitsAsItsSecondHalf)
{
    openPcKeyboard({});
    EXPECT_FALSE(keyWaiting());
    keyboard.reads.push_back({extended(77)});
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 0);
    EXPECT_TRUE(keyWaiting()); // the second half
    EXPECT_EQ(readKey(), 77);
}

// Byte 0xFF reads as -1, the value a lost keyboard gives too: the players question must take
// it as a wrong answer and ask again, not as the end of the keyboard.
TEST(PcKeysAtTheMenu, ByteFFIsAWrongAnswerNotALostKeyboard)
{
    gameState = GameState{};
    openPcKeyboard({{key(-1)}, {key('2')}, {key(' ')}});

    EXPECT_TRUE(showTitle(/*welcome=*/true));

    EXPECT_NE(screenText().find("\nInvalid input! (1/2/X) 2\n"), std::string::npos);
    EXPECT_TRUE(gameState.twoPlayers);
    EXPECT_FALSE(keyboardLost());
}

} // namespace
