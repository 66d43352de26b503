// `crawlix --list`: the server's GET /rooms (over TLS for a wss:// address, checked as joining
// checks it), printed a line a room. The whole request is bounded
// by the same limit as joining, and anything but the server's own list is one line and status 1.
#include "net/client.h"
#include "net/online.h"
#include "net/room_list.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#if CRAWLIX_TLS
#include "net/native/tls.h"

#include <boost/beast/ssl.hpp>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace
{

// Beast writes a version as ten times the major number plus the minor, so 11 is HTTP/1.1.
constexpr int HTTP_VERSION = 11;
constexpr unsigned HTTP_OK = 200;
// The list is small: a hundred rooms at most, each a line of JSON.
constexpr std::uint32_t LIST_BODY_LIMIT = 64 * 1024;

// One request's whole state, kept in fetchList's frame. The handlers hold plain references to it
// and run only inside run_for, so none outlives it. The context is declared first because the
// resolver and streams are built on it and must be destroyed before it.
struct Fetch {
    asio::io_context context;
    tcp::resolver resolver{context};
    beast::tcp_stream plain{context};
#if CRAWLIX_TLS
    std::unique_ptr<asio::ssl::context> tls;
    std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> secure;
#endif
    beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    http::response_parser<http::string_body> parser;
    // Tells a request that ended, well or badly, from one the time limit cut short.
    bool done = false;
    error_code failure;
    std::string problem; // a handshake's, in words
};

// Every chain of handlers ends here. As no new operation is started after it, the context runs out
// of work and run_for returns before its limit.
void finish(Fetch& fetch, const error_code& failure)
{
    fetch.done = true;
    fetch.failure = failure;
}

// The same exchange over either stream type. Request, buffer and parser live in the Fetch because
// Beast keeps only references to them while an operation is pending.
template <class Stream> void ask(Fetch& fetch, Stream& stream)
{
    http::async_write(stream, fetch.request, [&fetch, &stream](error_code failure, std::size_t) {
        if (failure) {
            finish(fetch, failure);
            return;
        }
        http::async_read(stream, fetch.buffer, fetch.parser,
                         [&fetch](error_code failed, std::size_t) { finish(fetch, failed); });
    });
}

#if CRAWLIX_TLS
void secureThenAsk(Fetch& fetch, const std::string& host)
{
    SSL* ssl = fetch.secure->native_handle();
    // Set up before the handshake, since that is when the certificate is verified.
    if (!checkCertificateNames(ssl, host)) {
        fetch.problem = "not a name to check a certificate against";
        // The code only marks the request as failed; the user is shown the text in `problem`.
        finish(fetch, asio::error::invalid_argument);
        return;
    }
    fetch.secure->async_handshake(asio::ssl::stream_base::client,
                                  [&fetch, ssl](error_code failure) {
                                      if (failure) {
                                          fetch.problem = handshakeProblem(ssl, failure.message());
                                          finish(fetch, failure);
                                          return;
                                      }
                                      ask(fetch, *fetch.secure);
                                  });
}
#endif

void requestList(Fetch& fetch, const JoinTarget& target,
                 const tcp::resolver::results_type& endpoints)
{
    fetch.plain.async_connect(
        endpoints, [&fetch, &target](error_code refused, const tcp::endpoint&) {
            // Set only once every resolved endpoint has failed, as async_connect tries them in
            // turn.
            if (refused) {
                finish(fetch, refused);
                return;
            }
#if CRAWLIX_TLS
            if (target.secure) {
                // The TLS stream takes over the connected socket, so `plain` must not be used
                // after this.
                fetch.secure = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(
                    std::move(fetch.plain), *fetch.tls);
                secureThenAsk(fetch, target.host);
                return;
            }
#endif
            ask(fetch, fetch.plain);
        });
}

// The body of GET /rooms, or false with the reason.
bool fetchList(const JoinTarget& target, const std::string& where, std::string& body,
               std::string& error)
{
    Fetch fetch;
    if (target.secure) {
#if CRAWLIX_TLS
        // Must be in place before the run: the connect handler dereferences it.
        fetch.tls = trustingContext();
#else
        error = "this build lists only ws:// addresses, not wss://";
        return false;
#endif
    }
    fetch.request = http::request<http::empty_body>(http::verb::get, "/rooms", HTTP_VERSION);
    fetch.request.set(http::field::host, where);
    // A body over 65536 bytes fails the read, and so is reported as a failure to reach the server.
    fetch.parser.body_limit(LIST_BODY_LIMIT);
    fetch.resolver.async_resolve(
        target.host, std::to_string(target.port),
        [&fetch, &target](error_code failure, const tcp::resolver::results_type& endpoints) {
            if (failure) {
                finish(fetch, failure);
                return;
            }
            requestList(fetch, target, endpoints);
        });
    // Resolving, connecting, the handshake and the exchange share this one limit; it does not
    // start again at each step.
    fetch.context.run_for(std::chrono::milliseconds(JOIN_LIMIT_MS));
    if (!fetch.done) {
        error = "cannot reach " + where + ": no answer within " +
                std::to_string(JOIN_LIMIT_MS / 1000) + " seconds";
        return false;
    }
    if (fetch.failure) {
        const std::string why = fetch.problem.empty() ? fetch.failure.message() : fetch.problem;
        error = "cannot reach " + where + ": " + why;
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
    // Only an IPv6 address has a colon in its host, and brackets keep it apart from the port: ::1
    // with port 8080 becomes [::1]:8080. The resolver still gets the bare host.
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
    // An empty list is still a success. This note and the next go to standard error, so piped
    // output holds only rooms.
    if (rooms.empty()) {
        std::fprintf(stderr, "crawlix: no games listed on %s\n", where.c_str());
    } else if (more > 0) {
        std::fprintf(stderr, "crawlix: %d more games not listed\n", more);
    }
    // Output may sit in the buffer until now, so a failed write, as on a full disk, can first show
    // here.
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
