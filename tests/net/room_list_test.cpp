// The list of games: the JSON the server answers GET /rooms with, read back as `crawlix --list`
// reads it, and the line it prints a room.
#include "net/room_list.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The JSON text is compared whole, so field order and the closing newline belong to the format,
// and "more" is written even when it is 0.
TEST(RoomList, JsonReadsBackAsItWasWritten)
{
    const std::vector<RoomListing> rooms = {{"game-1", true, 2, 3, 12}, {"friday", false, 1, 0, 0}};
    const std::string json = roomListJson(rooms);
    EXPECT_EQ(json, "{\"rooms\":[{\"name\":\"game-1\",\"state\":\"playing\",\"players\":2,"
                    "\"watchers\":3,\"minutes\":12},{\"name\":\"friday\",\"state\":\"waiting\","
                    "\"players\":1,\"watchers\":0,\"minutes\":0}],\"more\":0}\n");
    std::vector<RoomListing> read;
    // Starting from -1 shows that the parser itself stored the 0 checked below.
    int more = -1;
    ASSERT_TRUE(parseRoomListJson(json, read, more));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(read[0].name, "game-1");
    EXPECT_TRUE(read[0].playing);
    EXPECT_EQ(read[0].watchers, 3);
    EXPECT_EQ(read[0].minutes, 12);
    EXPECT_FALSE(read[1].playing);
    EXPECT_EQ(read[1].players, 1);
}

TEST(RoomList, ListsAtMostItsLimitAndCountsTheRest)
{
    // The rooms are all alike, so entries are counted one by one and equal names are not merged:
    // with 7 over the limit, "more" comes back as 7.
    const std::vector<RoomListing> rooms(ROOM_LIST_LIMIT + 7, RoomListing{"game", true, 2, 0, 1});
    std::vector<RoomListing> read;
    int more = 0;
    ASSERT_TRUE(parseRoomListJson(roomListJson(rooms), read, more));
    EXPECT_EQ(read.size(), static_cast<std::size_t>(ROOM_LIST_LIMIT));
    EXPECT_EQ(more, 7);
}

struct BadList {
    const char* name;
    const char* json;
};

// A list is taken whole or refused. TrailingText begins with a valid list, so parsing has to check
// what follows the last brace; UnknownField means a field added to the writer must be added to the
// parser too. HugeCount's 99999999999 does not fit a 32-bit int.
const BadList BAD_LISTS[] = {
    {"Empty", ""},
    {"NotAnObject", "[]"},
    {"NoRooms", "{\"more\":0}"},
    {"Unclosed", "{\"rooms\":[{\"name\":\"a\",\"state\":\"playing\"}"},
    {"OtherState", "{\"rooms\":[{\"name\":\"a\",\"state\":\"over\"}],\"more\":0}"},
    {"BadName", "{\"rooms\":[{\"name\":\"../a\",\"state\":\"playing\"}],\"more\":0}"},
    {"NegativeCount", "{\"rooms\":[{\"name\":\"a\",\"players\":-1}],\"more\":0}"},
    {"HugeCount", "{\"rooms\":[{\"name\":\"a\",\"players\":99999999999}],\"more\":0}"},
    {"UnknownField", "{\"rooms\":[{\"name\":\"a\",\"owner\":\"b\"}],\"more\":0}"},
    {"TrailingText", "{\"rooms\":[],\"more\":0} and more"},
    {"AnHtmlPage", "<html><body>Not found</body></html>"},
};

class BadLists : public ::testing::TestWithParam<BadList>
{
};

TEST_P(BadLists, AreNoList)
{
    std::vector<RoomListing> rooms;
    int more = 0;
    EXPECT_FALSE(parseRoomListJson(GetParam().json, rooms, more));
}

INSTANTIATE_TEST_SUITE_P(RoomList, BadLists, ::testing::ValuesIn(BAD_LISTS), caseName<BadList>);

// A count of 1 takes the singular and one more space of padding, while 0 takes the plural, so the
// columns line up from room to room.
TEST(RoomList, ALineARoom)
{
    EXPECT_EQ(roomListLine({"game-12", true, 2, 1, 7}),
              "game-12                          playing  2 players  1 watcher   7 min");
    EXPECT_EQ(roomListLine({"friday", false, 1, 0, 0}),
              "friday                           waiting  1 player   0 watchers  0 min");
}

} // namespace
