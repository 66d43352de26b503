// The server on 127.0.0.1, spoken to by plain WebSocket and HTTP clients made here: pairing in
// rooms, the shared stream, a full room, a client speaking garbage, a player leaving, and the
// site's files. Every wait is bounded; the server listens on a port the system picks.
#include "net/room.h"
#include "net/server.h"
#include "net/server_client.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using namespace test_client;

std::unique_ptr<TestClient> connectClient(const std::string& room)
{
    auto client = openClient(serverThreadPort(), room);
    EXPECT_FALSE(client->failure) << client->failure.message();
    return client;
}

class Server : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("crawlix-server-test-" + std::to_string(::getpid()));
        site = folder / "site";
        std::filesystem::create_directories(site);
        std::ofstream(site / "index.html") << "<head><title>page</title>";
        std::ofstream(site / "crawlix.wasm") << "wasm";
        std::ofstream(folder / "secret.txt") << "secret";
        ServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.site = site.string();
        options.logRooms = false;
        std::string error;
        ASSERT_TRUE(startServerThread(options, error)) << error;
    }
    void TearDown() override
    {
        stopServerThread();
        std::filesystem::remove_all(folder);
    }

    // Both players of a room said hello and answered the pings: the game started for both.
    void startGame(TestClient& host, TestClient& guest, Record& hostStart, Record& guestStart)
    {
        ASSERT_TRUE(test_client::startGame(host, guest, hostStart, guestStart));
    }

    std::filesystem::path folder; // the site, and a file beside it that must not be served
    std::filesystem::path site;
};

TEST_F(Server, PairsTwoPlayersAndSendsBothTheSameKeysAndTicks)
{
    auto host = connectClient("duel");
    auto guest = connectClient("duel");
    Record hostStart{};
    Record guestStart{};
    startGame(*host, *guest, hostStart, guestStart);
    EXPECT_EQ(hostStart.player, PLAYER_HOST);
    EXPECT_EQ(guestStart.player, PLAYER_GUEST);
    EXPECT_EQ(hostStart.seed, guestStart.seed);
    EXPECT_GE(hostStart.window, ROOM_MIN_WINDOW);
    EXPECT_NE(hostStart.token, guestStart.token);

    // The guest's up arrow in its first tick; the tick is final once both closed it.
    sendRecord(*guest, {.type = RECORD_KEY, .key = {true, 72}});
    sendRecord(*guest, {.type = RECORD_ADVANCE, .ticks = 1});
    sendRecord(*host, {.type = RECORD_ADVANCE, .ticks = 1});
    Record key{};
    ASSERT_TRUE(readUntil(*host, RECORD_KEY, key));
    EXPECT_FALSE(key.key.extended); // steers player 2
    EXPECT_EQ(key.key.value, 'w');
    ASSERT_TRUE(readUntil(*guest, RECORD_KEY, key));
    EXPECT_EQ(key.key.value, 'w');

    sendRecord(*guest, {.type = RECORD_LEAVE});
    Record end{};
    ASSERT_TRUE(readUntil(*host, RECORD_END, end));
    EXPECT_EQ(end.reason, END_OTHER_LEFT);
}

TEST_F(Server, AThirdPlayerIsToldTheRoomIsFull)
{
    auto host = connectClient("full");
    auto guest = connectClient("full");
    Record start{};
    startGame(*host, *guest, start, start);
    auto third = connectClient("full");
    Record end{};
    ASSERT_TRUE(readUntil(*third, RECORD_END, end));
    EXPECT_EQ(end.reason, END_ROOM_FULL);
}

TEST_F(Server, GarbageClosesOnlyItsOwnConnection)
{
    auto host = connectClient("noise");
    auto guest = connectClient("noise");
    Record start{};
    startGame(*host, *guest, start, start);
    auto stranger = connectClient("other");
    sendBytes(*stranger, "GET / HTTP/1.1\r\n");
    EXPECT_TRUE(closedWithoutAWord(*stranger));

    sendRecord(*host, {.type = RECORD_KEY, .key = {false, 'p'}});
    sendRecord(*host, {.type = RECORD_ADVANCE, .ticks = 1});
    sendRecord(*guest, {.type = RECORD_ADVANCE, .ticks = 1});
    Record key{};
    ASSERT_TRUE(readUntil(*guest, RECORD_KEY, key));
    EXPECT_EQ(key.key.value, 'p');

    // A truncated checksum closes the guest's connection: the host is told it is away, and may
    // come back within the rejoin window.
    sendBytes(*guest, std::string("\x50\x01", 2));
    Record away{};
    ASSERT_TRUE(readUntil(*host, RECORD_AWAY, away));
    EXPECT_EQ(away.seconds, ROOM_REJOIN_TICKS * 50 / 1000);
}

