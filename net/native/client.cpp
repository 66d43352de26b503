// The client's socket: the connection is made and read on a thread of its own, which queues
// each message it reads; the session takes them from the queue with a timeout and sends
// through the same thread, so the game's own thread never blocks on the network.
#include "net/client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace
{

constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(5);
// A server that sends nothing for this long (it ticks twenty times a second) is gone.
constexpr auto SERVER_IDLE_TIMEOUT = std::chrono::milliseconds(1500);
constexpr auto CLOSE_WAIT = std::chrono::seconds(1);

struct ClientRecord {
    std::unique_ptr<asio::io_context> context;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing; // on the network thread: the one being written first
    bool writing = false;
    std::thread thread;

    std::mutex lock; // guards what follows
    std::condition_variable arrived;
    std::deque<std::string> incoming;
    bool closed = false; // the connection is over; what is queued may still be read

    std::string host; // where the last connection went, for coming back after it was lost
    int port = 0;
    std::string room;
};

ClientRecord client;

void markClosed()
{
    std::lock_guard<std::mutex> guard(client.lock);
    client.closed = true;
    client.arrived.notify_all();
}

void readNext()
{
    client.ws->async_read(client.buffer, [](error_code error, std::size_t) {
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
}

void writeNext()
{
    if (client.writing || client.outgoing.empty()) {
        return;
    }
    client.writing = true;
    client.ws->async_write(asio::buffer(client.outgoing.front()),
                           [](error_code error, std::size_t) {
                               client.writing = false;
                               client.outgoing.pop_front();
                               if (error) {
                                   client.outgoing.clear();
                                   return;
                               }
                               writeNext();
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
    client.ws->async_close(websocket::close_code::normal, [](error_code) {});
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
    client.ws.reset();
    client.context.reset();
    markClosed();
}

bool handshake(const std::string& host, int port, const std::string& room, std::string& error)
{
    error_code failure;
    tcp::resolver resolver(*client.context);
    const auto endpoints = resolver.resolve(host, std::to_string(port), failure);
    if (failure) {
        error = "cannot find " + host + ": " + failure.message();
        return false;
    }
    auto& stream = beast::get_lowest_layer(*client.ws);
    stream.expires_after(CONNECT_TIMEOUT);
    stream.connect(endpoints, failure);
    if (!failure) {
        stream.socket().set_option(tcp::no_delay(true), failure); // Nagle would hold keys back
        stream.expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = CONNECT_TIMEOUT;
        timeouts.idle_timeout = SERVER_IDLE_TIMEOUT;
        timeouts.keep_alive_pings = true;
        client.ws->set_option(timeouts);
        client.ws->binary(true);
        client.ws->read_message_max(MAX_MESSAGE_BYTES);
        client.ws->handshake(host + ":" + std::to_string(port), "/" + room, failure);
    }
    if (failure) {
        error = "cannot join " + host + ":" + std::to_string(port) + ": " + failure.message();
        return false;
    }
    return true;
}

} // namespace

bool connectToServer(const std::string& host, int port, const std::string& room, std::string& error)
{
    client.host = host;
    client.port = port;
    client.room = room;
    client.context = std::make_unique<asio::io_context>();
    client.ws = std::make_unique<websocket::stream<beast::tcp_stream>>(*client.context);
    client.buffer.clear();
    client.outgoing.clear();
    client.writing = false;
    client.incoming.clear();
    client.closed = false;
    if (!handshake(host, port, room, error)) {
        client.ws.reset();
        client.context.reset();
        return false;
    }
    readNext();
    client.thread = std::thread([] { client.context->run(); });
    return true;
}

namespace
{

// A connection lost in play: the old one goes, and a new one is made to the same place.
bool clientReconnect()
{
    clientClose();
    std::string error;
    return connectToServer(client.host, client.port, client.room, error);
}

} // namespace

SessionTransport serverTransport()
{
    return SessionTransport{clientSend, clientReceive, clientClose, clientReconnect};
}
