// The server's sockets: one thread, one io_context. A connection starts as HTTP: an upgrade to
// WebSocket on "/" or "/ROOM" joins that room, any other GET is a file of the site. Each room
// is a net/room.h record; this file only carries its messages and ticks its clock.
//
// [SECTION] Server record
// [SECTION] Players: reading, writing, leaving
// [SECTION] Rooms and their clock
// [SECTION] HTTP: the upgrade and the site's files
// [SECTION] Listening
#include "net/server.h"

#include "engine/game_loop.h"
#include "net/addresses.h"
#include "net/room.h"
#include "net/site_files.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

//-----------------------------------------------------------------------------
// [SECTION] Server record
//-----------------------------------------------------------------------------

namespace
{

// What an internet-facing server allows.
constexpr int MAX_CONNECTIONS = 512;
constexpr int MAX_ROOMS = 256;
constexpr std::uint32_t MAX_REQUEST_HEADER_BYTES = 4096;
constexpr auto HTTP_TIMEOUT = std::chrono::seconds(10);
constexpr auto WEBSOCKET_HANDSHAKE_TIMEOUT = std::chrono::seconds(10);
// A player silent this long is pinged; one that stays silent is gone, well within 2 s.
constexpr auto PLAYER_IDLE_TIMEOUT = std::chrono::milliseconds(1500);
constexpr auto TICK = std::chrono::milliseconds(TICK_MS);
// A room nobody finishes joining is closed after this long.
constexpr auto WAITING_ROOM_LIMIT = std::chrono::hours(1);

using WebSocket = websocket::stream<beast::tcp_stream>;

// Open sockets, HTTP ones included: each closes when its record goes.
int openConnections;

struct Player {
    explicit Player(tcp::socket socket) : ws(std::move(socket)) {}
    ~Player() { --openConnections; }
    WebSocket ws;
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing; // messages not yet written, the one being written first
    bool writing = false;
    bool closing = false; // close once everything is written
    bool gone = false;    // left the room
    std::string room;
    int side = 0;
};
using PlayerPointer = std::shared_ptr<Player>;

struct RoomEntry {
    Room room;
    PlayerPointer players[ROOM_SIDES];
    std::chrono::steady_clock::time_point opened;
};

struct ServerRecord {
    asio::io_context* context;
    ServerOptions options;
    std::map<std::string, RoomEntry> rooms;
    std::chrono::steady_clock::time_point startedAt;
    std::int64_t ticks; // server ticks since it started
    std::mt19937 seeds;
};

ServerRecord server;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 server.startedAt)
        .count();
}

void logRoom(const char* what, const std::string& name)
{
    if (server.options.logRooms) {
        std::fprintf(stderr, "crawlix: room \"%s\" %s\n", name.c_str(), what);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Players: reading, writing, leaving
//-----------------------------------------------------------------------------

void flushRoom(RoomEntry& entry);

void writeNext(const PlayerPointer& player)
{
    if (player->writing) {
        return;
    }
    if (player->outgoing.empty()) {
        if (player->closing && player->ws.is_open()) {
            player->writing = true; // nothing more goes out
            player->ws.async_close(websocket::close_code::normal, [player](error_code) {});
        }
        return;
    }
    player->writing = true;
    player->ws.async_write(asio::buffer(player->outgoing.front()),
                           [player](error_code error, std::size_t) {
                               player->writing = false;
                               player->outgoing.pop_front();
                               if (error) {
                                   player->outgoing.clear();
                                   return;
                               }
                               writeNext(player);
                           });
}

void sendTo(const PlayerPointer& player, std::string message)
{
    if (!message.empty()) {
        player->outgoing.push_back(std::move(message));
    }
    writeNext(player);
}

RoomEntry* roomOf(const Player& player)
{
    auto found = server.rooms.find(player.room);
    return found == server.rooms.end() ? nullptr : &found->second;
}

// A player's connection ended or must: the room hears it left (or was lost) once.
void dropPlayer(const PlayerPointer& player, bool lost)
{
    if (player->gone) {
        return;
    }
    player->gone = true;
    if (RoomEntry* entry = roomOf(*player)) {
        leaveRoom(entry->room, player->side, lost);
        entry->players[player->side] = nullptr;
        flushRoom(*entry);
    }
}

void readNext(const PlayerPointer& player)
{
    player->ws.async_read(player->buffer, [player](error_code error, std::size_t) {
        if (error) {
            dropPlayer(player, /*lost=*/error != websocket::error::closed);
            return;
        }
        std::string message = beast::buffers_to_string(player->buffer.data());
        player->buffer.consume(player->buffer.size());
        RoomEntry* entry = roomOf(*player);
        if (entry == nullptr || player->gone) {
            return;
        }
        const bool fine =
            player->ws.got_binary() && receiveInRoom(entry->room, player->side, message, nowMs());
        flushRoom(*entry);
        if (!fine) {
            dropPlayer(player, /*lost=*/true); // this connection alone closes
            player->closing = true;
            writeNext(player);
            return;
        }
        readNext(player);
    });
}

//-----------------------------------------------------------------------------
// [SECTION] Rooms and their clock
//-----------------------------------------------------------------------------

void flushRoom(RoomEntry& entry)
{
    for (int side = 0; side < ROOM_SIDES; ++side) {
        std::string message = takeOutbox(entry.room, side);
        const PlayerPointer& player = entry.players[side];
        if (player == nullptr) {
            continue;
        }
        if (entry.room.sides[side].closing) {
            player->closing = true;
        }
        sendTo(player, std::move(message));
    }
}

void closeFinishedRooms()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = server.rooms.begin(); it != server.rooms.end();) {
        const bool stale = !it->second.room.started && now - it->second.opened > WAITING_ROOM_LIMIT;
        if (roomFinished(it->second.room) || stale) {
            for (const PlayerPointer& player : it->second.players) {
                if (player != nullptr) {
                    player->gone = true;
                    player->closing = true;
                    writeNext(player);
                }
            }
            logRoom("closed", it->first);
            it = server.rooms.erase(it);
        } else {
            ++it;
        }
    }
}

