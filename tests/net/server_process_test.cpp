// The server as the system treats it: out of descriptors, and the real `crawlix --serve` told
// to stop by SIGTERM (drain: health fails, no new game, the game in progress plays to its end)
// or twice (at once). POSIX: descriptor limits, fork and signals. Every wait is bounded.
#include "net/server.h"
#include "net/server_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace test_client;

constexpr auto POLL = std::chrono::milliseconds(50);
constexpr int POLLS = 100; // five seconds
constexpr rlim_t FEW_DESCRIPTORS = 1024;
// Out of descriptors for a second, an accept loop that waits fails a handful of times; one that
// spins fails thousands of times.
constexpr auto STARVED = std::chrono::seconds(1);
constexpr long MOST_FAILED_ACCEPTS = 50;

long metric(int port, const std::string& name)
{
    const std::string body = httpGet(port, "/metrics").body;
    const std::size_t at = body.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stol(body.substr(at + name.size() + 2));
}

TEST(ServerDescriptors, OutOfDescriptorsTheAcceptLoopWaitsAndRecovers)
{
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.logRooms = false;
    std::string error;
    ASSERT_TRUE(startServerThread(options, error)) << error;
    const int port = serverThreadPort();
    const int waiting = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(waiting, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = std::min(saved.rlim_cur, FEW_DESCRIPTORS);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    std::vector<int> fillers;
    for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0 && fillers.size() < FEW_DESCRIPTORS;
         fd = ::open("/dev/null", O_RDONLY)) {
        fillers.push_back(fd);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected =
        ::connect(waiting, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    std::this_thread::sleep_for(STARVED); // the server cannot accept it meanwhile
    for (int fd : fillers) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(connected, 0);
    const long failed = metric(port, "crawlix_accept_errors_total");
    EXPECT_GE(failed, 1);
    EXPECT_LE(failed, MOST_FAILED_ACCEPTS);
    // The connection that waited is served once descriptors are back.
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(::write(waiting, request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    timeval limit{5, 0};
    ::setsockopt(waiting, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char answer[64] = {};
    EXPECT_GT(::read(waiting, answer, sizeof answer - 1), 0);
    EXPECT_EQ(std::string(answer).rfind("HTTP/1.1 200", 0), 0u) << answer;
    ::close(waiting);
    stopServerThread();
}

// The real program serving on a port of its own, its standard error thrown away.
class ServeProcess : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        port = freePort();
        ASSERT_GT(port, 0);
        server = ::fork();
        if (server == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string listen = "--serve=127.0.0.1:" + std::to_string(port);
            ::execl(CRAWLIX_BINARY, CRAWLIX_BINARY, listen.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(server, 0);
        ASSERT_TRUE(healthBecomes(200));
    }
    void TearDown() override
    {
        if (server > 0) {
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
        }
    }

    static int freePort()
    {
        asio::io_context context;
        tcp::acceptor probe(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        return probe.local_endpoint().port();
    }
    bool healthBecomes(int status)
    {
        for (int poll = 0; poll < POLLS; ++poll) {
            if (httpGet(port, "/healthz").status == status) {
                return true;
            }
            std::this_thread::sleep_for(POLL);
        }
        return false;
    }
    // The exit status once the program ended, or -1 when it is still running after the polls.
    int exitStatus(int polls)
    {
        for (int poll = 0; poll < polls; ++poll) {
            int status = 0;
            if (::waitpid(server, &status, WNOHANG) == server) {
                server = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(POLL);
        }
        return -1;
    }

    int port = 0;
    pid_t server = 0;
};

TEST_F(ServeProcess, SigtermDrainsTheGameInProgressPlaysToItsEndThenTheServerExits)
{
    auto host = openClient(port, "drain");
    auto guest = openClient(port, "drain");
    Record start{};
    ASSERT_TRUE(startGame(*host, *guest, start, start));
    ::kill(server, SIGTERM);
    EXPECT_TRUE(healthBecomes(503));
    auto late = openClient(port, "fresh");
    const std::vector<Record> told = nextRecords(*late);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front().type, RECORD_END);
    EXPECT_EQ(told.front().reason, END_SERVER_BUSY);
    EXPECT_EQ(exitStatus(2), -1); // a game is still in progress

    sendRecord(*host, {.type = RECORD_KEY, .key = {false, 'p'}});
    sendRecord(*host, {.type = RECORD_ADVANCE, .ticks = 1});
    sendRecord(*guest, {.type = RECORD_ADVANCE, .ticks = 1});
    Record key{};
    ASSERT_TRUE(readUntil(*guest, RECORD_KEY, key));
    EXPECT_EQ(key.key.value, 'p');
    sendRecord(*guest, {.type = RECORD_LEAVE});
    Record end{};
    ASSERT_TRUE(readUntil(*host, RECORD_END, end));
    EXPECT_EQ(end.reason, END_OTHER_LEFT);
    EXPECT_EQ(exitStatus(POLLS), 0);
}

TEST_F(ServeProcess, ASecondSigtermEndsAtOnce)
{
    auto host = openClient(port, "hurry");
    auto guest = openClient(port, "hurry");
    Record start{};
    ASSERT_TRUE(startGame(*host, *guest, start, start));
    ::kill(server, SIGTERM);
    EXPECT_TRUE(healthBecomes(503));
    ::kill(server, SIGTERM);
    EXPECT_EQ(exitStatus(POLLS), 0);
}

} // namespace
