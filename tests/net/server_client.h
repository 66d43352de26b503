// Plain WebSocket and HTTP clients for the server's tests, on 127.0.0.1: each says what a
// terminal, a browser or a proxy would (an Origin, an X-Forwarded-For), and every wait is
// bounded.
#pragma once

#include "net/message_records.h"
#include "net/protocol.h"
#include "net/room.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace test_client
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

constexpr auto READ_LIMIT = std::chrono::seconds(3);
constexpr int READ_UNTIL_MESSAGES = 200;

struct TestClient {
    asio::io_context context;
    websocket::stream<beast::tcp_stream> ws{context};
    error_code failure; // why the connection or the handshake failed
    // The read in progress, kept across waits: a WebSocket read cancelled fails its stream.
    beast::flat_buffer buffer;
    bool reading = false;
    bool readDone = false;
    error_code readResult;
};

// What the client says besides the room; empty texts are left out.
struct ClientHeaders {
    std::string origin;
    std::string forwardedFor;
    int receiveBuffer = 0; // bytes the system may hold for it unread; 0: the system's own
};

inline tcp::endpoint localServer(int port)
{
    return tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
}

// A WebSocket to the server's room; `failure` says why when it is not open.
inline std::unique_ptr<TestClient> openClient(int port, const std::string& room,
                                              const ClientHeaders& headers = {})
{
    auto client = std::make_unique<TestClient>();
    auto& socket = beast::get_lowest_layer(client->ws).socket();
    socket.open(tcp::v4(), client->failure);
    if (headers.receiveBuffer > 0) {
        socket.set_option(asio::socket_base::receive_buffer_size(headers.receiveBuffer),
                          client->failure);
    }
    socket.connect(localServer(port), client->failure);
    if (client->failure) {
        return client;
    }
    client->ws.binary(true);
    client->ws.set_option(
        websocket::stream_base::decorator([headers](websocket::request_type& request) {
            if (!headers.origin.empty()) {
                request.set(http::field::origin, headers.origin);
            }
            if (!headers.forwardedFor.empty()) {
                request.set("X-Forwarded-For", headers.forwardedFor);
            }
        }));
    // Asynchronous, so that a server that never answers cannot hold the test.
    bool done = false;
    client->ws.async_handshake("127.0.0.1:" + std::to_string(port), "/" + room,
                               [&](error_code error) {
                                   client->failure = error;
                                   done = true;
                               });
    client->context.run_for(READ_LIMIT);
    if (!done) {
        beast::get_lowest_layer(client->ws).close();
        client->context.restart();
        client->context.run();
        client->failure = asio::error::timed_out;
    }
    return client;
}

inline void sendRecord(TestClient& client, const Record& record)
{
    std::string message;
    encodeRecord(record, message);
    error_code error;
    client.ws.write(asio::buffer(message), error);
}

inline void sendBytes(TestClient& client, const std::string& message)
{
    error_code error;
    client.ws.write(asio::buffer(message), error);
}

// The records of the next message, or none when the connection closed or nothing came within
// the limit; `closed` tells which.
inline std::vector<Record> nextRecords(TestClient& client,
                                       std::chrono::milliseconds limit = READ_LIMIT,
                                       bool* closed = nullptr)
{
    if (!client.reading) {
        client.reading = true;
        client.readDone = false;
        client.buffer.clear();
        client.ws.async_read(client.buffer, [&client](error_code error, std::size_t) {
            client.readResult = error;
            client.readDone = true;
        });
    }
    client.context.restart();
    client.context.run_for(limit);
    if (!client.readDone) {
        return {};
    }
    client.reading = false;
    if (closed != nullptr) {
        *closed = static_cast<bool>(client.readResult);
    }
    if (client.readResult) {
        return {};
    }
    return messageRecords(beast::buffers_to_string(client.buffer.data()));
}

// Reads until a record of this type comes (answering pings, as a player does); false when
// the connection closed or it did not come in time.
inline bool readUntil(TestClient& client, RecordType type, Record& found)
{
    for (int messages = 0; messages < READ_UNTIL_MESSAGES; ++messages) {
        const std::vector<Record> records = nextRecords(client);
        if (records.empty()) {
            return false;
        }
        for (const Record& record : records) {
            if (record.type == RECORD_PING) {
                sendRecord(client, {.type = RECORD_PONG, .sequence = record.sequence});
            }
            if (record.type == type) {
                found = record;
                return true;
            }
        }
    }
    return false;
}

// True once the server closed the connection without an END first (answering pings
// meanwhile); false when an END came, or the connection was still open after `limit`.
inline bool closedWithoutAWord(TestClient& client, std::chrono::milliseconds limit = READ_LIMIT)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (int messages = 0; messages < READ_UNTIL_MESSAGES; ++messages) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        bool closed = false;
        for (const Record& record : nextRecords(client, left, &closed)) {
            if (record.type == RECORD_END) {
                return false;
            }
            if (record.type == RECORD_PING) {
                sendRecord(client, {.type = RECORD_PONG, .sequence = record.sequence});
            }
        }
        if (closed) {
            return true;
        }
    }
    return false;
}

// Both players of a room said hello and answered the pings: true when the game started for both.
inline bool startGame(TestClient& host, TestClient& guest, Record& hostStart, Record& guestStart)
{
    sendRecord(host, {.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
    sendRecord(guest, {.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
    // The two handshakes go on side by side: answer each side's pings in turn.
    for (int round = 0; round < ROOM_PINGS; ++round) {
        Record ping{};
        if (!readUntil(host, RECORD_PING, ping) || !readUntil(guest, RECORD_PING, ping)) {
            return false;
        }
    }
    return readUntil(host, RECORD_START, hostStart) && readUntil(guest, RECORD_START, guestStart);
}

struct HttpAnswer {
    int status = 0; // 0: no answer
    std::string body;
};

inline HttpAnswer httpGet(int port, const std::string& target)
{
    asio::io_context context;
    beast::tcp_stream stream(context);
    error_code error;
    stream.expires_after(READ_LIMIT);
    stream.connect(localServer(port), error);
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    if (!error) {
        http::write(stream, request, error);
    }
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    if (!error) {
        http::read(stream, buffer, response, error);
    }
    return error ? HttpAnswer{}
                 : HttpAnswer{static_cast<int>(response.result_int()), response.body()};
}

} // namespace test_client