// The rooms' clock: one tick every TICK_MS since the server started, however late a wake-up.
void scheduleTick(asio::steady_timer& timer)
{
    ++server.ticks;
    timer.expires_at(std::chrono::steady_clock::time_point(server.startedAt) + TICK * server.ticks);
    timer.async_wait([&timer](error_code error) {
        if (error) {
            return;
        }
        for (auto& [name, entry] : server.rooms) {
            tickRoom(entry.room);
            flushRoom(entry);
        }
        closeFinishedRooms();
        scheduleTick(timer);
    });
}

void joinPlayer(const PlayerPointer& player)
{
    auto found = server.rooms.find(player->room);
    if (found == server.rooms.end()) {
        if (static_cast<int>(server.rooms.size()) >= MAX_ROOMS) {
            std::string busy;
            encodeRecord(Record{.type = RECORD_END, .reason = END_SERVER_BUSY}, busy);
            player->closing = true;
            sendTo(player, busy);
            return;
        }
        found = server.rooms
                    .emplace(player->room,
                             RoomEntry{openRoom(static_cast<std::uint32_t>(server.seeds())),
                                       {},
                                       std::chrono::steady_clock::now()})
                    .first;
        // A returning player proves itself with its token: one nobody else can work out.
        std::random_device entropy;
        setRoomTokens(found->second.room, entropy(), entropy());
        logRoom("opened", player->room);
    }
    RoomEntry& entry = found->second;
    const int side = joinRoom(entry.room);
    if (side < 0) {
        player->closing = true;
        player->gone = true;
        sendTo(player, fullRoomMessage());
        return;
    }
    player->side = side;
    entry.players[side] = player;
    flushRoom(entry);
    readNext(player);
}

//-----------------------------------------------------------------------------
// [SECTION] HTTP: the upgrade and the site's files
//-----------------------------------------------------------------------------

struct Visitor {
    explicit Visitor(tcp::socket socket) : stream(std::move(socket)) {}
    ~Visitor()
    {
        if (!upgraded) {
            --openConnections;
        }
    }
    bool upgraded = false; // its socket went on as a player's
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    http::response<http::string_body> response;
};
using VisitorPointer = std::shared_ptr<Visitor>;

void upgrade(const VisitorPointer& visitor, const std::string& room)
{
    visitor->upgraded = true;
    auto player = std::make_shared<Player>(visitor->stream.release_socket());
    player->room = room;
    player->ws.read_message_max(MAX_MESSAGE_BYTES);
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = WEBSOCKET_HANDSHAKE_TIMEOUT;
    timeouts.idle_timeout = PLAYER_IDLE_TIMEOUT;
    timeouts.keep_alive_pings = true;
    player->ws.set_option(timeouts);
    player->ws.binary(true);
    const auto& request = visitor->parser.get();
    // A browser that offers a subprotocol closes the connection unless one is echoed.
    const std::string offered(request[http::field::sec_websocket_protocol]);
    const std::string echoed = offered.substr(0, offered.find(','));
    player->ws.set_option(
        websocket::stream_base::decorator([echoed](websocket::response_type& res) {
            if (!echoed.empty()) {
                res.set(http::field::sec_websocket_protocol, echoed);
            }
        }));
    player->ws.async_accept(request, [player](error_code error) {
        if (!error) {
            joinPlayer(player);
        }
    });
}

