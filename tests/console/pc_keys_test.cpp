// A device that hands over PC keys itself (a console with a keyboard of its own): its bytes
// reach the game as they are, a character or 0 and then the extended code, never decoded as
// terminal sequences and never held back to see whether an Escape starts one.
#include "console/console.h"
#include "console/console_device.h"
#include "console/painting_device.h"
#include "devices/headless/console_model.h"
#include "engine/game_state.h"
#include "screens/title_screens.h"
#include "support/case_name.h"
#include "support/fake_painter.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// A character key, or an extended one.
PcKey key(int character)
{
    return PcKey{false, character};
}

PcKey extended(int code)
{
    return PcKey{true, code};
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
    openFakePainter(GetParam().reads);
    EXPECT_EQ(readAllKeys(), GetParam().keys);
    for (int timeout : fakePainter.timeouts) {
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
        // Up is 0 then 72, the code of 'H': after it an 'H' is another key, and only the
        // repeats of that 'H' collapse.
        PcKeysCase{
            "UpThenHStaysAndHsRepeatsCollapse", {{extended(72), key('H'), key('H')}}, {0, 72, 'H'}},
        PcKeysCase{"RepeatsReadAsTheyComeStay",
                   {{extended(72)}, {extended(72)}, {key('x')}, {key('x')}},
                   {0, 72, 0, 72, 'x', 'x'}}),
    caseName<PcKeysCase>);

TEST(PcKeysWaiting, AnExtendedKeysCodeWaitsAsItsSecondHalf)
{
    openFakePainter({});
    EXPECT_FALSE(keyWaiting());
    fakePainter.reads.push_back({extended(77)});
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
    openFakePainter({{key(-1)}, {key('2')}, {key(' ')}});

    EXPECT_TRUE(showTitle(/*welcome=*/true));

    EXPECT_NE(screenText().find("\nInvalid input! (1/2/X) 2\n"), std::string::npos);
    EXPECT_TRUE(gameState.twoPlayers);
    EXPECT_FALSE(keyboardLost());
}

} // namespace