// How a player's connection ends in play decides what the other hears: one that closes it
// left (the game is over), one whose connection is cut was lost (its seat is kept a while).
struct GoneCase {
    const char* name;
    bool closes; // a WebSocket close; otherwise the socket is cut under it
    RecordType heard;
};

const GoneCase GONE_CASES[] = {
    {"closed", true, RECORD_END},
    {"cut", false, RECORD_AWAY},
};

class ServerGone : public Server, public ::testing::WithParamInterface<GoneCase>
{
};

TEST_P(ServerGone, TheOtherPlayerHearsWhetherItLeftOrWasLost)
{
    auto host = connectClient("gone");
    auto guest = connectClient("gone");
    Record start{};
    startGame(*host, *guest, start, start);
    if (GetParam().closes) {
        guest->ws.async_close(websocket::close_code::normal, [](error_code) {});
        guest->context.restart();
        guest->context.run_for(READ_LIMIT);
    } else {
        beast::get_lowest_layer(guest->ws).socket().close();
    }
    Record heard{};
    ASSERT_TRUE(readUntil(*host, GetParam().heard, heard));
    if (heard.type == RECORD_END) {
        EXPECT_EQ(heard.reason, END_OTHER_LEFT);
    }
}

INSTANTIATE_TEST_SUITE_P(Server, ServerGone, ::testing::ValuesIn(GONE_CASES), caseName<GoneCase>);

TEST_F(Server, AnotherProtocolVersionIsToldAtConnectTime)
{
    auto player = connectClient("old");
    sendRecord(*player, {.type = RECORD_HELLO, .version = PROTOCOL_VERSION + 1});
    Record end{};
    ASSERT_TRUE(readUntil(*player, RECORD_END, end));
    EXPECT_EQ(end.reason, END_VERSION_MISMATCH);
}

struct HttpCase {
    const char* name;
    http::verb method;
    const char* target;
    int status;
    const char* contentType;
    const char* body; // the exact body, when given
};

// The test's page, as the server marks it for the browser to join a room.
const char* const MARKED_PAGE =
    "<head>\n<meta name=\"crawlix-online\" content=\"serve\"><title>page</title>";

const HttpCase HTTP_CASES[] = {
    {"ThePage", http::verb::get, "/", 200, "text/html; charset=utf-8", MARKED_PAGE},
    {"ThePageByName", http::verb::get, "/index.html?room=1", 200, "text/html; charset=utf-8",
     MARKED_PAGE},
    {"TheProgram", http::verb::get, "/crawlix.wasm", 200, "application/wasm", "wasm"},
    {"NotGet", http::verb::post, "/index.html", 405, nullptr, nullptr},
    {"OutsideTheSite", http::verb::get, "/../secret.txt", 404, nullptr, nullptr},
    {"EncodedOutside", http::verb::get, "/%2e%2e/secret.txt", 404, nullptr, nullptr},
    {"OtherCase", http::verb::get, "/INDEX.HTML", 404, nullptr, nullptr},
    {"TrailingDot", http::verb::get, "/index.html.", 404, nullptr, nullptr},
    {"DeviceName", http::verb::get, "/nul.txt", 404, nullptr, nullptr},
    {"DeviceAlone", http::verb::get, "/NUL", 404, nullptr, nullptr},
    {"ShortName", http::verb::get, "/INDEX~1.HTM", 404, nullptr, nullptr},
    {"DataStream", http::verb::get, "/index.html::$DATA", 404, nullptr, nullptr},
    {"Backslash", http::verb::get, "/..\\secret.txt", 404, nullptr, nullptr},
    {"NotTheSites", http::verb::get, "/secret.txt", 404, nullptr, nullptr},
};

class ServerFiles : public Server, public ::testing::WithParamInterface<HttpCase>
{
};

TEST_P(ServerFiles, ServeOnlyTheSitesOwnNamesByGet)
{
    const HttpCase& testCase = GetParam();
    asio::io_context context;
    beast::tcp_stream stream(context);
    error_code error;
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                 static_cast<unsigned short>(serverThreadPort())),
                   error);
    ASSERT_FALSE(error) << error.message();
    http::request<http::empty_body> request(testCase.method, testCase.target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request, error);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(response.result_int(), static_cast<unsigned>(testCase.status));
    if (testCase.contentType != nullptr) {
        EXPECT_EQ(response[http::field::content_type], testCase.contentType);
    }
    if (testCase.body != nullptr) {
        EXPECT_EQ(response.body(), testCase.body);
    }
    EXPECT_EQ(response.body().find("secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Http, ServerFiles, ::testing::ValuesIn(HTTP_CASES),
                         [](const auto& each) { return std::string(each.param.name); });

} // namespace