void answerHttp(const VisitorPointer& visitor)
{
    const auto& request = visitor->parser.get();
    const std::string target(request.target());
    SiteFile file = findSiteFile(server.options.site, request.method() == http::verb::get, target,
                                 server.options.hosting ? PAGE_MARK_HOST : PAGE_MARK_SERVE);
    auto& response = visitor->response;
    response.version(request.version());
    response.result(static_cast<http::status>(file.status));
    response.set(http::field::content_type, file.contentType);
    response.set("X-Content-Type-Options", "nosniff");
    response.body() = std::move(file.body);
    response.keep_alive(false);
    response.prepare_payload();
    http::async_write(visitor->stream, response, [visitor](error_code, std::size_t) {
        error_code ignored;
        visitor->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}

void readRequest(const VisitorPointer& visitor)
{
    visitor->parser.header_limit(MAX_REQUEST_HEADER_BYTES);
    visitor->parser.body_limit(0);
    visitor->stream.expires_after(HTTP_TIMEOUT);
    http::async_read(visitor->stream, visitor->buffer, visitor->parser,
                     [visitor](error_code error, std::size_t) {
                         if (error) {
                             return;
                         }
                         const auto& request = visitor->parser.get();
                         const std::string target(request.target());
                         const std::string room = target.empty() ? "" : target.substr(1);
                         if (websocket::is_upgrade(request) && !target.empty() &&
                             target[0] == '/' && validRoomName(room)) {
                             visitor->stream.expires_never();
                             upgrade(visitor, room);
                         } else {
                             answerHttp(visitor);
                         }
                     });
}

//-----------------------------------------------------------------------------
// [SECTION] Listening
//-----------------------------------------------------------------------------

void acceptNext(tcp::acceptor& acceptor)
{
    acceptor.async_accept([&acceptor](error_code error, tcp::socket socket) {
        if (!error) {
            if (openConnections >= MAX_CONNECTIONS) {
                socket.close(error);
            } else {
                ++openConnections;
                socket.set_option(tcp::no_delay(true), error); // Nagle would hold ticks back
                auto visitor = std::make_shared<Visitor>(std::move(socket));
                readRequest(visitor);
            }
        }
        acceptNext(acceptor);
    });
}

bool listen(tcp::acceptor& acceptor, const ServerOptions& options, std::string& reason)
{
    error_code error;
    const auto address = asio::ip::make_address(options.address, error);
    if (error) {
        reason = "not an address to listen on: " + options.address;
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(options.port));
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        reason = "cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " +
                 error.message();
        return false;
    }
    return true;
}

void resetServer(asio::io_context& context, const ServerOptions& options)
{
    server = ServerRecord{};
    openConnections = 0;
    server.context = &context;
    server.options = options;
    server.startedAt = std::chrono::steady_clock::now();
    server.seeds.seed(std::random_device{}());
}

struct ServerThread {
    std::unique_ptr<asio::io_context> context;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> timer;
    std::thread thread;
};
ServerThread serverThread;

} // namespace

int runServer(const ServerOptions& options)
{
    asio::io_context context;
    resetServer(context, options);
    tcp::acceptor acceptor(context);
    std::string reason;
    if (!listen(acceptor, options, reason)) {
        std::fprintf(stderr, "crawlix: %s\n", reason.c_str());
        return EXIT_FAILURE;
    }
    asio::steady_timer timer(context);
    scheduleTick(timer);
    acceptNext(acceptor);
    asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&context](error_code, int) { context.stop(); });
    std::fprintf(stderr, "crawlix: serving on %s:%d\n", options.address.c_str(), options.port);
    context.run();
    return EXIT_SUCCESS;
}

bool startServerThread(const ServerOptions& options, std::string& error)
{
    serverThread.context = std::make_unique<asio::io_context>();
    resetServer(*serverThread.context, options);
    serverThread.acceptor = std::make_unique<tcp::acceptor>(*serverThread.context);
    if (!listen(*serverThread.acceptor, options, error)) {
        serverThread.acceptor.reset();
        serverThread.context.reset();
        return false;
    }
    serverThread.timer = std::make_unique<asio::steady_timer>(*serverThread.context);
    scheduleTick(*serverThread.timer);
    acceptNext(*serverThread.acceptor);
    serverThread.thread = std::thread([] { serverThread.context->run(); });
    return true;
}

int serverThreadPort()
{
    return serverThread.acceptor ? serverThread.acceptor->local_endpoint().port() : 0;
}

void stopServerThread()
{
    if (!serverThread.context) {
        return;
    }
    serverThread.context->stop();
    serverThread.thread.join();
    server.rooms.clear();
    serverThread.timer.reset();
    serverThread.acceptor.reset();
    serverThread.context.reset();
}
