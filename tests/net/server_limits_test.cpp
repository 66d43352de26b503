// The server facing the internet, on 127.0.0.1: a player that never reads, one address taking
// every slot, a full server, a game nobody plays, a room nobody joins, a host's room and another
// page's socket, a client reconnecting in a loop, and the health and metrics a proxy and a monitor
// read. The limits are the documented ones unless a test needs them short to stay quick.
#include "net/server.h"
#include "net/server_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace test_client;

constexpr int KEYS_PER_MESSAGE = 8; // the room's limit per side and tick
constexpr auto TICK_WAIT = std::chrono::milliseconds(50);
constexpr int BEHIND_TEST_TICKS = 1200; // a minute at most
constexpr int SMALL_RECEIVE_BUFFER = 1024;
constexpr int IDLE_TEST_TICKS = 60; // three seconds

class ServerLimits : public ::testing::Test
{
  protected:
    void TearDown() override { stopServerThread(); }

    void start(ServerOptions options)
    {
        options.address = "127.0.0.1";
        options.port = 0;
        std::string error;
        ASSERT_TRUE(startServerThread(options, error)) << error;
        port = serverThreadPort();
    }
    ServerOptions quiet() const
    {
        ServerOptions options;
        options.logRooms = false;
        return options;
    }
    std::unique_ptr<TestClient> join(const std::string& room, const ClientHeaders& headers = {})
    {
        return openClient(port, room, headers);
    }
    int port = 0;
};

// What a player who joined hears first: WAITING when it got a place, END when it did not.
Record firstWord(TestClient& client)
{
    const std::vector<Record> records = nextRecords(client);
    return records.empty() ? Record{.type = RECORD_ADVANCE} : records.front();
}

// The reason of an END the client reads within the time (reading all that comes meanwhile), or
// END_REASON_COUNT when none came.
EndReason heardEnd(TestClient& client, std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        bool closed = false;
        for (const Record& record :
             nextRecords(client, std::chrono::duration_cast<std::chrono::milliseconds>(until - now),
                         &closed)) {
            if (record.type == RECORD_END) {
                return record.reason;
            }
            if (record.type == RECORD_AWAY) {
                return END_OTHER_LOST; // the other's connection was lost; its seat is kept a while
            }
        }
        if (closed) {
            break;
        }
    }
    return END_REASON_COUNT;
}

bool toldBusy(TestClient& client)
{
    const Record record = firstWord(client);
    return !client.failure && record.type == RECORD_END && record.reason == END_SERVER_BUSY;
}

TEST_F(ServerLimits, APlayerThatNeverReadsIsClosedAndTheOtherToldItWasLost)
{
    ServerOptions options = quiet();
    options.behindLimitMs = 500;
    start(options);
    auto host = join("flood");
    auto guest = join("flood", {"", "", SMALL_RECEIVE_BUFFER});
    Record start{};
    ASSERT_TRUE(startGame(*host, *guest, start, start));
    // Both type as fast as the room takes keys, a tick a message; the guest reads nothing of what
    // comes back.
    std::string keys;
    for (int key = 0; key < KEYS_PER_MESSAGE; ++key) {
        encodeRecord(Record{.type = RECORD_KEY, .key = {false, 'p'}}, keys);
    }
    encodeRecord(Record{.type = RECORD_ADVANCE, .ticks = 1}, keys);
    bool lost = false;
    for (int tick = 0; tick < BEHIND_TEST_TICKS && !lost; ++tick) {
        sendBytes(*host, keys);
        sendBytes(*guest, keys);
        lost = heardEnd(*host, TICK_WAIT) == END_OTHER_LOST;
    }
    EXPECT_TRUE(lost);
}

TEST_F(ServerLimits, OneAddressPastItsShareIsToldTheServerIsBusy)
{
    start(quiet());
    std::vector<std::unique_ptr<TestClient>> held;
    // As a proxy on this machine says, then as players come straight from this machine.
    for (const char* address : {"203.0.113.7", ""}) {
        held.clear();
        for (int connection = 0; connection < SERVER_CONNECTIONS_PER_ADDRESS; ++connection) {
            held.push_back(join("share" + std::to_string(connection), {"", address, 0}));
            EXPECT_EQ(firstWord(*held.back()).type, RECORD_WAITING) << address << connection;
        }
        auto onceMore = join("share-more", {"", address, 0});
        EXPECT_TRUE(toldBusy(*onceMore)) << address;
    }
    auto neighbour = join("share-neighbour", {"", "203.0.113.8", 0});
    EXPECT_EQ(firstWord(*neighbour).type, RECORD_WAITING);
}

