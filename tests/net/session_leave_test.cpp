// X, in either case, is the one key a player keeps to itself online: it leaves the session
// (the server is told, the other side is not sent the key) and the game, local from then on,
// gets it as always. Every other key the game shares goes to the server.
#include "net/message_records.h"
#include "net/session.h"

#include "console/console.h"
#include "engine/game_loop.h"
#include "support/case_name.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{

struct Wire {
    std::deque<std::string> incoming; // what the server says, a message at a time
    std::vector<Record> sent;         // what the session said
    bool answered;                    // the ticks the key waited for were made final
};
Wire wire;

std::string serverSays(const Record& record)
{
    std::string message;
    encodeRecord(record, message);
    return message;
}

void wireSend(const std::string& message)
{
    for (const Record& record : messageRecords(message)) {
        wire.sent.push_back(record);
    }
}

// Once the queue is empty time passes and the connection stays open; the server makes two
// ticks final once the player's key reached it.
int wireReceive(std::string& message, int timeoutMs)
{
    if (wire.incoming.empty()) {
        consoleDevice().sleep(timeoutMs);
        if (wire.answered || wire.sent.empty()) {
            return 0;
        }
        wire.answered = true;
        message = serverSays({.type = RECORD_ADVANCE, .ticks = 2});
        return 1;
    }
    message = wire.incoming.front();
    wire.incoming.pop_front();
    return 1;
}

void wireClose() {}

PcKey typedKey;
bool keyTyped;

// The player types one key, once.
int typeOnce(PcKey* keys, int capacity, int)
{
    if (keyTyped || capacity == 0) {
        return keyTyped ? 0 : 1;
    }
    keyTyped = true;
    keys[0] = typedKey;
    return 1;
}

struct TypedCase {
    const char* name;
    PcKey key;
    bool leaves;
};

const TypedCase TYPED_CASES[] = {
    {"small_x", {false, 'x'}, true},
    {"capital_X", {false, 'X'}, true},
    {"letter", {false, 'p'}, false},
    {"arrow", {true, 72}, false},
};

class TypedOnline : public ::testing::TestWithParam<TypedCase>
{
};

TEST_P(TypedOnline, XLeavesTheSessionAndEveryOtherKeyGoesToTheServer)
{
    const TypedCase& typed = GetParam();
    startHeadlessGame();
    ConsoleDevice local = consoleDevice();
    local.readKeys = typeOnce;
    typedKey = typed.key;
    keyTyped = false;
    wire = Wire{{serverSays({.type = RECORD_WAITING}),
                 serverSays({.type = RECORD_START, .version = PROTOCOL_VERSION, .window = 8})},
                {},
                false};
    openSession(SessionTransport{wireSend, wireReceive, wireClose, nullptr}, local);
    wire.sent.clear(); // the hello
    while (waitForGame(0) == SESSION_CONNECTING || sessionState() == SESSION_WAITING) {
    }
    ASSERT_EQ(sessionState(), SESSION_PLAYING);

    // The game waits a tick; the key is typed meanwhile.
    const ConsoleDevice played = sessionDevice();
    played.sleep(TICK_MS);

    bool keySent = false;
    bool leaveSent = false;
    for (const Record& record : wire.sent) {
        keySent =
            keySent || (record.type == RECORD_KEY && record.key.extended == typed.key.extended &&
                        record.key.value == typed.key.value);
        leaveSent = leaveSent || record.type == RECORD_LEAVE;
    }
    EXPECT_EQ(leaveSent, typed.leaves);
    EXPECT_EQ(keySent, !typed.leaves);
    EXPECT_EQ(sessionState(), typed.leaves ? SESSION_LEFT : SESSION_PLAYING);
    if (typed.leaves) {
        PcKey got[1] = {};
        ASSERT_EQ(played.readKeys(got, 1, 0), 1);
        EXPECT_EQ(got[0].value, typed.key.value);
    }
    closeSession();
}

INSTANTIATE_TEST_SUITE_P(Session, TypedOnline, ::testing::ValuesIn(TYPED_CASES),
                         caseName<TypedCase>);

} // namespace
