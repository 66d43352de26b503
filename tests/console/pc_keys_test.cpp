// A device that hands over PC keys itself (a console with a keyboard of its own): its bytes
// reach the game as they are, a character or 0 and then the extended code, never decoded as
// terminal sequences and never held back to see whether an Escape starts one.
#include "console/console.h"
#include "console/console_device.h"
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
    std::deque<std::string> reads; // what each read hands over, in turn
    std::vector<int> timeouts;     // every timeout the console asked a read to wait
};

PcKeyboardRecord keyboard;

void pcWrite(const char*, std::size_t) {}

// Nothing more to hand over is a wait that runs out, or the end when the console would wait
// for ever: so a test's keys are all read, then the keyboard is gone.
int pcRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    keyboard.timeouts.push_back(timeoutMs);
    if (keyboard.reads.empty()) {
        return timeoutMs == READ_WAIT_FOREVER ? READ_CLOSED : 0;
    }
    std::string& next = keyboard.reads.front();
    auto count = std::min(static_cast<std::size_t>(capacity), next.size());
    next.copy(reinterpret_cast<char*>(buffer), count);
    next.erase(0, count);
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

constexpr ConsoleDevice PC_KEYBOARD_DEVICE = {pcWrite,
                                              pcRead,
                                              pcSleep,
                                              pcNow,
                                              pcTakeRepaint,
                                              pcClose,
                                              nullptr,
                                              false,
                                              /*readsPcKeys=*/true};

void openPcKeyboard(std::vector<std::string> reads)
{
    keyboard = PcKeyboardRecord{};
    keyboard.reads.assign(reads.begin(), reads.end());
    openConsole(PC_KEYBOARD_DEVICE, MIN_COLUMNS, MIN_ROWS);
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
    std::vector<std::string> reads;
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

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Reads, PcKeys,
    ::testing::Values(PcKeysCase{"CharactersAsTyped", {"a", "Z", "1"}, {'a', 'Z', '1'}},
                      PcKeysCase{"HighCharactersAsSignedBytes", {"\x94"}, {-108}},
                      PcKeysCase{"EscapeAloneAtOnce", {"\x1b"}, {27}},
                      PcKeysCase{"TerminalSequenceIsOnlyItsBytes", {"\x1b[A"}, {27, '[', 'A'}},
                      PcKeysCase{"ExtendedKeyInOneRead", {"\0H"s}, {0, 72}},
                      PcKeysCase{"ExtendedCodeInALaterRead", {"\0"s, "P"}, {0, 80}},
                      PcKeysCase{"ExtendedCodeAboveAscii", {"\0\x8d"s}, {0, 141}},
                      PcKeysCase{"ExtendedThenCharacters",
                                 {"\0K"s
                                  "q\r"},
                                 {0, 75, 'q', '\r'}},
                      PcKeysCase{"RepeatsNotYetReadCollapse", {"\0H\0H\0H"s, "xxx"}, {0, 72, 'x'}},
                      PcKeysCase{"RepeatsReadAsTheyComeStay",
                                 {"\0H"s, "\0H"s, "x", "x"},
                                 {0, 72, 0, 72, 'x', 'x'}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PcKeysWaiting, AnExtendedKeyWaitsOnlyOnceItsCodeHasCome)
{
    openPcKeyboard({"\0"s});
    EXPECT_FALSE(keyWaiting());
    keyboard.reads.push_back("M");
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
    openPcKeyboard({"\xff", "2", " "});

    EXPECT_TRUE(showTitle(/*welcome=*/true));

    EXPECT_NE(screenText().find("\nInvalid input! (1/2/X) 2\n"), std::string::npos);
    EXPECT_TRUE(gameState.twoPlayers);
    EXPECT_FALSE(keyboardLost());
}

} // namespace
