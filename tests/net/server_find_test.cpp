// Finding a game on a server of rooms, on 127.0.0.1: players who name no room pair in the order
// they come, GET /rooms lists the games anyone may see, and a watcher of a room gets the game
// from its start while nothing it sends reaches the players.
#include "net/room_list.h"
#include "net/server.h"
#include "net/server_client.h"
#include "net/watching.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace test_client;

class ServerFind : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.logRooms = false;
        std::string error;
        ASSERT_TRUE(startServerThread(options, error)) << error;
    }
    void TearDown() override { stopServerThread(); }

    std::unique_ptr<TestClient> connect(const std::string& target)
    {
        auto client = openClient(serverThreadPort(), target);
        EXPECT_FALSE(client->failure) << client->failure.message();
        return client;
    }
};

// A player naming no room says hello first, and is then told it waits in the match's room.
bool waitsForAMatch(TestClient& player)
{
    sendRecord(player, {.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
    Record waiting{};
    return readUntil(player, RECORD_WAITING, waiting);
}

// Two who said hello answer the pings until the game starts for both.
bool handshake(TestClient& host, TestClient& guest, Record& hostStart, Record& guestStart)
{
    for (int round = 0; round < ROOM_PINGS; ++round) {
        Record ping{};
        if (!readUntil(host, RECORD_PING, ping) || !readUntil(guest, RECORD_PING, ping)) {
            return false;
        }
    }
    return readUntil(host, RECORD_START, hostStart) && readUntil(guest, RECORD_START, guestStart);
}

// Both close `ticks` ticks, the host with a key in the first: the stream both then get.
void playTicks(TestClient& host, TestClient& guest, int ticks)
{
    sendRecord(host, {.type = RECORD_KEY, .key = {false, 'p'}});
    sendRecord(host, {.type = RECORD_ADVANCE, .ticks = ticks});
    sendRecord(guest, {.type = RECORD_ADVANCE, .ticks = ticks});
}

TEST_F(ServerFind, FourPlayersWithoutARoomPairIntoTwoGamesInTheOrderTheyCome)
{
    std::vector<std::unique_ptr<TestClient>> players;
    for (int each = 0; each < 4; ++each) {
        players.push_back(connect(""));
        ASSERT_TRUE(waitsForAMatch(*players.back())) << "player " << each;
    }
    Record starts[4] = {};
    ASSERT_TRUE(handshake(*players[0], *players[1], starts[0], starts[1]));
    ASSERT_TRUE(handshake(*players[2], *players[3], starts[2], starts[3]));
    EXPECT_EQ(starts[0].player, PLAYER_HOST);
    EXPECT_EQ(starts[1].player, PLAYER_GUEST);
    EXPECT_EQ(starts[2].player, PLAYER_HOST);
    EXPECT_EQ(starts[3].player, PLAYER_GUEST);
    EXPECT_EQ(starts[0].seed, starts[1].seed);
    EXPECT_EQ(starts[2].seed, starts[3].seed);

    // The first game's keys reach its two players only.
    playTicks(*players[0], *players[1], 1);
    Record key{};
    ASSERT_TRUE(readUntil(*players[1], RECORD_KEY, key));
    EXPECT_EQ(key.key.value, 'p');
    EXPECT_TRUE(nextRecords(*players[2], std::chrono::milliseconds(200)).empty());

    // A fifth waits for a sixth, and may leave while it waits; the next one then waits alone.
    auto fifth = connect("");
    ASSERT_TRUE(waitsForAMatch(*fifth));
    sendRecord(*fifth, {.type = RECORD_LEAVE});
    auto sixth = connect("");
    ASSERT_TRUE(waitsForAMatch(*sixth));
    const HttpAnswer listed = httpGet(serverThreadPort(), "/rooms");
    std::vector<RoomListing> rooms;
    int more = -1;
    ASSERT_TRUE(parseRoomListJson(listed.body, rooms, more)) << listed.body;
    ASSERT_EQ(rooms.size(), 3u) << listed.body;
    EXPECT_TRUE(rooms[0].playing && rooms[1].playing);
    EXPECT_FALSE(rooms[2].playing);
    EXPECT_EQ(rooms[2].players, 1);
}

TEST_F(ServerFind, AMatchedPlayerWhoseConnectionWasLostComesBackToItsGame)
{
    auto host = connect("");
    auto guest = connect("");
    Record hostStart{};
    Record guestStart{};
    ASSERT_TRUE(startGame(*host, *guest, hostStart, guestStart));
    beast::get_lowest_layer(guest->ws).socket().close();
    Record away{};
    ASSERT_TRUE(readUntil(*host, RECORD_AWAY, away));
    auto back = connect("");
    sendRecord(*back, {.type = RECORD_REJOIN,
                       .version = PROTOCOL_VERSION,
                       .token = guestStart.token,
                       .count = 0});
    Record resume{};
    ASSERT_TRUE(readUntil(*back, RECORD_RESUME, resume));
    Record backAgain{};
    EXPECT_TRUE(readUntil(*host, RECORD_BACK, backAgain));
}

TEST_F(ServerFind, RoomsListsTheMatchesAndThePublicRoomsButNotThePrivateOnes)
{
    auto host = connect("");
    auto guest = connect("");
    Record start{};
    ASSERT_TRUE(startGame(*host, *guest, start, start));
    auto secret = connect("secret");
    auto open = connect("open?public");
    auto watcher = connect("game-1?watch");
    sendRecord(*watcher, {.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
    Record watch{};
    ASSERT_TRUE(readUntil(*watcher, RECORD_WATCH, watch));
    Record waiting{};
    ASSERT_TRUE(readUntil(*open, RECORD_WAITING, waiting));

    const HttpAnswer answer = httpGet(serverThreadPort(), "/rooms");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "{\"rooms\":["
                           "{\"name\":\"game-1\",\"state\":\"playing\",\"players\":2,"
                           "\"watchers\":1,\"minutes\":0},"
                           "{\"name\":\"open\",\"state\":\"waiting\",\"players\":1,"
                           "\"watchers\":0,\"minutes\":0}],\"more\":0}\n");
}

TEST_F(ServerFind, AWatcherGetsTheGameFromItsStartAndNothingItSendsReachesThePlayers)
{
    auto host = connect("duel");
    auto guest = connect("duel");
    Record hostStart{};
    Record guestStart{};
    ASSERT_TRUE(startGame(*host, *guest, hostStart, guestStart));
    playTicks(*host, *guest, 3);
    Record key{};
    ASSERT_TRUE(readUntil(*guest, RECORD_KEY, key));

    auto watcher = connect("duel?watch");
    sendRecord(*watcher, {.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
    Record watch{};
    ASSERT_TRUE(readUntil(*watcher, RECORD_WATCH, watch));
    EXPECT_EQ(watch.seed, hostStart.seed);
    EXPECT_EQ(watch.count, 3u);
    // The key typed before it came, then the ticks, then what is played from now on.
    std::vector<Record> seen;
    while (seen.size() < 2) {
        const std::vector<Record> records = nextRecords(*watcher);
        ASSERT_FALSE(records.empty());
        seen.insert(seen.end(), records.begin(), records.end());
    }
    EXPECT_EQ(seen[0].type, RECORD_KEY);
    EXPECT_EQ(seen[0].key.value, 'p');
    EXPECT_EQ(seen[1].type, RECORD_ADVANCE);
    EXPECT_EQ(seen[1].ticks, 3);

    // A key from the watcher closes the watcher alone: the players' next tick has no key.
    sendRecord(*watcher, {.type = RECORD_KEY, .key = {false, 'e'}});
    bool closed = false;
    for (int reads = 0; reads < READ_UNTIL_MESSAGES && !closed; ++reads) {
        nextRecords(*watcher, READ_LIMIT, &closed);
    }
    EXPECT_TRUE(closed);
    sendRecord(*host, {.type = RECORD_ADVANCE, .ticks = 1});
    sendRecord(*guest, {.type = RECORD_ADVANCE, .ticks = 1});
    const std::vector<Record> next = nextRecords(*guest);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].type, RECORD_ADVANCE);
}

TEST_F(ServerFind, AWatcherOfNoGameIsToldSo)
{
    auto watcher = connect("nobody?watch");
    Record end{};
    ASSERT_TRUE(readUntil(*watcher, RECORD_END, end));
    EXPECT_EQ(end.reason, END_NO_GAME);
}

} // namespace