TEST_F(ServerLimits, AFullServerSaysBusyRatherThanResetting)
{
    ServerOptions options = quiet();
    options.maxConnections = 4;
    start(options);
    std::vector<std::unique_ptr<TestClient>> held;
    for (int connection = 0; connection < options.maxConnections; ++connection) {
        held.push_back(join("full" + std::to_string(connection),
                            {"", "198.51.100." + std::to_string(connection), 0}));
        EXPECT_EQ(firstWord(*held.back()).type, RECORD_WAITING);
    }
    auto refused = join("full-more", {"", "198.51.100.99", 0});
    EXPECT_TRUE(toldBusy(*refused)) << refused->failure.message();
    EXPECT_EQ(httpGet(port, "/healthz").status, 503); // this one is past the limit too
}

// Past the rooms it may hold, a player who would open one more is told the server is busy; a
// room already open still takes its second player.
TEST_F(ServerLimits, PastItsRoomsTheServerSaysBusyAndTheOpenRoomsStillFill)
{
    ServerOptions options = quiet();
    options.maxRooms = 2;
    start(options);
    auto first = join("rooms-1", {"", "198.51.100.1", 0});
    auto second = join("rooms-2", {"", "198.51.100.2", 0});
    EXPECT_EQ(firstWord(*first).type, RECORD_WAITING);
    EXPECT_EQ(firstWord(*second).type, RECORD_WAITING);
    auto third = join("rooms-3", {"", "198.51.100.3", 0});
    EXPECT_TRUE(toldBusy(*third)) << third->failure.message();
    auto partner = join("rooms-1", {"", "198.51.100.4", 0});
    Record start{};
    EXPECT_TRUE(startGame(*first, *partner, start, start));
}

TEST_F(ServerLimits, AGameWithNoKeyFromEitherSideEnds)
{
    ServerOptions options = quiet();
    options.idleGameSeconds = 1;
    start(options);
    auto host = join("idle");
    auto guest = join("idle");
    Record start{};
    ASSERT_TRUE(startGame(*host, *guest, start, start));
    // Both sides read side by side, as players do, so neither is lost for not answering.
    EndReason ends[ROOM_SIDES] = {END_REASON_COUNT, END_REASON_COUNT};
    for (int tick = 0; tick < IDLE_TEST_TICKS; ++tick) {
        for (int side = 0; side < ROOM_SIDES; ++side) {
            if (ends[side] == END_REASON_COUNT) {
                ends[side] = heardEnd(side == 0 ? *host : *guest, TICK_WAIT);
            }
        }
    }
    EXPECT_EQ(ends[0], END_TIMED_OUT);
    EXPECT_EQ(ends[1], END_TIMED_OUT);
}

