// What a stranger's program could once do to a game through a room, and no longer can: keep a
// seat it left, steer the other player's snake or end its program with a key, and grow a
// player's program without bound with keys that never become final.
#include "net/message_records.h"
#include "net/room.h"
#include "net/session.h"

#include "console/console.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr std::uint32_t SEED = 11;
constexpr int ARROW_UP = 72;

std::string bytes(const Record& record)
{
    std::string message;
    encodeRecord(record, message);
    return message;
}

// Both join, say hello and answer the pings at once, until START goes out.
Room startedRoom()
{
    Room room = openRoom(SEED);
    for (int side = 0; side < ROOM_SIDES; ++side) {
        joinRoom(room);
        receiveInRoom(room, side, bytes({.type = RECORD_HELLO, .version = PROTOCOL_VERSION}), 0);
    }
    for (int round = 0; round < ROOM_PINGS; ++round) {
        for (int side = 0; side < ROOM_SIDES; ++side) {
            for (const Record& record : messageRecords(takeOutbox(room, side))) {
                if (record.type == RECORD_PING) {
                    receiveInRoom(room, side,
                                  bytes({.type = RECORD_PONG, .sequence = record.sequence}), 0);
                }
            }
        }
    }
    EXPECT_TRUE(room.started);
    return room;
}

TEST(RoomFaults, APlayerThatLeavesBeforeTheGameIsClosedAndItsSeatIsFree)
{
    Room room = openRoom(SEED);
    ASSERT_EQ(joinRoom(room), PLAYER_HOST);
    receiveInRoom(room, PLAYER_HOST, bytes({.type = RECORD_HELLO, .version = PROTOCOL_VERSION}), 0);
    // Its connection is to be closed: nothing more it says reaches the room.
    EXPECT_FALSE(receiveInRoom(room, PLAYER_HOST, bytes({.type = RECORD_LEAVE}), 0));
    leaveRoom(room, PLAYER_HOST, /*lost=*/true);
    EXPECT_EQ(joinRoom(room), PLAYER_HOST); // the next player takes the seat afresh
    EXPECT_FALSE(room.sides[PLAYER_HOST].greeted);
}

struct SentKey {
    const char* name;
    int side;
    PcKey key;
    bool shared;    // it reaches the game
    PcKey asShared; // as this
};

const SentKey SENT_KEYS[] = {
    {"GuestArrowSteersItsOwnSnake", PLAYER_GUEST, {true, ARROW_UP}, true, {false, 'w'}},
    {"HostLetterSteersItsOwnSnake", PLAYER_HOST, {false, 'W'}, true, {true, ARROW_UP}},
    {"GuestExitIsNoKey", PLAYER_GUEST, {false, 'x'}, false, {}},
    {"GuestCapitalExitIsNoKey", PLAYER_GUEST, {false, 'X'}, false, {}},
    {"AnotherExtendedKeyIsDropped", PLAYER_GUEST, {true, 59}, false, {}},
    {"AnotherLetterIsDropped", PLAYER_GUEST, {false, 'y'}, false, {}},
    {"NulIsDropped", PLAYER_GUEST, {false, 0}, false, {}},
    {"PauseIsShared", PLAYER_GUEST, {false, 'P'}, true, {false, 'P'}},
    {"OneCountsAsTwo", PLAYER_GUEST, {false, '1'}, true, {false, '2'}},
};

void PrintTo(const SentKey& sent, std::ostream* out)
{
    *out << sent.name;
}

class SentKeys : public ::testing::TestWithParam<SentKey>
{
};

// What a side sends reaches both games only as its own player's steering or a shared key.
TEST_P(SentKeys, ReachTheGameOnlyAsTheSidesOwnOrSharedKeys)
{
    const SentKey& sent = GetParam();
    Room room = startedRoom();
    takeOutbox(room, PLAYER_HOST);
    std::string message = bytes({.type = RECORD_KEY, .key = sent.key});
    encodeRecord(Record{.type = RECORD_ADVANCE, .ticks = 1}, message);
    EXPECT_TRUE(receiveInRoom(room, sent.side, message, 0));
    EXPECT_TRUE(receiveInRoom(room, 1 - sent.side, bytes({.type = RECORD_ADVANCE, .ticks = 1}), 0));
    std::vector<Record> keys;
    for (const Record& record : messageRecords(takeOutbox(room, PLAYER_HOST))) {
        if (record.type == RECORD_KEY) {
            keys.push_back(record);
        }
    }
    ASSERT_EQ(keys.size(), sent.shared ? 1u : 0u);
    if (sent.shared) {
        EXPECT_EQ(keys[0].key.extended, sent.asShared.extended);
        EXPECT_EQ(keys[0].key.value, sent.asShared.value);
    }
}

