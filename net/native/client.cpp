// The client's socket: the connection is made and read on a thread of its own, which queues
// each message it reads; the session takes them from the queue with a timeout and sends
// through the same thread, so the game's own thread never blocks on the network. A wss://
// address goes through TLS, with the system's trusted certificates (SSL_CERT_FILE and
// SSL_CERT_DIR honoured) and the host's name checked against the certificate.
#include "net/client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#if CRAWLIX_TLS
#include "net/native/tls.h"

#include <boost/beast/ssl.hpp>
#endif

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace
{

// A server that sends nothing for this long (it ticks twenty times a second) is gone.
constexpr auto SERVER_IDLE_TIMEOUT = std::chrono::milliseconds(1500);
constexpr int RECONNECT_LIMIT_MS = 2000;
constexpr auto CLOSE_WAIT = std::chrono::seconds(1);
constexpr int MS_PER_SECOND = 1000;

using PlainSocket = websocket::stream<beast::tcp_stream>;
#if CRAWLIX_TLS
using SecureSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
#endif

struct ClientRecord {
    std::unique_ptr<asio::io_context> context;
    std::unique_ptr<PlainSocket> plain; // one of these two is the connection
#if CRAWLIX_TLS
    std::unique_ptr<asio::ssl::context> tls;
    std::unique_ptr<SecureSocket> secure;
#endif
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing; // on the network thread: the one being written first
    bool writing = false;
    std::thread thread;

    std::mutex lock; // guards what follows
    std::condition_variable arrived;
    std::deque<std::string> incoming;
    bool closed = false; // the connection is over; what is queued may still be read

    JoinTarget target{}; // where the last connection went, for coming back after it was lost
};

ClientRecord client;

// Runs `use` on the connection, whichever of the two it is.
template <class Use> void withSocket(Use use)
{
#if CRAWLIX_TLS
    if (client.secure) {
        use(*client.secure);
        return;
    }
#endif
    use(*client.plain);
}

void markClosed()
{
    std::lock_guard<std::mutex> guard(client.lock);
    client.closed = true;
    client.arrived.notify_all();
}

void readNext()
{
    withSocket([](auto& ws) {
        ws.async_read(client.buffer, [](error_code error, std::size_t) {
            if (error) {
                markClosed();
                return;
            }
            {
                std::lock_guard<std::mutex> guard(client.lock);
                client.incoming.push_back(beast::buffers_to_string(client.buffer.data()));
                client.arrived.notify_all();
            }
            client.buffer.consume(client.buffer.size());
            readNext();
        });
    });
}

void writeNext()
{
    if (client.writing || client.outgoing.empty()) {
        return;
    }
    client.writing = true;
    withSocket([](auto& ws) {
        ws.async_write(asio::buffer(client.outgoing.front()), [](error_code error, std::size_t) {
            client.writing = false;
            client.outgoing.pop_front();
            if (error) {
                client.outgoing.clear();
                return;
            }
            writeNext();
        });
    });
}

void clientSend(const std::string& message)
{
    if (!client.context) {
        return;
    }
    asio::post(*client.context, [message] {
        client.outgoing.push_back(message);
        writeNext();
    });
}

int clientReceive(std::string& message, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(client.lock);
    client.arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                            [] { return !client.incoming.empty() || client.closed; });
    if (!client.incoming.empty()) {
        message = std::move(client.incoming.front());
        client.incoming.pop_front();
        return 1;
    }
    return client.closed ? TRANSPORT_CLOSED : 0;
}

// What was sent goes out before the close; a server that does not answer is not waited for
// longer than a moment.
void closeWhenWritten()
{
    if (client.writing) {
        asio::post(*client.context, &closeWhenWritten);
        return;
    }
    withSocket([](auto& ws) { ws.async_close(websocket::close_code::normal, [](error_code) {}); });
}

void dropConnection()
{
#if CRAWLIX_TLS
    client.secure.reset();
    client.tls.reset();
#endif
    client.plain.reset();
    client.context.reset();
}

void clientClose()
{
    if (!client.context) {
        return;
    }
    asio::post(*client.context, &closeWhenWritten);
    auto deadline = std::chrono::steady_clock::now() + CLOSE_WAIT;
    {
        std::unique_lock<std::mutex> guard(client.lock);
        client.arrived.wait_until(guard, deadline, [] { return client.closed; });
    }
    client.context->stop();
    client.thread.join();
    dropConnection();
    markClosed();
}

//-----------------------------------------------------------------------------
// Joining: every step asynchronous, the whole bounded by one deadline.
//-----------------------------------------------------------------------------

struct Joining {
    JoinTarget target;
    std::string where; // as the player wrote it, for the messages
    tcp::resolver resolver;
    websocket::response_type answer{}; // the server's answer to the upgrade
    bool done = false;
    std::string error{}; // empty when joined
};

std::string hostHeader(const JoinTarget& target)
{
    const bool v6 = target.host.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + target.host + "]" : target.host;
    return host + ":" + std::to_string(target.port);
}

void finishJoining(Joining& joining, const std::string& error)
{
    joining.done = true;
    joining.error = error;
}

