// `crawlix --list`: the server's GET /rooms, printed a line a room. The whole request is bounded
// by the same limit as joining, and anything but the server's own list is one line and status 1.
#include "net/client.h"
#include "net/online.h"
#include "net/room_list.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace
{

constexpr int HTTP_VERSION = 11;
constexpr unsigned HTTP_OK = 200;
// The list is small: a hundred rooms at most, each a line of JSON.
constexpr std::uint32_t LIST_BODY_LIMIT = 64 * 1024;

struct Fetch {
    asio::io_context context;
    tcp::resolver resolver{context};
    beast::tcp_stream stream{context};
    beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    http::response_parser<http::string_body> parser;
    bool done = false;
    error_code failure;
};

void finish(Fetch& fetch, const error_code& failure)
{
    fetch.done = true;
    fetch.failure = failure;
}

void readAnswer(Fetch& fetch)
{
    http::async_read(fetch.stream, fetch.buffer, fetch.parser,
                     [&fetch](error_code failure, std::size_t) { finish(fetch, failure); });
}

void requestList(Fetch& fetch, const tcp::resolver::results_type& endpoints)
{
    fetch.stream.async_connect(endpoints, [&fetch](error_code refused, const tcp::endpoint&) {
        if (refused) {
            finish(fetch, refused);
            return;
        }
        http::async_write(fetch.stream, fetch.request, [&fetch](error_code failure, std::size_t) {
            if (failure) {
                finish(fetch, failure);
                return;
            }
            readAnswer(fetch);
        });
    });
}

// The body of GET /rooms, or false with the reason.
bool fetchList(const JoinTarget& target, const std::string& where, std::string& body,
               std::string& error)
{
    Fetch fetch;
    fetch.request = http::request<http::empty_body>(http::verb::get, "/rooms", HTTP_VERSION);
    fetch.request.set(http::field::host, where);
    fetch.parser.body_limit(LIST_BODY_LIMIT);
    fetch.resolver.async_resolve(
        target.host, std::to_string(target.port),
        [&fetch](error_code failure, const tcp::resolver::results_type& endpoints) {
            if (failure) {
                finish(fetch, failure);
                return;
            }
            requestList(fetch, endpoints);
        });
    fetch.context.run_for(std::chrono::milliseconds(JOIN_LIMIT_MS));
    if (!fetch.done) {
        error = "cannot reach " + where + ": no answer within " +
                std::to_string(JOIN_LIMIT_MS / 1000) + " seconds";
        return false;
    }
    if (fetch.failure) {
        error = "cannot reach " + where + ": " + fetch.failure.message();
        return false;
    }
    if (fetch.parser.get().result_int() != HTTP_OK) {
        error = where + " answered " + std::to_string(fetch.parser.get().result_int()) +
                ": it lists no games";
        return false;
    }
    body = fetch.parser.get().body();
    return true;
}

} // namespace

int listRooms(const JoinTarget& target)
{
    const bool v6 = target.host.find(':') != std::string::npos;
    const std::string where =
        (v6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
    std::string body;
    std::string error;
    std::vector<RoomListing> rooms;
    int more = 0;
    if (!fetchList(target, where, body, error)) {
        std::fprintf(stderr, "crawlix: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    if (!parseRoomListJson(body, rooms, more)) {
        std::fprintf(stderr, "crawlix: %s sent something that is not a list of games\n",
                     where.c_str());
        return EXIT_FAILURE;
    }
    for (const RoomListing& room : rooms) {
        std::printf("%s\n", roomListLine(room).c_str());
    }
    if (rooms.empty()) {
        std::fprintf(stderr, "crawlix: no games listed on %s\n", where.c_str());
    } else if (more > 0) {
        std::fprintf(stderr, "crawlix: %d more games not listed\n", more);
    }
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