// A room whose second player never comes is closed after the limit; a game is not, however
// long it lasts (a long pause).
TEST_F(ServerLimits, ARoomNobodyJoinsClosesAndAGameOutlastsTheLimit)
{
    ServerOptions options = quiet();
    options.waitingRoomSeconds = 1;
    start(options);
    auto host = join("long");
    auto guest = join("long");
    Record start{};
    ASSERT_TRUE(startGame(*host, *guest, start, start));
    auto alone = join("alone"); // opened after the game's room
    sendRecord(*alone, {.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
    // The players read meanwhile, as players do, so neither is lost for not answering.
    // Each read of the lone player's waits its whole turn: a few spins of a few milliseconds
    // each are too short for a Windows timer to let the close come through.
    bool closed = false;
    bool told = false;
    for (int tick = 0; tick < IDLE_TEST_TICKS && !closed; ++tick) {
        for (const Record& record : nextRecords(*alone, TICK_WAIT, &closed)) {
            told = told || record.type == RECORD_END;
        }
        nextRecords(*host, TICK_WAIT);
        nextRecords(*guest, TICK_WAIT);
    }
    ASSERT_TRUE(closed);
    EXPECT_FALSE(told) << "a room nobody joined closes without a word";

    sendRecord(*guest, {.type = RECORD_KEY, .key = {false, 'p'}});
    sendRecord(*guest, {.type = RECORD_ADVANCE, .ticks = 1});
    sendRecord(*host, {.type = RECORD_ADVANCE, .ticks = 1});
    Record key{};
    ASSERT_TRUE(readUntil(*host, RECORD_KEY, key));
    EXPECT_EQ(key.key.value, 'p');
}

TEST_F(ServerLimits, AHostServesOnlyItsOwnRoomAndStopsListeningOnceItsSessionEnded)
{
    ServerOptions options = quiet();
    options.hosting = true;
    start(options);
    auto host = join("");
    auto stranger = join("elsewhere");
    EXPECT_TRUE(stranger->failure); // declined: not the host's room
    auto guest = join("");
    Record start{};
    ASSERT_TRUE(startGame(*host, *guest, start, start));
    sendRecord(*guest, {.type = RECORD_LEAVE});
    Record end{};
    ASSERT_TRUE(readUntil(*host, RECORD_END, end));
    host.reset();
    guest.reset();
    // Once the room has closed nobody gets in, where a second guest used to wait for ever.
    bool refused = false;
    for (int attempt = 0; attempt < 40 && !refused; ++attempt) {
        auto late = join("");
        refused = late->failure || firstWord(*late).type != RECORD_WAITING;
        if (!refused) {
            std::this_thread::sleep_for(TICK_WAIT);
        }
    }
    EXPECT_TRUE(refused);
}

struct OriginCase {
    const char* name;
    std::string origin; // "PORT" stands for the server's port
    bool opens;
};

class ServerOrigins : public ServerLimits, public ::testing::WithParamInterface<OriginCase>
{
};

TEST_P(ServerOrigins, OnlyThePagesOfThisServerOrATerminalOpenASocket)
{
    start(quiet());
    std::string origin = GetParam().origin;
    const std::size_t mark = origin.find("PORT");
    if (mark != std::string::npos) {
        origin.replace(mark, 4, std::to_string(port));
    }
    auto client = join("origin", {origin, "", 0});
    EXPECT_EQ(!client->failure, GetParam().opens) << client->failure.message();
}

INSTANTIATE_TEST_SUITE_P(Origins, ServerOrigins,
                         ::testing::Values(OriginCase{"Terminal", "", true},
                                           OriginCase{"ThisPage", "http://127.0.0.1:PORT", true},
                                           OriginCase{"ThroughTls", "https://127.0.0.1:PORT", true},
                                           OriginCase{"AnotherSite", "http://evil.example", false},
                                           OriginCase{"AnotherPort", "http://127.0.0.1:1", false},
                                           OriginCase{"AFile", "null", false}),
                         [](const auto& each) { return std::string(each.param.name); });

TEST_F(ServerLimits, AClientReconnectingInALoopLeavesABoundedLog)
{
    start(ServerOptions{});
    ::testing::internal::CaptureStderr();
    constexpr int ROOMS = 3 * SERVER_LOG_LINES_PER_MINUTE;
    for (int room = 0; room < ROOMS; ++room) {
        auto client = join("loop" + std::to_string(room));
        firstWord(*client);
        client->ws.close(websocket::close_code::normal);
    }
    std::this_thread::sleep_for(4 * TICK_WAIT); // the last rooms close on the next ticks
    stopServerThread();
    const std::string log = ::testing::internal::GetCapturedStderr();
    int lines = 0;
    std::istringstream text(log);
    for (std::string line; std::getline(text, line);) {
        ++lines;
    }
    EXPECT_LE(lines, SERVER_LOG_LINES_PER_MINUTE) << log;
    EXPECT_GE(lines, 1);
}

TEST_F(ServerLimits, HealthAndMetricsSayHowTheServerIs)
{
    start(quiet());
    const HttpAnswer health = httpGet(port, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    auto host = join("counted");
    auto guest = join("counted");
    Record start{};
    ASSERT_TRUE(startGame(*host, *guest, start, start));
    auto third = join("counted");
    firstWord(*third);
    const HttpAnswer metrics = httpGet(port, "/metrics");
    EXPECT_EQ(metrics.status, 200);
    for (const char* line :
         {"\ncrawlix_rooms{state=\"playing\"} 1\n", "\ncrawlix_rooms{state=\"waiting\"} 0\n",
          "\ncrawlix_games_started_total 1\n", "\ncrawlix_refusals_total{reason=\"room_full\"} 1\n",
          "\n# TYPE crawlix_ticks_late_total counter\n", "\n# TYPE crawlix_connections gauge\n"}) {
        EXPECT_NE(metrics.body.find(line), std::string::npos) << line << metrics.body;
    }
    sendRecord(*guest, {.type = RECORD_LEAVE});
    Record end{};
    ASSERT_TRUE(readUntil(*host, RECORD_END, end));
    std::string ended;
    for (int attempt = 0; attempt < 40 && ended.empty(); ++attempt) {
        const std::string body = httpGet(port, "/metrics").body;
        if (body.find("crawlix_games_ended_total{reason=\"other_left\"} 1\n") !=
            std::string::npos) {
            ended = body;
        }
        std::this_thread::sleep_for(TICK_WAIT);
    }
    EXPECT_FALSE(ended.empty());
}

} // namespace