// The server declined the upgrade: say what it answered.
std::string declined(const Joining& joining, const error_code& failure)
{
    if (joining.answer.result_int() == 0) {
        return "cannot join " + joining.where + ": " + failure.message();
    }
    std::string reason = "the server answered " + std::to_string(joining.answer.result_int()) +
                         " " + std::string(joining.answer.reason());
    const std::string& body = joining.answer.body();
    const std::string said = body.substr(0, body.find('\n'));
    return "cannot join " + joining.where + ": " + reason + (said.empty() ? "" : " (" + said + ")");
}

template <class Socket> void upgradeTo(Socket& ws, Joining& joining)
{
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = websocket::stream_base::none();
    timeouts.idle_timeout = SERVER_IDLE_TIMEOUT;
    timeouts.keep_alive_pings = true;
    ws.set_option(timeouts);
    ws.binary(true);
    ws.read_message_max(MAX_MESSAGE_BYTES);
    const std::string query = joining.target.watch         ? "?watch"
                              : joining.target.makesPublic ? "?public"
                                                           : "";
    ws.async_handshake(joining.answer, hostHeader(joining.target),
                       "/" + joining.target.room + query, [&joining](error_code failure) {
                           finishJoining(joining, failure ? declined(joining, failure) : "");
                       });
}

#if CRAWLIX_TLS
std::string tlsFailure(SecureSocket& ws, const Joining& joining, const error_code& failure)
{
    return "cannot join " + joining.where + ": " +
           handshakeProblem(ws.next_layer().native_handle(), failure.message());
}

void secureThenUpgrade(Joining& joining)
{
    SecureSocket& ws = *client.secure;
    if (!checkCertificateNames(ws.next_layer().native_handle(), joining.target.host)) {
        finishJoining(joining, "cannot join " + joining.where +
                                   ": not a name to check a "
                                   "certificate against");
        return;
    }
    ws.next_layer().async_handshake(
        asio::ssl::stream_base::client, [&joining, &ws](error_code failure) {
            if (failure) {
                finishJoining(joining, tlsFailure(ws, joining, failure));
                return;
            }
            upgradeTo(ws, joining);
        });
}
#endif

void connected(Joining& joining)
{
    withSocket([](auto& ws) {
        error_code ignored; // Nagle would hold keys back, but a game goes on without
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
    });
#if CRAWLIX_TLS
    if (client.secure) {
        secureThenUpgrade(joining);
        return;
    }
#endif
    upgradeTo(*client.plain, joining);
}

void startJoining(Joining& joining)
{
    joining.resolver.async_resolve(
        joining.target.host, std::to_string(joining.target.port),
        [&joining](error_code failure, const tcp::resolver::results_type& endpoints) {
            if (failure) {
                finishJoining(joining,
                              "cannot find " + joining.target.host + ": " + failure.message());
                return;
            }
            withSocket([&joining, endpoints](auto& ws) {
                beast::get_lowest_layer(ws).async_connect(
                    endpoints, [&joining](error_code refused, const tcp::endpoint&) {
                        if (refused) {
                            finishJoining(joining, "cannot join " + joining.where + ": " +
                                                       refused.message());
                            return;
                        }
                        connected(joining);
                    });
            });
        });
}

// Makes the connection's record for the target; false, with the reason, when this build
// cannot reach it that way.
bool prepare(const JoinTarget& target, std::string& error)
{
    client.target = target;
    client.context = std::make_unique<asio::io_context>();
    client.buffer.clear();
    client.outgoing.clear();
    client.writing = false;
    client.incoming.clear();
    client.closed = false;
    if (!target.secure) {
        client.plain = std::make_unique<PlainSocket>(*client.context);
        return true;
    }
#if CRAWLIX_TLS
    (void)error;
    client.tls = trustingContext();
    client.secure = std::make_unique<SecureSocket>(*client.context, *client.tls);
    return true;
#else
    error = "this build joins only ws:// addresses, not wss://; join through the server's plain "
            "ws:// address, or from a build with TLS";
    dropConnection();
    return false;
#endif
}

} // namespace

bool connectToServer(const JoinTarget& target, std::string& error, int limitMs)
{
    if (!prepare(target, error)) {
        return false;
    }
    {
        Joining joining{target, (target.secure ? "wss://" : "") + hostHeader(target),
                        tcp::resolver(*client.context)};
        startJoining(joining);
        client.context->run_for(std::chrono::milliseconds(limitMs));
        error = joining.done ? joining.error
                             : "cannot join " + joining.where + ": no answer within " +
                                   std::to_string(limitMs / MS_PER_SECOND) + " seconds";
        if (!error.empty()) {
            joining.resolver.cancel();
            client.context->stop(); // what is still pending is never run
        }
    }
    if (!error.empty()) {
        dropConnection();
        return false;
    }
    client.context->restart();
    readNext();
    client.thread = std::thread([] { client.context->run(); });
    return true;
}

bool connectToServer(const std::string& host, int port, const std::string& room, std::string& error)
{
    return connectToServer(JoinTarget{host, port, room, false}, error);
}

namespace
{

// A connection lost in play: the old one goes, and a new one is made to the same place, within
// a moment, so that the game's wait for it stays short (it tries again later).
bool clientReconnect()
{
    clientClose();
    const JoinTarget target = client.target;
    std::string error;
    return connectToServer(target, error, RECONNECT_LIMIT_MS);
}

} // namespace

SessionTransport serverTransport()
{
    return SessionTransport{clientSend, clientReceive, clientClose, clientReconnect};
}
