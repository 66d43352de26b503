// The server's list of games, as `GET /rooms` answers it (JSON) and `crawlix --list` prints it
// (a line a room). Pure, for the server, the command line and their tests.
#pragma once

#include <string>
#include <vector>

// Rooms one answer lists at most; the answer says how many more there are.
constexpr int ROOM_LIST_LIMIT = 100;

struct RoomListing {
    std::string name;
    bool playing; // false: waiting for a second player
    int players;  // 0..2
    int watchers; // 0..ROOM_WATCHERS
    int minutes;  // minutes played
};

// {"rooms":[{"name":"game-1","state":"playing","players":2,"watchers":0,"minutes":3}],"more":0}
// with at most ROOM_LIST_LIMIT rooms; `more` counts the rooms left out.
std::string roomListJson(const std::vector<RoomListing>& rooms);
// Reads what roomListJson wrote (whitespace anywhere between tokens allowed); false when the
// text is not such a list. `more` is the count of rooms the server left out.
bool parseRoomListJson(const std::string& json, std::vector<RoomListing>& rooms, int& more);
// One room as `crawlix --list` prints it:
// "game-1                           playing  2 players  1 watcher    3 min"
std::string roomListLine(const RoomListing& room);
