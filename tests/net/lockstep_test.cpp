// Two players through a room, without a socket: the room merges their scripted keys into one
// stream, each side's game plays that stream through the session device, and both must show
// the same screens at every key wait as the one-keyboard game given the same keys at the same
// ticks. A key altered on the way is caught by the checksums.
#include "net/message_records.h"
#include "net/room.h"
#include "net/session.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "support/case_name.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr std::uint32_t SEED = 20240601;
constexpr int UP = 72;
constexpr int LEFT = 75;
constexpr int RIGHT = 77;
constexpr int DOWN = 80;

struct TypedKey {
    int serverTick; // room ticks before it reaches the room
    int side;
    PcKey key;
};

// What each side's player types, by the room's clock: the guest answers the menu with "1"
// (online play is always for two), both steer with arrows and letters, the guest pauses and
// the host goes on, and the host ends the game.
const std::vector<TypedKey> GAME = {
    {2, PLAYER_GUEST, {false, '1'}},   {30, PLAYER_HOST, {false, ' '}},
    {90, PLAYER_HOST, {true, DOWN}},   {91, PLAYER_GUEST, {true, UP}},
    {110, PLAYER_HOST, {false, 'D'}},  {110, PLAYER_GUEST, {false, 'a'}},
    {140, PLAYER_GUEST, {false, 'p'}}, {160, PLAYER_HOST, {false, 'q'}},
    {170, PLAYER_HOST, {true, LEFT}},  {171, PLAYER_GUEST, {true, RIGHT}},
    {200, PLAYER_GUEST, {false, 's'}}, {230, PLAYER_HOST, {false, 'e'}},
};

// The guest's round trip while connecting: the room then delays keys by this many ticks.
constexpr int GUEST_ROUND_TRIP_MS = 120;
constexpr int EXPECTED_DELAY = 3;

std::string recordMessage(const Record& record)
{
    std::string message;
    encodeRecord(record, message);
    return message;
}

struct RoomRun {
    Room room;
    std::vector<std::string> streams[ROOM_SIDES]; // every message the room sent each side
    std::int64_t nowMs;
};

// Takes both outboxes, answering pings as a player would after its round trip.
bool deliver(RoomRun& run)
{
    bool pinged = false;
    for (int side = 0; side < ROOM_SIDES; ++side) {
        std::string message = takeOutbox(run.room, side);
        if (message.empty()) {
            continue;
        }
        run.streams[side].push_back(message);
        for (const Record& record : messageRecords(message)) {
            if (record.type == RECORD_PING) {
                const int roundTrip = side == PLAYER_GUEST ? GUEST_ROUND_TRIP_MS : 0;
                receiveInRoom(run.room, side,
                              recordMessage({.type = RECORD_PONG, .sequence = record.sequence}),
                              run.nowMs + roundTrip);
                pinged = true;
            }
        }
    }
    return pinged;
}

// Both players join, say hello and answer pings until the game starts.
RoomRun startRoom()
{
    RoomRun run{openRoom(SEED), {}, 0};
    for (int side = 0; side < ROOM_SIDES; ++side) {
        EXPECT_EQ(joinRoom(run.room, run.nowMs), side);
        receiveInRoom(run.room, side,
                      recordMessage({.type = RECORD_HELLO, .version = PROTOCOL_VERSION}),
                      run.nowMs);
    }
    while (deliver(run)) {
    }
    EXPECT_TRUE(run.room.started);
    return run;
}

// Plays the typed keys through the room, tick by tick, up to the tick that makes the last
// key final. Returns the tick each key was stamped with.
std::vector<std::int64_t> playRoom(RoomRun& run, const std::vector<TypedKey>& typed)
{
    std::vector<std::int64_t> stamps;
    std::size_t next = 0;
    std::int64_t lastStamp = 0;
    for (int tick = 0; next < typed.size() || run.room.tick + run.room.delay <= lastStamp; ++tick) {
        for (; next < typed.size() && typed[next].serverTick == tick; ++next) {
            receiveInRoom(run.room, typed[next].side,
                          recordMessage({.type = RECORD_KEY, .key = typed[next].key}), run.nowMs);
            lastStamp = run.room.tick + run.room.delay;
            stamps.push_back(lastStamp);
        }
        tickRoom(run.room);
        run.nowMs += TICK_MS;
        deliver(run);
    }
    return stamps;
}

// --- The session over a queue of messages -------------------------------------------------

struct QueueTransport {
    std::deque<std::string> incoming;
    std::vector<std::string> sent;
};
QueueTransport queue;

void queueSend(const std::string& message)
{
    queue.sent.push_back(message);
}

int queueReceive(std::string& message, int)
{
    if (queue.incoming.empty()) {
        return TRANSPORT_CLOSED;
    }
    message = queue.incoming.front();
    queue.incoming.pop_front();
    return 1;
}

void queueClose() {}

