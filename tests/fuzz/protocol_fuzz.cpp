// Fuzz target for the online protocol: arbitrary bytes as one message are either refused or
// decode into records that encode back to the same bytes; and arbitrary messages from one
// side of a room in play never break the room (the other side is told at most that it ended).
#include "net/protocol.h"
#include "net/room.h"
#include "net/room_list.h"
#include "net/watching.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

void checkRoundTrip(const std::string& message)
{
    if (!validMessage(message)) {
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    std::string again;
    Record record{};
    for (std::size_t at = 0; at < message.size();) {
        const std::size_t taken = decodeRecord(bytes + at, message.size() - at, record);
        check(taken > 0 && at + taken <= message.size());
        encodeRecord(record, again);
        at += taken;
    }
    check(again == message);
}

// The room in play; then the input, cut into messages at each 0xFF, comes from the guest.
void checkRoom(const std::string& input)
{
    Room room = openRoom(1);
    std::string hello;
    encodeRecord(Record{.type = RECORD_HELLO, .version = PROTOCOL_VERSION}, hello);
    for (int side = 0; side < ROOM_SIDES; ++side) {
        joinRoom(room);
        receiveInRoom(room, side, hello, 0);
    }
    for (int sequence = 0; sequence < ROOM_PINGS; ++sequence) {
        std::string pong;
        encodeRecord(Record{.type = RECORD_PONG, .sequence = sequence}, pong);
        receiveInRoom(room, PLAYER_HOST, pong, 0);
        receiveInRoom(room, PLAYER_GUEST, pong, 0);
    }
    check(room.started);
    std::size_t start = 0;
    while (start <= input.size() && !room.ended) {
        const std::size_t end = std::min(input.find('\xff', start), input.size());
        if (!receiveInRoom(room, PLAYER_GUEST, input.substr(start, end - start), 0)) {
            leaveRoom(room, PLAYER_GUEST, /*lost=*/true);
        }
        tickRoom(room);
        const std::string toHost = takeOutbox(room, PLAYER_HOST);
        check(toHost.empty() || validMessage(toHost));
        start = end + 1;
    }
}

// What a watcher may send is a hello or its leaving, whole; and a server's list of games reads
// back as it would be written, whatever the bytes.
void checkStrangersText(const std::string& input)
{
    Record record{};
    if (watcherMessage(input, record)) {
        check(record.type == RECORD_HELLO || record.type == RECORD_LEAVE);
        check(validMessage(input));
    }
    std::vector<RoomListing> rooms;
    int more = 0;
    if (parseRoomListJson(input, rooms, more)) {
        check(rooms.size() <= static_cast<std::size_t>(ROOM_LIST_LIMIT));
        std::vector<RoomListing> again;
        int moreAgain = 0;
        check(parseRoomListJson(roomListJson(rooms), again, moreAgain) &&
              again.size() == rooms.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkRoundTrip(input);
    checkRoom(input);
    checkStrangersText(input);
    return 0;
}
