// What a room refuses a side, through what the room is told and what it sends: keys beyond
// ROOM_KEYS_PER_TICK in one of its ticks, messages with keys beyond ROOM_MESSAGE_BURST at once
// (refilled by ROOM_MESSAGES_PER_TICK each server tick), and checksums more than
// ROOM_CHECKSUM_LAG ahead of the other side's. Each limit is checked on both sides of its edge.
#include "net/message_records.h"
#include "net/room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr std::uint32_t SEED = 7;
constexpr int UP = 72;
// Records of one kind put into one message, well within MAX_MESSAGE_BYTES.
constexpr int RECORDS_PER_MESSAGE = 20;

std::string repeated(const Record& record, int count)
{
    std::string message;
    for (int at = 0; at < count; ++at) {
        encodeRecord(record, message);
    }
    return message;
}

std::string keys(int count)
{
    return repeated(Record{.type = RECORD_KEY, .key = {true, UP}}, count);
}

std::string hello()
{
    return repeated(Record{.type = RECORD_HELLO, .version = PROTOCOL_VERSION}, 1);
}

// Every record the room sent a side, taken out of its outbox.
struct Sent {
    std::vector<Record> records[ROOM_SIDES];
};

void collect(Room& room, Sent& sent)
{
    for (int side = 0; side < ROOM_SIDES; ++side) {
        for (const Record& record : messageRecords(takeOutbox(room, side))) {
            sent.records[side].push_back(record);
        }
    }
}

int countOf(const std::vector<Record>& records, RecordType type)
{
    int count = 0;
    for (const Record& record : records) {
        count += record.type == type ? 1 : 0;
    }
    return count;
}

bool toldOutOfStep(const std::vector<Record>& records)
{
    for (const Record& record : records) {
        if (record.type == RECORD_END && record.reason == END_OUT_OF_STEP) {
            return true;
        }
    }
    return false;
}

// Both sides join and say hello, and answer the pings at once, until START goes out.
Room startedRoom(Sent& sent)
{
    Room room = openRoom(SEED);
    for (int side = 0; side < ROOM_SIDES; ++side) {
        joinRoom(room);
        receiveInRoom(room, side, hello(), 0);
    }
    for (int round = 0; round < ROOM_PINGS; ++round) {
        for (int side = 0; side < ROOM_SIDES; ++side) {
            for (const Record& record : messageRecords(takeOutbox(room, side))) {
                sent.records[side].push_back(record);
                if (record.type == RECORD_PING) {
                    receiveInRoom(room, side,
                                  repeated({.type = RECORD_PONG, .sequence = record.sequence}, 1),
                                  0);
                }
            }
        }
    }
    collect(room, sent);
    EXPECT_EQ(countOf(sent.records[PLAYER_HOST], RECORD_START), 1);
    return room;
}

// A side closes its open tick.
bool closeTick(Room& room, int side)
{
    return receiveInRoom(room, side, repeated(Record{.type = RECORD_ADVANCE, .ticks = 1}, 1), 0);
}

TEST(RoomLimits, KeysBeyondTheLimitOfATickAreDroppedAndEachTickTakesItsOwn)
{
    Sent sent;
    Room room = startedRoom(sent);
    const int typedTicks = 3;
    for (int tick = 0; tick < typedTicks; ++tick) {
        // The host types over the limit, the guest up to it: each is counted on its own.
        EXPECT_TRUE(receiveInRoom(room, PLAYER_HOST, keys(ROOM_KEYS_PER_TICK + 2), 0));
        EXPECT_TRUE(receiveInRoom(room, PLAYER_GUEST, keys(ROOM_KEYS_PER_TICK), 0));
        EXPECT_TRUE(closeTick(room, PLAYER_HOST));
        EXPECT_TRUE(closeTick(room, PLAYER_GUEST));
        tickRoom(room);
    }
    collect(room, sent);
    for (int side = 0; side < ROOM_SIDES; ++side) {
        EXPECT_EQ(countOf(sent.records[side], RECORD_KEY), 2 * ROOM_KEYS_PER_TICK * typedTicks)
            << "side " << side;
    }
}

// Messages a side gets through in a row, sending `perTick` each tick for `ticks` ticks (a
// hello first), until the room refuses one.
int acceptedInARow(int perTick, int ticks)
{
    Room room = openRoom(SEED);
    joinRoom(room);
    int accepted = receiveInRoom(room, PLAYER_HOST, hello(), 0) ? 1 : 0;
    for (int tick = 0; tick < ticks; ++tick) {
        for (int sent = 0; sent < perTick; ++sent) {
            if (!receiveInRoom(room, PLAYER_HOST, keys(1), 0)) {
                return accepted;
            }
            ++accepted;
        }
        tickRoom(room);
    }
    return accepted;
}

TEST(RoomLimits, AFloodIsCutOffAfterTheBurstWhileASteadyPaceNeverIs)
{
    // The hello carries no key and costs nothing.
    EXPECT_EQ(acceptedInARow(ROOM_MESSAGE_BURST + 1, 1), 1 + ROOM_MESSAGE_BURST);
    const int longTicks = 10 * ROOM_MESSAGE_BURST;
    EXPECT_EQ(acceptedInARow(ROOM_MESSAGES_PER_TICK, longTicks),
              1 + ROOM_MESSAGES_PER_TICK * longTicks);
    // One more each tick than the refill drains the burst and is cut off.
    EXPECT_LT(acceptedInARow(ROOM_MESSAGES_PER_TICK + 1, longTicks),
              1 + (ROOM_MESSAGES_PER_TICK + 1) * longTicks);
}

// Both sides send `matched` equal checksums, then the host `ahead` more that the guest never
// matches; a message at a time with a tick between, so the rate limit stays out of it.
Sent checksumsAhead(int matched, int ahead)
{
    Sent sent;
    Room room = startedRoom(sent);
    const Record checksum{.type = RECORD_CHECKSUM, .checksum = 1};
    for (int done = 0; done < matched; done += RECORDS_PER_MESSAGE) {
        for (int side = 0; side < ROOM_SIDES; ++side) {
            receiveInRoom(room, side,
                          repeated(checksum, std::min(RECORDS_PER_MESSAGE, matched - done)), 0);
        }
        tickRoom(room);
    }
    for (int done = 0; done < ahead; done += RECORDS_PER_MESSAGE) {
        receiveInRoom(room, PLAYER_HOST,
                      repeated(checksum, std::min(RECORDS_PER_MESSAGE, ahead - done)), 0);
        tickRoom(room);
    }
    collect(room, sent);
    return sent;
}

TEST(RoomLimits, ASideUpToTheChecksumLagAheadPlaysOnAndOneMoreIsOutOfStep)
{
    const int matched = 3 * ROOM_CHECKSUM_LAG;
    for (const Sent& sent : {checksumsAhead(matched, 0), checksumsAhead(0, ROOM_CHECKSUM_LAG),
                             checksumsAhead(matched, ROOM_CHECKSUM_LAG)}) {
        EXPECT_FALSE(toldOutOfStep(sent.records[PLAYER_HOST]));
        EXPECT_FALSE(toldOutOfStep(sent.records[PLAYER_GUEST]));
    }
    for (const Sent& sent : {checksumsAhead(0, ROOM_CHECKSUM_LAG + 1),
                             checksumsAhead(matched, ROOM_CHECKSUM_LAG + 1)}) {
        EXPECT_TRUE(toldOutOfStep(sent.records[PLAYER_HOST]));
        EXPECT_TRUE(toldOutOfStep(sent.records[PLAYER_GUEST]));
    }
}

} // namespace