INSTANTIATE_TEST_SUITE_P(RoomFaults, SentKeys, ::testing::ValuesIn(SENT_KEYS),
                         [](const auto& each) { return std::string(each.param.name); });

// A server that sends keys and never makes a tick final: the player's program holds a bounded
// number of them and then ends the session, rather than grow.
int keysSent = 0;

void ignoreSend(const std::string&) {}

// Bounded all the same: a program that never stops taking them sees the server go.
constexpr int MESSAGES_AT_MOST = 1000;

int endlessKeys(std::string& message, int)
{
    if (keysSent == MESSAGES_AT_MOST) {
        return TRANSPORT_CLOSED;
    }
    if (keysSent == 0) {
        message = bytes({.type = RECORD_START, .version = PROTOCOL_VERSION, .window = 8});
    } else {
        message.clear();
        for (int key = 0; key < 100; ++key) {
            encodeRecord(Record{.type = RECORD_KEY, .key = {false, 'p'}}, message);
        }
    }
    ++keysSent;
    return 1;
}

void noClose() {}

// This player types nothing, and its keyboard stays.
int quietKeyboard(PcKey*, int, int)
{
    return 0;
}

TEST(RoomFaults, AServerThatNeverMakesKeysFinalEndsTheSessionInsteadOfGrowingIt)
{
    startHeadlessGame();
    keysSent = 0;
    ConsoleDevice local = consoleDevice();
    local.readKeys = quietKeyboard;
    openSession(SessionTransport{ignoreSend, endlessKeys, noClose, nullptr}, local);
    ASSERT_EQ(waitForGame(0), SESSION_PLAYING);
    const ConsoleDevice played = sessionDevice();
    PcKey keys[1];
    EXPECT_EQ(played.readKeys(keys, 1, READ_WAIT_FOREVER), READ_CLOSED);
    EXPECT_EQ(sessionEndReason(), END_BAD_MESSAGE);
    EXPECT_LT(keysSent, 100); // a few thousand keys at most were taken
}

} // namespace

// While nothing is final because the other player is away or its window too small, the room
// says so again every second: a page, which cannot see the WebSocket's pings, would otherwise
// take the silence for a lost server and leave the game it waits in.
std::string ticked(Room& room, int ticks, int side)
{
    for (int tick = 0; tick < ticks; ++tick) {
        tickRoom(room);
    }
    return takeOutbox(room, side);
}

TEST(RoomFaults, ASideWaitingOnTheOtherHearsWhyEverySecondAndNothingOnceItEnds)
{
    Room away = startedRoom();
    takeOutbox(away, PLAYER_GUEST);
    leaveRoom(away, PLAYER_HOST, /*lost=*/true);
    EXPECT_EQ(ticked(away, 0, PLAYER_GUEST), bytes({.type = RECORD_AWAY, .seconds = 60}));
    EXPECT_TRUE(ticked(away, ROOM_QUIET_TICKS - 1, PLAYER_GUEST).empty());
    EXPECT_EQ(ticked(away, 1, PLAYER_GUEST), bytes({.type = RECORD_AWAY, .seconds = 59}));

    Room held = startedRoom();
    takeOutbox(held, PLAYER_GUEST);
    receiveInRoom(held, PLAYER_HOST, bytes({.type = RECORD_HOLD, .held = true}), 0);
    EXPECT_EQ(ticked(held, 0, PLAYER_GUEST), bytes({.type = RECORD_HOLD, .held = true}));
    EXPECT_EQ(ticked(held, ROOM_QUIET_TICKS, PLAYER_GUEST),
              bytes({.type = RECORD_HOLD, .held = true}));
    receiveInRoom(held, PLAYER_HOST, bytes({.type = RECORD_HOLD, .held = false}), 0);
    EXPECT_EQ(ticked(held, 0, PLAYER_GUEST), bytes({.type = RECORD_HOLD, .held = false}));
    EXPECT_TRUE(ticked(held, 2 * ROOM_QUIET_TICKS, PLAYER_GUEST).empty());
}