constexpr SessionTransport QUEUE_TRANSPORT = {queueSend, queueReceive, queueClose};

ConsoleDevice local;
std::vector<std::string> screens;

// This player types nothing on its own keyboard: the test typed for it through the room.
int quietKeyboard(PcKey*, int, int)
{
    return 0;
}

ConsoleDevice played;

int recordingReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER) {
        screens.push_back(screenText());
    }
    return played.readKeys(keys, capacity, timeoutMs);
}

struct SideResult {
    std::vector<std::string> screens;
    std::vector<std::uint32_t> checksums;
    SessionState end;
};

SideResult playSide(const std::vector<std::string>& stream,
                    const SessionTransport& transport = QUEUE_TRANSPORT)
{
    startHeadlessGame();
    local = consoleDevice();
    local.readKeys = quietKeyboard;
    queue = QueueTransport{{stream.begin(), stream.end()}, {}};
    openSession(transport, local);
    while (waitForGame(0) == SESSION_CONNECTING || sessionState() == SESSION_WAITING) {
    }
    EXPECT_EQ(sessionState(), SESSION_PLAYING);
    played = sessionDevice();
    ConsoleDevice recording = played;
    recording.readKeys = recordingReadKeys;
    replaceConsoleDevice(recording);
    screens.clear();
    runGameSeeded(sessionSeed());

    SideResult result{screens, {}, sessionState()};
    for (const std::string& message : queue.sent) {
        for (const Record& record : messageRecords(message)) {
            if (record.type == RECORD_CHECKSUM) {
                result.checksums.push_back(record.checksum);
            }
        }
    }
    return result;
}

// The keys as the room turns them into one keyboard's, typed on the terminal at their ticks.
std::string terminalBytes(const TypedKey& typed)
{
    const PcKey key = typed.key;
    const bool host = typed.side == PLAYER_HOST;
    const std::map<int, std::string> hostArrows = {
        {'w', "\x1b[A"}, {'a', "\x1b[D"}, {'s', "\x1b[B"}, {'d', "\x1b[C"}};
    const std::map<int, std::string> arrows = {
        {UP, "\x1b[A"}, {LEFT, "\x1b[D"}, {DOWN, "\x1b[B"}, {RIGHT, "\x1b[C"}};
    const std::map<int, std::string> guestLetters = {
        {UP, "w"}, {LEFT, "a"}, {DOWN, "s"}, {RIGHT, "d"}};
    const int lower = key.value >= 'A' && key.value <= 'Z' ? key.value - 'A' + 'a' : key.value;
    if (key.extended) {
        return host ? arrows.at(key.value) : guestLetters.at(key.value);
    }
    if (host && hostArrows.count(lower) != 0) {
        return hostArrows.at(lower);
    }
    if (!host && std::string("wasd").find(static_cast<char>(lower)) != std::string::npos) {
        return std::string(1, static_cast<char>(lower));
    }
    return key.value == '1' ? "2" : std::string(1, static_cast<char>(key.value));
}

std::vector<std::string> oneKeyboardScreens(const std::vector<TypedKey>& typed,
                                            const std::vector<std::int64_t>& stamps)
{
    startHeadlessGame();
    std::map<std::int64_t, std::string> chunks;
    for (std::size_t at = 0; at < typed.size(); ++at) {
        chunks[stamps[at]] += terminalBytes(typed[at]);
    }
    for (const auto& [tick, bytes] : chunks) {
        scriptInput(bytes, tickTime(static_cast<int>(tick)));
    }
    runGameSeeded(SEED);
    return screensAtKeyWaits();
}

TEST(Lockstep, BothSidesSeeTheOneKeyboardGameAtEveryKeyWait)
{
    RoomRun run = startRoom();
    EXPECT_EQ(run.room.delay, EXPECTED_DELAY);
    const std::vector<std::int64_t> stamps = playRoom(run, GAME);

    const SideResult host = playSide(run.streams[PLAYER_HOST]);
    const SideResult guest = playSide(run.streams[PLAYER_GUEST]);
    const std::vector<std::string> expected = oneKeyboardScreens(GAME, stamps);

    // The menu, the legend, the pause and the game over, in the two-player game.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_NE(expected[2].find("Crawlix paused"), std::string::npos) << expected[2];
    EXPECT_NE(expected[3].find("Both players got"), std::string::npos) << expected[3];
    EXPECT_EQ(host.screens, expected);
    EXPECT_EQ(guest.screens, expected);
    EXPECT_GE(host.checksums.size(), 10u);
    EXPECT_EQ(host.checksums, guest.checksums);
    EXPECT_EQ(host.end, SESSION_ENDED);
}

