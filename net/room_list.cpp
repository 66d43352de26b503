// The list's JSON is written here and read back here, so the reader needs to understand only
// what the writer writes: an object of a "rooms" array of flat objects and a "more" count.
// Room names are made of letters, digits, '-' and '_', so no string needs escapes.
#include "net/room_list.h"

#include "net/addresses.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace
{

// A count a listing never exceeds; a bigger number in the text is no list of ours.
constexpr long COUNT_LIMIT = 1L << 30;
// snprintf cuts a longer line to 127 characters and the terminating zero.
constexpr int LINE_CAPACITY = 128;

// The text is held by reference, so it must outlive the reader. The position is the next unread
// character and is not put back when a read fails part way.
struct Reader {
    const std::string& text;
    std::size_t at;
};

void skipSpace(Reader& reader)
{
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
    while (reader.at < reader.text.size() &&
           std::isspace(static_cast<unsigned char>(reader.text[reader.at])) != 0) {
        ++reader.at;
    }
}

// Whitespace is skipped even when the character is not there, but nothing else is consumed, so
// callers can probe for an optional comma or bracket and go on.
bool take(Reader& reader, char wanted)
{
    skipSpace(reader);
    if (reader.at < reader.text.size() && reader.text[reader.at] == wanted) {
        ++reader.at;
        return true;
    }
    return false;
}

bool readString(Reader& reader, std::string& value)
{
    if (!take(reader, '"')) {
        return false;
    }
    // The string ends at the very next quote, so an escaped quote would cut it short; the
    // backslash check below refuses such text. The length limit holds for keys and states as well
    // as names.
    const std::size_t end = reader.text.find('"', reader.at);
    if (end == std::string::npos || end - reader.at > MAX_ROOM_NAME_LENGTH) {
        return false;
    }
    value = reader.text.substr(reader.at, end - reader.at);
    reader.at = end + 1;
    return value.find('\\') == std::string::npos;
}

bool readCount(Reader& reader, int& value)
{
    skipSpace(reader);
    long number = 0;
    const std::size_t from = reader.at;
    // The loop stops once the limit is reached: 1073741824 (1 << 30) is read whole and then
    // refused below, while 1073741823 passes. A minus sign is no digit, so negative counts fail
    // with nothing read.
    while (reader.at < reader.text.size() &&
           std::isdigit(static_cast<unsigned char>(reader.text[reader.at])) != 0 &&
           number < COUNT_LIMIT) {
        number = number * 10 + (reader.text[reader.at++] - '0');
    }
    value = static_cast<int>(number);
    return reader.at > from && number < COUNT_LIMIT;
}

// One field of a room; unknown fields are no list of ours either.
bool readField(Reader& reader, RoomListing& room)
{
    std::string key;
    if (!readString(reader, key) || !take(reader, ':')) {
        return false;
    }
    if (key == "name") {
        return readString(reader, room.name) && validRoomName(room.name);
    }
    if (key == "state") {
        std::string state;
        if (!readString(reader, state) || (state != "playing" && state != "waiting")) {
            return false;
        }
        room.playing = state == "playing";
        return true;
    }
    const struct {
        const char* name;
        int* count;
    } counts[] = {
        {"players", &room.players}, {"watchers", &room.watchers}, {"minutes", &room.minutes}};
    for (const auto& field : counts) {
        if (key == field.name) {
            return readCount(reader, *field.count);
        }
    }
    return false;
}

bool readRoom(Reader& reader, RoomListing& room)
{
    // Starting from zeros keeps values of an earlier room out. Fields may come in any order and
    // missing counts stay 0; only the name is required, by the check at the end.
    room = RoomListing{};
    if (!take(reader, '{')) {
        return false;
    }
    do {
        if (!readField(reader, room)) {
            return false;
        }
    } while (take(reader, ','));
    return take(reader, '}') && !room.name.empty();
}

bool readRooms(Reader& reader, std::vector<RoomListing>& rooms)
{
    if (!take(reader, '[')) {
        return false;
    }
    // The empty array is settled here because the loop below demands a room after the bracket and
    // after each comma.
    if (take(reader, ']')) {
        return true;
    }
    do {
        RoomListing room;
        // One room past the limit makes the whole list fail instead of being dropped quietly.
        if (static_cast<int>(rooms.size()) >= ROOM_LIST_LIMIT || !readRoom(reader, room)) {
            return false;
        }
        rooms.push_back(room);
    } while (take(reader, ','));
    return take(reader, ']');
}

} // namespace

std::string roomListJson(const std::vector<RoomListing>& rooms)
{
    std::string json = "{\"rooms\":[";
    // With 150 rooms, 100 are written and "more" says 50.
    const std::size_t listed = std::min<std::size_t>(rooms.size(), ROOM_LIST_LIMIT);
    for (std::size_t at = 0; at < listed; ++at) {
        const RoomListing& room = rooms[at];
        json += std::string(at == 0 ? "" : ",") + "{\"name\":\"" + room.name + "\",\"state\":\"" +
                (room.playing ? "playing" : "waiting") +
                "\",\"players\":" + std::to_string(room.players) +
                ",\"watchers\":" + std::to_string(room.watchers) +
                ",\"minutes\":" + std::to_string(room.minutes) + "}";
    }
    return json + "],\"more\":" + std::to_string(rooms.size() - listed) + "}\n";
}

// After a false return the vector may still hold the rooms read before the error.
bool parseRoomListJson(const std::string& json, std::vector<RoomListing>& rooms, int& more)
{
    rooms.clear();
    more = 0;
    Reader reader{json, 0};
    if (!take(reader, '{')) {
        return false;
    }
    bool sawRooms = false;
    do {
        std::string key;
        if (!readString(reader, key) || !take(reader, ':')) {
            return false;
        }
        // A second "rooms" falls through to the other branch and fails there, as does an unknown
        // key. A missing "more" leaves 0.
        if (key == "rooms" && !sawRooms) {
            sawRooms = readRooms(reader, rooms);
            if (!sawRooms) {
                return false;
            }
        } else if (key != "more" || !readCount(reader, more)) {
            return false;
        }
    } while (take(reader, ','));
    if (!take(reader, '}') || !sawRooms) {
        return false;
    }
    // The writer ends with a newline, so trailing whitespace is allowed, but nothing after it.
    skipSpace(reader);
    return reader.at == json.size();
}

std::string roomListLine(const RoomListing& room)
{
    char line[LINE_CAPACITY];
    // A count of 1 prints a space where the plural has its "s", which keeps the columns aligned.
    std::snprintf(line, sizeof line, "%-32s %-7s  %d player%s  %d watcher%s  %d min",
                  room.name.c_str(), room.playing ? "playing" : "waiting", room.players,
                  room.players == 1 ? " " : "s", room.watchers, room.watchers == 1 ? " " : "s",
                  room.minutes);
    return line;
}
