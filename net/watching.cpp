// The watcher's share of a room: its history as it stands, in messages no larger than any
// other, so a watcher's program needs no other limits than a player's.
#include "net/watching.h"

std::string watchStartMessage(const Room& room)
{
    std::string message;
    encodeRecord(Record{.type = RECORD_WATCH,
                        .version = PROTOCOL_VERSION,
                        .seed = room.seed,
                        .count = static_cast<std::uint32_t>(room.final)},
                 message);
    return message;
}

std::string nextWatchMessage(const Room& room, std::size_t& offset)
{
    const std::string& history = room.history;
    const auto* bytes = reinterpret_cast<const unsigned char*>(history.data());
    const std::size_t from = offset;
    Record record{};
    while (offset < history.size()) {
        const std::size_t taken = decodeRecord(bytes + offset, history.size() - offset, record);
        if (taken == 0 || offset + taken - from > MAX_MESSAGE_BYTES) {
            break;
        }
        offset += taken;
    }
    return history.substr(from, offset - from);
}

bool watcherMessage(const std::string& message, Record& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    return message.size() <= MAX_MESSAGE_BYTES &&
           decodeRecord(bytes, message.size(), record) == message.size() &&
           (record.type == RECORD_HELLO || record.type == RECORD_LEAVE);
}