TEST(Lockstep, AKeyAlteredOnTheWayEndsTheSessionOnBothSides)
{
    RoomRun run = startRoom();
    playRoom(run, GAME);
    // The guest's stream turns player 1 down where the host turned it right.
    std::vector<std::string> corrupted = run.streams[PLAYER_GUEST];
    bool altered = false;
    for (std::string& message : corrupted) {
        for (std::size_t at = 0; at + 1 < message.size() && !altered; ++at) {
            if (message[at] == '\x41' && message[at + 1] == static_cast<char>(RIGHT)) {
                message[at + 1] = static_cast<char>(DOWN);
                altered = true;
            }
        }
    }
    ASSERT_TRUE(altered);
    const SideResult host = playSide(run.streams[PLAYER_HOST]);
    const SideResult guest = playSide(corrupted);

    RoomRun judge = startRoom();
    for (std::size_t at = 0; at < std::min(host.checksums.size(), guest.checksums.size()); ++at) {
        for (int side = 0; side < ROOM_SIDES; ++side) {
            const std::uint32_t checksum =
                side == PLAYER_HOST ? host.checksums[at] : guest.checksums[at];
            receiveInRoom(judge.room, side,
                          recordMessage({.type = RECORD_CHECKSUM, .checksum = checksum}),
                          judge.nowMs);
        }
    }
    EXPECT_TRUE(judge.room.ended);
    for (int side = 0; side < ROOM_SIDES; ++side) {
        const std::vector<Record> told = messageRecords(takeOutbox(judge.room, side));
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().type, RECORD_END);
        EXPECT_EQ(told.back().reason, END_OUT_OF_STEP);
    }
}

// The stream stops in the middle of play for longer than a second, as when the other side's
// connection stalls, and then goes on.
constexpr int STALL_MS = 1500;
constexpr const char* STALL_NOTICE = "Waiting for the other side...";
std::size_t stallWhenLeft = 0; // messages still queued when the stall begins
int stalledMs = 0;

int stallingReceive(std::string& message, int timeoutMs)
{
    if (queue.incoming.size() == stallWhenLeft && stalledMs < STALL_MS) {
        local.sleep(timeoutMs);
        stalledMs += timeoutMs;
        return 0;
    }
    return queueReceive(message, timeoutMs);
}

constexpr SessionTransport STALLING_TRANSPORT = {queueSend, stallingReceive, queueClose};

TEST(Lockstep, AStallOfMoreThanASecondIsSaidAndChangesNothingElse)
{
    RoomRun run = startRoom();
    playRoom(run, GAME);
    const SideResult steady = playSide(run.streams[PLAYER_GUEST]);
    EXPECT_EQ(capturedOutput().find(STALL_NOTICE), std::string::npos);

    stallWhenLeft = run.streams[PLAYER_GUEST].size() / 2;
    stalledMs = 0;
    const SideResult stalled = playSide(run.streams[PLAYER_GUEST], STALLING_TRANSPORT);
    EXPECT_GE(stalledMs, STALL_MS);
    EXPECT_NE(capturedOutput().find(STALL_NOTICE), std::string::npos);
    EXPECT_EQ(stalled.screens, steady.screens);
    EXPECT_EQ(stalled.checksums, steady.checksums);
}

// The host goes at a tick of the game: its keys up to then reach the room, then it leaves (X)
// or its connection is lost. The guest's game stops where it was, the session says why.
struct Departure {
    const char* name; // the phase
    int serverTick;
    bool lost;
    const char* lastScreen; // what the guest's last key wait showed
};

const Departure DEPARTURES[] = {
    {"legend", 20, false, "Steer snake 2"},
    {"play", 100, true, "Steer snake 2"},
    {"pause", 150, false, "Crawlix paused"},
    {"game_over", 240, true, "Both players got"},
};

class HostLeaves : public ::testing::TestWithParam<Departure>
{
};

TEST_P(HostLeaves, TheGuestsGameStopsThereAndItIsToldWhy)
{
    const Departure departure = GetParam();
    RoomRun run = startRoom();
    std::vector<TypedKey> typed;
    for (const TypedKey& key : GAME) {
        if (key.serverTick < departure.serverTick) {
            typed.push_back(key);
        }
    }
    playRoom(run, typed);
    while (run.room.tick < departure.serverTick) {
        tickRoom(run.room);
        deliver(run);
    }
    leaveRoom(run.room, PLAYER_HOST, departure.lost);
    deliver(run);

    const SideResult guest = playSide(run.streams[PLAYER_GUEST]);
    EXPECT_EQ(guest.end, SESSION_ENDED);
    EXPECT_EQ(sessionEndReason(), departure.lost ? END_OTHER_LOST : END_OTHER_LEFT);
    ASSERT_FALSE(guest.screens.empty());
    EXPECT_NE(guest.screens.back().find(departure.lastScreen), std::string::npos)
        << guest.screens.back();
}

INSTANTIATE_TEST_SUITE_P(Lockstep, HostLeaves, ::testing::ValuesIn(DEPARTURES),
                         caseName<Departure>);

} // namespace
