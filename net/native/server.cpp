// The server's sockets: one thread, one io_context. A connection starts as HTTP: an upgrade to
// WebSocket on "/" or "/ROOM" joins that room, GET /healthz and /metrics tell a proxy and a
// monitor how it is, any other GET is a file of the site. Each room is a net/room.h record;
// this file only carries its messages, ticks its clock and keeps every connection bounded.
//
// [SECTION] Server record
// [SECTION] Log and counts
// [SECTION] Players: reading, writing, leaving
// [SECTION] Rooms and their clock
// [SECTION] Sweeps: players behind, idle games, the drain
// [SECTION] HTTP: the upgrade, health, metrics and the site's files
// [SECTION] Listening
#include "net/server.h"

#include "engine/game_loop.h"
#include "net/addresses.h"
#include "net/native/discovery.h"
#include "net/room.h"
#include "net/room_list.h"
#include "net/site_files.h"
#include "net/watching.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

//-----------------------------------------------------------------------------
// [SECTION] Server record
//-----------------------------------------------------------------------------

namespace
{

// Connections past the limit still read their request, to be told "busy" rather than reset.
constexpr int REFUSAL_RESERVE = 64;
// Descriptors kept for what is not a connection (the site's files, the log, the system).
constexpr int SPARE_DESCRIPTORS = 32;
constexpr std::uint32_t MAX_REQUEST_HEADER_BYTES = 4096;
constexpr auto HTTP_TIMEOUT = std::chrono::seconds(10);
constexpr auto REFUSAL_TIMEOUT = std::chrono::seconds(2);
constexpr auto WEBSOCKET_HANDSHAKE_TIMEOUT = std::chrono::seconds(10);
// A player silent this long is pinged; one that stays silent is gone, well within 2 s.
constexpr auto PLAYER_IDLE_TIMEOUT = std::chrono::milliseconds(1500);
constexpr auto TICK = std::chrono::milliseconds(TICK_MS);
// What the system keeps for a player on top of the server's own queue: a few seconds of play.
constexpr int PLAYER_SEND_BUFFER_BYTES = 4096;
// Whatever its age, no player's queue holds more.
constexpr std::size_t MAX_QUEUED_BYTES = 64 * 1024;
// A watcher's queue is topped up from the room's history only while it holds less than this, so
// a watcher coming late catches up in steps and a slow one never holds more.
constexpr std::size_t WATCHER_QUEUE_BYTES = 8 * 1024;
// A watcher says hello and, perhaps, that it leaves: more messages than this are no watcher's.
constexpr int WATCHER_MESSAGE_LIMIT = 8;
// Rooms the match makes are named this and a number.
constexpr const char* MATCH_ROOM_PREFIX = "game-";
constexpr std::int64_t MS_PER_MINUTE = 60 * 1000;
// The sweeps run once a second.
constexpr int SWEEP_TICKS = 1000 / TICK_MS;
// The log: at most this many lines a minute, then one line saying how many were left out.
constexpr int LOG_LINES_PER_MINUTE = SERVER_LOG_LINES_PER_MINUTE;
constexpr std::int64_t LOG_WINDOW_MS = 60 * 1000;
// An accept that fails (out of descriptors) waits before the next, longer each time in a row.
constexpr auto ACCEPT_BACKOFF_FIRST = std::chrono::milliseconds(50);
constexpr auto ACCEPT_BACKOFF_LAST = std::chrono::seconds(1);
// Once nothing is left to play, what was last sent gets this long to go out.
constexpr auto EXIT_GRACE = std::chrono::milliseconds(500);

using WebSocket = websocket::stream<beast::tcp_stream>;

enum Refusal {
    REFUSED_SERVER_FULL,   // every connection in use
    REFUSED_ADDRESS_LIMIT, // that address holds its share already
    REFUSED_ROOMS_FULL,    // every room in use
    REFUSED_DRAINING,      // the server is draining: no new game
    REFUSED_ROOM_FULL,     // two already play in that room
    REFUSED_ORIGIN,        // a page of another site asked for a WebSocket
    REFUSED_NOT_HOSTED,    // --host: another room than the host's, or its session is over
    REFUSED_WATCHERS_FULL, // that room has all the watchers it takes
    REFUSED_NO_GAME,       // a watcher asked for a room that is not there
    REFUSAL_COUNT
};
const char* const REFUSAL_NAMES[REFUSAL_COUNT] = {"server_full", "address_limit", "rooms_full",
                                                  "draining",    "room_full",     "origin",
                                                  "not_hosted",  "watchers_full", "no_game"};

// Why games ended, as counted: the room's own reasons, then the server's.
constexpr int ENDED_UNKNOWN = END_REASON_COUNT; // both players went without a word
constexpr int ENDED_IDLE = END_REASON_COUNT + 1;
constexpr int ENDED_STOPPED = END_REASON_COUNT + 2; // the drain's bound ran out
constexpr int ENDED_COUNT = END_REASON_COUNT + 3;
const char* const ENDED_NAMES[ENDED_COUNT] = {
    "other_left",  "other_lost",  "out_of_step", "version_mismatch", "room_full",
    "bad_message", "server_gone", "timed_out",   "server_busy",      "no_game",
    "game_over",   "unknown",     "idle",        "stopped"};

struct Counts {
    std::int64_t gamesStarted;
    std::int64_t gamesEnded[ENDED_COUNT];
    std::int64_t refusals[REFUSAL_COUNT];
    std::int64_t ticksLate; // sent more than a tick after their place on the schedule
    std::int64_t acceptErrors;
};

struct Outgoing {
    std::string bytes;
    std::int64_t queuedMs;
};

struct Player {
    explicit Player(tcp::socket socket);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    WebSocket ws;
    beast::flat_buffer buffer;
    std::deque<Outgoing> outgoing; // messages not yet written, the one being written first
    std::size_t queuedBytes = 0;
    bool writing = false;
    bool closing = false; // close once everything is written
    bool gone = false;    // left the room
    std::string room;
    int side = 0;
    std::string address;       // the share it holds, empty when none
    bool makesPublic = false;  // asked for its room to be listed, should it open it
    bool watching = false;     // a watcher: the room's history goes out to it, nothing comes in
    bool greeted = false;      // a watcher's HELLO came
    bool watchStarted = false; // its WATCH went out
    std::size_t watched = 0;   // the bytes of the room's history sent to it
    int watcherMessages = 0;   // messages it sent
};
using PlayerPointer = std::shared_ptr<Player>;

struct RoomEntry {
    Room room;
    PlayerPointer players[ROOM_SIDES];
    Clock::time_point opened;
    bool counted;           // its start was counted
    int endedBy;            // the first END it sent, one of ENDED_*; -1 while none
    std::int64_t lastKeyMs; // the last key either side typed, or the start
    bool endNow;            // the server ends it (idle, or the drain ran out)
    bool listed = false;    // GET /rooms lists it: made by the match, or its maker asked
    std::vector<PlayerPointer> watchers{};
};

struct ServerRecord {
    asio::io_context* context;
    tcp::acceptor* acceptor;
    asio::steady_timer* acceptBackoff;
    ServerOptions options;
    std::map<std::string, RoomEntry> rooms;
    std::set<Player*> players; // every WebSocket open, in a room or not
    std::map<std::string, int> perAddress;
    int openConnections; // HTTP and WebSocket
    Clock::time_point startedAt;
    std::int64_t ticks; // server ticks since it started
    std::mt19937 seeds;
    Counts counts;
    bool draining;
    std::int64_t drainEndsMs;
    bool stopping;       // nothing more to play: the server ends once what was sent is out
    bool hostRoomOpened; // --host: its room opened; once that closes, the session is over
    bool listening;
    int port;
    std::string matchWaiting; // the match-made room whose first player waits for a second
    std::int64_t matchesMade;
    std::int64_t logWindowStartMs;
    int logLinesInWindow;
    int logLinesLeftOut;
    std::chrono::milliseconds acceptDelay;
};

ServerRecord server;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - server.startedAt)
        .count();
}

//-----------------------------------------------------------------------------
// [SECTION] Log and counts
//-----------------------------------------------------------------------------

// A client reconnecting in a loop must not fill the disk: past the minute's share, lines are
// only counted, and said in one line when the minute is over.
void logLine(const char* format, ...)
{
    if (!server.options.logRooms) {
        return;
    }
    if (server.logLinesInWindow >= LOG_LINES_PER_MINUTE) {
        ++server.logLinesLeftOut;
        return;
    }
    ++server.logLinesInWindow;
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("crawlix: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}

void rollLogWindow()
{
    const std::int64_t now = nowMs();
    if (now - server.logWindowStartMs < LOG_WINDOW_MS) {
        return;
    }
    if (server.logLinesLeftOut > 0 && server.options.logRooms) {
        std::fprintf(stderr, "crawlix: %d more log lines in the last minute left out\n",
                     server.logLinesLeftOut);
    }
    server.logWindowStartMs = now;
    server.logLinesInWindow = 0;
    server.logLinesLeftOut = 0;
}

void refuse(Refusal why, const std::string& address)
{
    ++server.counts.refusals[why];
    logLine("refused %s: %s", address.c_str(), REFUSAL_NAMES[why]);
}

std::string busyMessage()
{
    std::string busy;
    encodeRecord(Record{.type = RECORD_END, .reason = END_SERVER_BUSY}, busy);
    return busy;
}

// The share of connections an address holds; an empty address (a proxy on this machine
// before its request says for whom) holds none.
bool takeAddressShare(const std::string& address)
{
    if (address.empty()) {
        return true;
    }
    int& held = server.perAddress[address];
    if (held >= server.options.connectionsPerAddress) {
        if (held == 0) {
            server.perAddress.erase(address);
        }
        return false;
    }
    ++held;
    return true;
}

void releaseAddressShare(const std::string& address)
{
    auto found = server.perAddress.find(address);
    if (found != server.perAddress.end() && --found->second <= 0) {
        server.perAddress.erase(found);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Players: reading, writing, leaving
//-----------------------------------------------------------------------------

Player::Player(tcp::socket socket) : ws(std::move(socket))
{
    server.players.insert(this);
}

Player::~Player()
{
    server.players.erase(this);
    releaseAddressShare(address);
    --server.openConnections;
}

void flushRoom(RoomEntry& entry);

// Closing the socket ends what is pending on it; the read's handler then drops the player.
void cutOff(Player& player)
{
    error_code ignored;
    beast::get_lowest_layer(player.ws).socket().close(ignored);
}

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
    player->ws.async_write(asio::buffer(player->outgoing.front().bytes),
                           [player](error_code error, std::size_t) {
                               player->writing = false;
                               player->queuedBytes -= player->outgoing.front().bytes.size();
                               player->outgoing.pop_front();
                               if (error) {
                                   player->outgoing.clear();
                                   player->queuedBytes = 0;
                                   return;
                               }
                               writeNext(player);
                           });
}

void sendTo(const PlayerPointer& player, std::string message)
{
    if (!message.empty()) {
        player->queuedBytes += message.size();
        player->outgoing.push_back(Outgoing{std::move(message), nowMs()});
    }
    if (player->queuedBytes > MAX_QUEUED_BYTES) {
        cutOff(*player);
        return;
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
    RoomEntry* entry = roomOf(*player);
    if (entry != nullptr && player->watching) {
        std::erase(entry->watchers, player);
        return;
    }
    if (entry != nullptr) {
        leaveRoom(entry->room, player->side, lost);
        entry->players[player->side] = nullptr;
        flushRoom(*entry);
    }
}

bool holdsKey(const std::string& message)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    std::size_t at = 0;
    while (at < message.size()) {
        Record record;
        const std::size_t used = decodeRecord(bytes + at, message.size() - at, record);
        if (used == 0) {
            return false;
        }
        if (record.type == RECORD_KEY) {
            return true;
        }
        at += used;
    }
    return false;
}

void takeMessage(const PlayerPointer& player, const std::string& message);

void readNext(const PlayerPointer& player)
{
    player->ws.async_read(player->buffer, [player](error_code error, std::size_t) {
        if (error) {
            dropPlayer(player, /*lost=*/error != websocket::error::closed);
            return;
        }
        std::string message = beast::buffers_to_string(player->buffer.data());
        player->buffer.consume(player->buffer.size());
        takeMessage(player, message);
    });
}

// A message from a player in its room; it reads on unless the message closed it.
void takeMessage(const PlayerPointer& player, const std::string& message)
{
    RoomEntry* entry = roomOf(*player);
    if (entry == nullptr || player->gone) {
        return;
    }
    const bool fine =
        player->ws.got_binary() && receiveInRoom(entry->room, player->side, message, nowMs());
    if (fine && entry->room.started && holdsKey(message)) {
        entry->lastKeyMs = nowMs();
    }
    flushRoom(*entry);
    if (!fine) {
        dropPlayer(player, /*lost=*/true); // this connection alone closes
        player->closing = true;
        writeNext(player);
        return;
    }
    readNext(player);
}

//-----------------------------------------------------------------------------
// [SECTION] Rooms and their clock
//-----------------------------------------------------------------------------

// The first END a started room sends is why its game ended.
void noteEnd(RoomEntry& entry, const std::string& message)
{
    if (entry.endedBy >= 0 || !entry.room.started || message.empty()) {
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    for (std::size_t at = 0; at < message.size();) {
        Record record;
        const std::size_t used = decodeRecord(bytes + at, message.size() - at, record);
        if (used == 0) {
            return;
        }
        if (record.type == RECORD_END) {
            entry.endedBy = record.reason;
            return;
        }
        at += used;
    }
}

std::string endMessage(EndReason reason)
{
    std::string end;
    encodeRecord(Record{.type = RECORD_END, .reason = reason}, end);
    return end;
}

// A watcher gets the game's start once it said hello and the game started, then the history
// from where it stands, while its queue holds less than `limitBytes`.
void feedWatcher(RoomEntry& entry, const PlayerPointer& watcher, std::size_t limitBytes)
{
    if (!watcher->greeted || !entry.room.started || entry.room.historyDropped) {
        return;
    }
    if (!watcher->watchStarted) {
        watcher->watchStarted = true;
        sendTo(watcher, watchStartMessage(entry.room));
    }
    while (watcher->queuedBytes < limitBytes) {
        std::string message = nextWatchMessage(entry.room, watcher->watched);
        if (message.empty()) {
            break;
        }
        sendTo(watcher, std::move(message));
    }
}

// The watchers hear the end of what they watched (what is left of it first, within bounds),
// and go.
void endWatchers(RoomEntry& entry, EndReason reason)
{
    for (const PlayerPointer& watcher : entry.watchers) {
        feedWatcher(entry, watcher, MAX_QUEUED_BYTES / 2);
        watcher->gone = true;
        watcher->closing = true;
        sendTo(watcher, endMessage(watcher->watchStarted ? reason : END_NO_GAME));
    }
    entry.watchers.clear();
}

void flushRoom(RoomEntry& entry)
{
    if (entry.room.started && !entry.counted) {
        entry.counted = true;
        entry.lastKeyMs = nowMs();
        ++server.counts.gamesStarted;
    }
    for (int side = 0; side < ROOM_SIDES; ++side) {
        std::string message = takeOutbox(entry.room, side);
        noteEnd(entry, message);
        const PlayerPointer& player = entry.players[side];
        if (player == nullptr) {
            continue;
        }
        if (entry.room.sides[side].closing) {
            player->closing = true;
        }
        sendTo(player, std::move(message));
    }
    if (entry.room.historyDropped) {
        endWatchers(entry, END_NO_GAME); // the game outgrew what is kept: nobody can watch it
    }
    for (const PlayerPointer& watcher : entry.watchers) {
        feedWatcher(entry, watcher, WATCHER_QUEUE_BYTES);
    }
}

// The server ends a room's game itself: both players hear why, then the room closes.
void endRoom(RoomEntry& entry, EndReason reason, int endedBy)
{
    std::string end;
    encodeRecord(Record{.type = RECORD_END, .reason = reason}, end);
    for (const PlayerPointer& player : entry.players) {
        if (player != nullptr) {
            sendTo(player, end);
        }
    }
    if (entry.endedBy < 0) {
        entry.endedBy = endedBy;
    }
    entry.endNow = true;
}

void stopListening()
{
    if (server.listening) {
        server.listening = false;
        error_code ignored;
        server.acceptor->close(ignored);
        server.acceptBackoff->cancel();
    }
}

void closeFinishedRooms()
{
    const auto now = Clock::now();
    const auto waitingLimit = std::chrono::seconds(server.options.waitingRoomSeconds);
    for (auto it = server.rooms.begin(); it != server.rooms.end();) {
        RoomEntry& entry = it->second;
        const bool stale = !entry.room.started && now - entry.opened > waitingLimit;
        if (!roomFinished(entry.room) && !stale && !entry.endNow) {
            ++it;
            continue;
        }
        for (const PlayerPointer& player : entry.players) {
            if (player != nullptr) {
                player->gone = true;
                player->closing = true;
                writeNext(player);
            }
        }
        if (entry.room.started) {
            ++server.counts.gamesEnded[entry.endedBy < 0 ? ENDED_UNKNOWN : entry.endedBy];
        }
        endWatchers(entry, END_GAME_OVER);
        logLine("room \"%s\" closed", it->first.c_str());
        it = server.rooms.erase(it);
        if (server.options.hosting) {
            stopListening(); // the host's session is over: nobody else may join
        }
    }
}

void sweep();

// The rooms' clock: one tick every TICK_MS since the server started, however late a wake-up.
void scheduleTick(asio::steady_timer& timer)
{
    ++server.ticks;
    const Clock::time_point due = server.startedAt + TICK * server.ticks;
    timer.expires_at(due);
    timer.async_wait([&timer, due](error_code error) {
        if (error) {
            return;
        }
        if (Clock::now() - due > TICK) {
            ++server.counts.ticksLate;
        }
        for (auto& [name, entry] : server.rooms) {
            tickRoom(entry.room);
            flushRoom(entry);
        }
        if (server.ticks % SWEEP_TICKS == 0) {
            sweep();
        }
        closeFinishedRooms();
        scheduleTick(timer);
    });
}

// A watcher's messages: its hello (which lets the game go out to it) and its leaving. Nothing
// it sends reaches the room.
void readWatcher(const PlayerPointer& player)
{
    player->ws.async_read(player->buffer, [player](error_code error, std::size_t) {
        if (error) {
            dropPlayer(player, /*lost=*/true);
            return;
        }
        const std::string message = beast::buffers_to_string(player->buffer.data());
        player->buffer.consume(player->buffer.size());
        RoomEntry* entry = roomOf(*player);
        if (entry == nullptr || player->gone) {
            return;
        }
        Record record{};
        const bool hello =
            player->ws.got_binary() && ++player->watcherMessages <= WATCHER_MESSAGE_LIMIT &&
            watcherMessage(message, record) && record.type == RECORD_HELLO && !player->greeted;
        if (!hello || record.version != PROTOCOL_VERSION) {
            dropPlayer(player, /*lost=*/false);
            player->closing = true;
            sendTo(player, hello ? endMessage(END_VERSION_MISMATCH) : std::string());
            return;
        }
        player->greeted = true;
        if (!entry->room.started) {
            std::string waiting;
            encodeRecord(Record{.type = RECORD_WAITING}, waiting);
            sendTo(player, waiting);
        }
        feedWatcher(*entry, player, WATCHER_QUEUE_BYTES);
        readWatcher(player);
    });
}

void watchRoom(const PlayerPointer& player)
{
    auto found = server.rooms.find(player->room);
    const bool there = found != server.rooms.end() && !found->second.room.ended &&
                       !found->second.endNow && !found->second.room.historyDropped;
    const bool full = there && static_cast<int>(found->second.watchers.size()) >= ROOM_WATCHERS;
    if (!there || full) {
        refuse(there ? REFUSED_WATCHERS_FULL : REFUSED_NO_GAME, player->address);
        player->closing = true;
        player->gone = true;
        sendTo(player, there ? busyMessage() : endMessage(END_NO_GAME));
        return;
    }
    found->second.watchers.push_back(player);
    readWatcher(player);
}

// A player who named no room on a server of rooms plays whoever comes next: the room the match
// made last while its first player is still alone there, else a fresh one.
std::string matchRoom()
{
    const auto found = server.rooms.find(server.matchWaiting);
    if (found != server.rooms.end()) {
        const Room& room = found->second.room;
        const bool placeFree = !room.sides[0].present || !room.sides[1].present;
        if (!room.started && !room.ended && !found->second.endNow && placeFree) {
            return server.matchWaiting;
        }
    }
    std::string name;
    do {
        name = MATCH_ROOM_PREFIX + std::to_string(++server.matchesMade);
    } while (server.rooms.count(name) != 0);
    server.matchWaiting = name;
    return name;
}

// The room that keeps the place of a player whose connection was lost, by its token; "" when
// none does.
std::string roomAwaiting(std::uint32_t token)
{
    for (const auto& [name, entry] : server.rooms) {
        for (const RoomSide& side : entry.room.sides) {
            if (side.away && !side.rejoining && side.token == token && !entry.room.ended) {
                return name;
            }
        }
    }
    return "";
}

// No room opens while the server drains or holds all it may, and no game starts in a room
// still waiting once it drains: the player is told the server is busy.
bool refusedRoom(const PlayerPointer& player, const RoomEntry* existing)
{
    const bool opening = existing == nullptr;
    const bool draining = server.draining && (opening || !existing->room.started);
    const bool full = opening && static_cast<int>(server.rooms.size()) >= server.options.maxRooms;
    if (!draining && !full) {
        return false;
    }
    refuse(draining ? REFUSED_DRAINING : REFUSED_ROOMS_FULL, player->address);
    player->closing = true;
    sendTo(player, busyMessage());
    return true;
}

RoomEntry& openRoomEntry(const std::string& name, bool listed)
{
    RoomEntry& entry =
        server.rooms
            .emplace(name, RoomEntry{openRoom(static_cast<std::uint32_t>(server.seeds())),
                                     {},
                                     Clock::now(),
                                     false,
                                     -1,
                                     0,
                                     false})
            .first->second;
    // A returning player proves itself with its token: one nobody else can work out.
    std::random_device entropy;
    setRoomTokens(entry.room, entropy(), entropy());
    entry.listed = listed;
    server.hostRoomOpened = true;
    logLine("room \"%s\" opened", name.c_str());
    return entry;
}

// The player takes a place in the room, or is told it is full; false when it is not seated.
bool seatPlayer(const PlayerPointer& player, RoomEntry& entry)
{
    const int side = joinRoom(entry.room);
    if (side < 0) {
        refuse(REFUSED_ROOM_FULL, player->address);
        player->closing = true;
        player->gone = true;
        sendTo(player, fullRoomMessage());
        return false;
    }
    player->side = side;
    entry.players[side] = player;
    flushRoom(entry);
    return true;
}

// A player in its room (`matched`: one the match put there), or refused; false when refused.
bool placePlayer(const PlayerPointer& player, bool matched)
{
    auto found = server.rooms.find(player->room);
    RoomEntry* existing = found == server.rooms.end() ? nullptr : &found->second;
    if (refusedRoom(player, existing)) {
        return false;
    }
    const bool listed = matched || player->makesPublic;
    return seatPlayer(player,
                      existing != nullptr ? *existing : openRoomEntry(player->room, listed));
}

// A player who named no room says first whether it is new (HELLO: the next match) or comes back
// after a lost connection (REJOIN: to the room that keeps its place).
void awaitFirstMessage(const PlayerPointer& player)
{
    player->ws.async_read(player->buffer, [player](error_code error, std::size_t) {
        if (error) {
            return; // it held no place yet
        }
        const std::string message = beast::buffers_to_string(player->buffer.data());
        player->buffer.consume(player->buffer.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
        Record first{};
        const bool understood = player->ws.got_binary() && validMessage(message) &&
                                decodeRecord(bytes, message.size(), first) > 0;
        const bool returning = understood && first.type == RECORD_REJOIN;
        player->room = returning ? roomAwaiting(first.token) : understood ? matchRoom() : "";
        if (player->room.empty()) {
            player->gone = true;
            player->closing = true;
            sendTo(player, understood ? endMessage(END_SERVER_GONE) : std::string());
            return;
        }
        if (placePlayer(player, !returning)) {
            takeMessage(player, message);
        }
    });
}

void joinPlayer(const PlayerPointer& player)
{
    if (player->watching) {
        watchRoom(player);
    } else if (player->room.empty() && !server.options.hosting) {
        awaitFirstMessage(player);
    } else if (placePlayer(player, false)) {
        readNext(player);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Sweeps: players behind, idle games, the drain
//-----------------------------------------------------------------------------

// A player that does not read would have the server keep all it is sent: once the oldest
// message it has not taken is a few seconds old, it is closed.
void closePlayersBehind()
{
    const std::int64_t oldest = nowMs() - server.options.behindLimitMs;
    std::vector<Player*> behind;
    for (Player* player : server.players) {
        if (!player->outgoing.empty() && player->outgoing.front().queuedMs < oldest) {
            behind.push_back(player);
        }
    }
    for (Player* player : behind) {
        cutOff(*player);
    }
}

void endIdleGames()
{
    const std::int64_t limitMs = std::int64_t{server.options.idleGameSeconds} * 1000;
    for (auto& [name, entry] : server.rooms) {
        if (entry.room.started && !entry.room.ended && !entry.endNow &&
            nowMs() - entry.lastKeyMs > limitMs) {
            endRoom(entry, END_TIMED_OUT, ENDED_IDLE);
        }
    }
}

void stopServer()
{
    server.stopping = true;
    stopListening();
    auto grace = std::make_shared<asio::steady_timer>(*server.context, EXIT_GRACE);
    grace->async_wait([grace](error_code) { server.context->stop(); });
}

void sweepDrain()
{
    if (!server.draining || server.stopping) {
        return;
    }
    if (nowMs() >= server.drainEndsMs) {
        for (auto& [name, entry] : server.rooms) {
            if (!entry.endNow) {
                endRoom(entry, END_SERVER_GONE, ENDED_STOPPED);
            }
        }
    }
    if (server.rooms.empty()) {
        stopServer();
    }
}

void sweep()
{
    closePlayersBehind();
    endIdleGames();
    sweepDrain();
    rollLogWindow();
}

// SIGTERM: the proxy's health check fails from now on, so new rooms go elsewhere; rooms still
// waiting for their second player close (busy: their players try again, and land elsewhere);
// games in progress play on.
void startDrain()
{
    server.draining = true;
    server.drainEndsMs = nowMs() + std::int64_t{server.options.drainSeconds} * 1000;
    for (auto& [name, entry] : server.rooms) {
        if (!entry.room.started) {
            endRoom(entry, END_SERVER_BUSY, ENDED_UNKNOWN);
        }
    }
    std::fprintf(stderr,
                 "crawlix: draining: %zu rooms left, ending them in %d s at the latest; "
                 "SIGTERM again ends at once\n",
                 server.rooms.size(), server.options.drainSeconds);
}

//-----------------------------------------------------------------------------
// [SECTION] HTTP: the upgrade, health, metrics and the site's files
//-----------------------------------------------------------------------------

struct Visitor {
    explicit Visitor(tcp::socket socket) : stream(std::move(socket)) {}
    ~Visitor()
    {
        if (!upgraded) {
            releaseAddressShare(address);
            --server.openConnections;
        }
    }
    bool upgraded = false; // its socket went on as a player's
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    http::response<http::string_body> response;
    std::string address;         // the share it holds, empty when none
    std::string peer;            // the address it came from
    int refusal = REFUSAL_COUNT; // why it is refused, REFUSAL_COUNT when it is not
};
using VisitorPointer = std::shared_ptr<Visitor>;

bool loopback(const asio::ip::address& address)
{
    return address.is_loopback() ||
           (address.is_v6() && address.to_v6().is_v4_mapped() &&
            asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback());
}

// Behind a proxy on this machine, the player is the address the proxy adds last to
// X-Forwarded-For; nobody else is trusted to say it.
std::string forwardedFor(const http::request<http::empty_body>& request)
{
    std::string forwarded;
    for (auto [field, end] = request.equal_range("X-Forwarded-For"); field != end; ++field) {
        forwarded = std::string(field->value()); // a proxy adds its own line last
    }
    const std::size_t comma = forwarded.rfind(',');
    if (comma != std::string::npos) {
        forwarded.erase(0, comma + 1);
    }
    const auto first = forwarded.find_first_not_of(' ');
    const auto last = forwarded.find_last_not_of(' ');
    return first == std::string::npos ? "" : forwarded.substr(first, last - first + 1);
}

// A browser says which page opened the socket: it must be a page of this server (the host
// the browser asked for, whatever the scheme a proxy added). Terminals send no Origin.
bool originAllowed(const http::request<http::empty_body>& request)
{
    if (request.find(http::field::origin) == request.end()) {
        return true;
    }
    std::string origin(request[http::field::origin]);
    const std::size_t scheme = origin.find("://");
    if (scheme == std::string::npos) {
        return false;
    }
    origin.erase(0, scheme + 3);
    const std::string host(request[http::field::host]);
    return !host.empty() && origin.size() == host.size() &&
           std::equal(origin.begin(), origin.end(), host.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// What a WebSocket asks for: "/ROOM" ("/" alone: the host's game, or on a server of rooms the
// next match), and after it "?watch" to watch that room or "?public" to have the room it opens
// listed. The query stays out of the path, so a proxy that picks a server by the path sends a
// room's watchers where its players are.
struct UpgradeTarget {
    std::string room;
    bool watch;
    bool makesPublic;
};

bool parseUpgradeTarget(const std::string& target, UpgradeTarget& parsed)
{
    if (target.empty() || target[0] != '/') {
        return false;
    }
    const std::size_t query = target.find('?');
    parsed.room = target.substr(1, query == std::string::npos ? query : query - 1);
    const std::string asked = query == std::string::npos ? "" : target.substr(query + 1);
    parsed.watch = asked == "watch";
    parsed.makesPublic = asked == "public";
    const bool watchable = !parsed.watch || !parsed.room.empty() || server.options.hosting;
    return validRoomName(parsed.room) && (asked.empty() || parsed.watch || parsed.makesPublic) &&
           watchable;
}

void upgrade(const VisitorPointer& visitor, const UpgradeTarget& target)
{
    visitor->upgraded = true;
    auto player = std::make_shared<Player>(visitor->stream.release_socket());
    player->room = target.room;
    player->watching = target.watch;
    player->makesPublic = target.makesPublic;
    player->address = visitor->address;
    error_code ignored;
    beast::get_lowest_layer(player->ws)
        .socket()
        .set_option(asio::socket_base::send_buffer_size(PLAYER_SEND_BUFFER_BYTES), ignored);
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
    const bool busy = visitor->refusal != REFUSAL_COUNT;
    player->ws.async_accept(request, [player, busy](error_code error) {
        if (error) {
            return;
        }
        if (busy) {
            player->gone = true;
            player->closing = true;
            sendTo(player, busyMessage());
            return;
        }
        joinPlayer(player);
    });
}

std::string metricsText()
{
    int waiting = 0;
    int playing = 0;
    std::size_t watchers = 0;
    for (const auto& [name, entry] : server.rooms) {
        ++(entry.room.started ? playing : waiting);
        watchers += entry.watchers.size();
    }
    std::string text;
    auto line = [&text](const std::string& name, const std::string& labels, std::int64_t value) {
        text +=
            name + (labels.empty() ? "" : "{" + labels + "}") + " " + std::to_string(value) + "\n";
    };
    auto type = [&text](const char* name, const char* kind, const char* help) {
        text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + kind + "\n";
    };
    type("crawlix_connections", "gauge", "Open connections, HTTP and WebSocket.");
    line("crawlix_connections", "", server.openConnections);
    type("crawlix_rooms", "gauge", "Rooms open, waiting for a player or playing.");
    line("crawlix_rooms", "state=\"waiting\"", waiting);
    line("crawlix_rooms", "state=\"playing\"", playing);
    type("crawlix_watchers", "gauge", "Watchers of the games in progress.");
    line("crawlix_watchers", "", static_cast<std::int64_t>(watchers));
    type("crawlix_games_started_total", "counter", "Games started.");
    line("crawlix_games_started_total", "", server.counts.gamesStarted);
    type("crawlix_games_ended_total", "counter", "Games ended, by reason.");
    for (int reason = 0; reason < ENDED_COUNT; ++reason) {
        line("crawlix_games_ended_total", std::string("reason=\"") + ENDED_NAMES[reason] + "\"",
             server.counts.gamesEnded[reason]);
    }
    type("crawlix_refusals_total", "counter", "Connections and joins refused, by reason.");
    for (int why = 0; why < REFUSAL_COUNT; ++why) {
        line("crawlix_refusals_total", std::string("reason=\"") + REFUSAL_NAMES[why] + "\"",
             server.counts.refusals[why]);
    }
    type("crawlix_ticks_total", "counter", "Ticks of the rooms' clock.");
    line("crawlix_ticks_total", "", server.ticks);
    type("crawlix_ticks_late_total", "counter", "Ticks sent more than one tick late.");
    line("crawlix_ticks_late_total", "", server.counts.ticksLate);
    type("crawlix_accept_errors_total", "counter", "Failed accepts (out of descriptors).");
    line("crawlix_accept_errors_total", "", server.counts.acceptErrors);
    type("crawlix_draining", "gauge", "1 once SIGTERM came: no new game starts.");
    line("crawlix_draining", "", server.draining ? 1 : 0);
    return text;
}

void answerHttp(const VisitorPointer& visitor, int status, const std::string& type,
                std::string body)
{
    const auto& request = visitor->parser.get();
    auto& response = visitor->response;
    response.version(request.version());
    response.result(static_cast<http::status>(status));
    response.set(http::field::content_type, type);
    response.set("X-Content-Type-Options", "nosniff");
    response.body() = std::move(body);
    response.keep_alive(false);
    response.prepare_payload();
    http::async_write(visitor->stream, response, [visitor](error_code, std::size_t) {
        error_code ignored;
        visitor->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}

constexpr int HTTP_OK = 200;
constexpr int HTTP_FORBIDDEN = 403;
constexpr int HTTP_NOT_FOUND = 404;
constexpr int HTTP_UNAVAILABLE = 503;
constexpr const char* PLAIN_TEXT = "text/plain; charset=utf-8";
constexpr const char* METRICS_TYPE = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* JSON_TYPE = "application/json";

// The games anyone may see: those the match made and those whose maker asked for it.
std::string roomsJson()
{
    std::vector<RoomListing> listed;
    for (const auto& [name, entry] : server.rooms) {
        if (!entry.listed || entry.room.ended || entry.endNow) {
            continue;
        }
        const int players = static_cast<int>(entry.room.sides[0].present) +
                            static_cast<int>(entry.room.sides[1].present);
        listed.push_back(RoomListing{name, entry.room.started, players,
                                     static_cast<int>(entry.watchers.size()),
                                     static_cast<int>(entry.room.final * TICK_MS / MS_PER_MINUTE)});
    }
    return roomListJson(listed);
}

void answerRequest(const VisitorPointer& visitor)
{
    const auto& request = visitor->parser.get();
    const std::string target(request.target());
    const bool get = request.method() == http::verb::get;
    if (visitor->refusal != REFUSAL_COUNT) {
        answerHttp(visitor, HTTP_UNAVAILABLE, PLAIN_TEXT, "server busy\n");
    } else if (get && target == "/healthz") {
        const bool taking = !server.draining && !server.stopping;
        answerHttp(visitor, taking ? HTTP_OK : HTTP_UNAVAILABLE, PLAIN_TEXT,
                   taking ? "ok\n" : "draining\n");
    } else if (get && target == "/metrics") {
        answerHttp(visitor, HTTP_OK, METRICS_TYPE, metricsText());
    } else if (get && target == "/rooms") {
        answerHttp(visitor, HTTP_OK, JSON_TYPE, roomsJson());
    } else {
        SiteFile file = findSiteFile(server.options.site, get, target,
                                     server.options.hosting ? PAGE_MARK_HOST : PAGE_MARK_SERVE);
        answerHttp(visitor, file.status, file.contentType, std::move(file.body));
    }
}

// The address a request counts against, once its headers are read.
void placeVisitor(const VisitorPointer& visitor)
{
    if (!visitor->address.empty() || visitor->refusal != REFUSAL_COUNT) {
        return; // counted when it was accepted
    }
    const std::string forwarded = forwardedFor(visitor->parser.get());
    const std::string address = forwarded.empty() ? visitor->peer : forwarded;
    if (takeAddressShare(address)) {
        visitor->address = address;
    } else {
        visitor->refusal = REFUSED_ADDRESS_LIMIT;
        refuse(REFUSED_ADDRESS_LIMIT, address);
    }
}

void handleRequest(const VisitorPointer& visitor)
{
    placeVisitor(visitor);
    const auto& request = visitor->parser.get();
    UpgradeTarget target{};
    if (!websocket::is_upgrade(request) ||
        !parseUpgradeTarget(std::string(request.target()), target)) {
        answerRequest(visitor);
        return;
    }
    if (visitor->refusal == REFUSAL_COUNT && !originAllowed(request)) {
        refuse(REFUSED_ORIGIN, visitor->address);
        answerHttp(visitor, HTTP_FORBIDDEN, PLAIN_TEXT, "not a page of this server\n");
        return;
    }
    if (visitor->refusal == REFUSAL_COUNT && server.options.hosting &&
        (!target.room.empty() || !server.listening)) {
        refuse(REFUSED_NOT_HOSTED, visitor->address);
        answerHttp(visitor, HTTP_NOT_FOUND, PLAIN_TEXT, "this host has one room, its own\n");
        return;
    }
    visitor->stream.expires_never();
    upgrade(visitor, target);
}

void readRequest(const VisitorPointer& visitor)
{
    visitor->parser.header_limit(MAX_REQUEST_HEADER_BYTES);
    visitor->parser.body_limit(0);
    visitor->stream.expires_after(visitor->refusal == REFUSAL_COUNT ? HTTP_TIMEOUT
                                                                    : REFUSAL_TIMEOUT);
    http::async_read(visitor->stream, visitor->buffer, visitor->parser,
                     [visitor](error_code error, std::size_t) {
                         if (!error) {
                             handleRequest(visitor);
                         }
                     });
}

//-----------------------------------------------------------------------------
// [SECTION] Listening
//-----------------------------------------------------------------------------

void acceptNext();

// Out of descriptors (or any other failure), accepting again at once would fail again at once:
// the next try waits, longer each time in a row, and the log says so once a minute at most.
void backOff(const error_code& error)
{
    ++server.counts.acceptErrors;
    logLine("cannot accept a connection: %s", error.message().c_str());
    server.acceptDelay =
        server.acceptDelay.count() == 0
            ? ACCEPT_BACKOFF_FIRST
            : std::min<std::chrono::milliseconds>(server.acceptDelay * 2, ACCEPT_BACKOFF_LAST);
    server.acceptBackoff->expires_after(server.acceptDelay);
    server.acceptBackoff->async_wait([](error_code cancelled) {
        if (!cancelled) {
            acceptNext();
        }
    });
}

void welcome(tcp::socket socket)
{
    if (server.openConnections >= server.options.maxConnections + REFUSAL_RESERVE) {
        ++server.counts.refusals[REFUSED_SERVER_FULL];
        return; // not even room to say so: the socket closes
    }
    ++server.openConnections;
    error_code error;
    socket.set_option(tcp::no_delay(true), error); // Nagle would hold ticks back
    const tcp::endpoint peer = socket.remote_endpoint(error);
    auto visitor = std::make_shared<Visitor>(std::move(socket));
    visitor->peer = error ? "" : peer.address().to_string();
    if (server.openConnections > server.options.maxConnections) {
        visitor->refusal = REFUSED_SERVER_FULL;
        refuse(REFUSED_SERVER_FULL, visitor->peer);
    } else if (!error && !loopback(peer.address())) {
        // Counted at once, so one address cannot hold every slot with requests it never ends.
        if (takeAddressShare(visitor->peer)) {
            visitor->address = visitor->peer;
        } else {
            visitor->refusal = REFUSED_ADDRESS_LIMIT;
            refuse(REFUSED_ADDRESS_LIMIT, visitor->peer);
        }
    }
    readRequest(visitor);
}

void acceptNext()
{
    if (!server.listening) {
        return;
    }
    server.acceptor->async_accept([](error_code error, tcp::socket socket) {
        if (!server.listening) {
            return;
        }
        if (error) {
            backOff(error);
            return;
        }
        server.acceptDelay = std::chrono::milliseconds(0);
        welcome(std::move(socket));
        acceptNext();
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

// As many connections as the system gives descriptors for, up to the option's number.
int connectionLimit(int wanted)
{
#ifndef _WIN32
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        const auto usable =
            static_cast<rlim_t>(std::max(1, REFUSAL_RESERVE + SPARE_DESCRIPTORS + 1));
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur > usable) {
            return std::min<int>(wanted, static_cast<int>(files.rlim_cur - usable));
        }
    }
#endif
    return wanted;
}

void resetServer(asio::io_context& context, tcp::acceptor& acceptor, asio::steady_timer& backoff,
                 const ServerOptions& options)
{
    server.rooms.clear();
    server = ServerRecord{};
    server.context = &context;
    server.acceptor = &acceptor;
    server.acceptBackoff = &backoff;
    server.options = options;
    server.startedAt = Clock::now();
    server.seeds.seed(std::random_device{}());
}

// Whether a query from the local network is answered: not once the server drains or stops
// listening, nor once the host's one game has begun.
bool openToDiscovery()
{
    const bool hostPlaying =
        server.options.hosting &&
        std::any_of(server.rooms.begin(), server.rooms.end(),
                    [](const auto& entry) { return entry.second.room.started; });
    return server.listening && !server.draining && !hostPlaying;
}

// Listening on every address, the server answers the local network's queries; without that
// it still plays, so a port taken is one line in the log.
void startAnswering()
{
    if (!announcedAddress(server.options.address)) {
        return;
    }
    const GameAnnounced self{discoveryInstance(), server.options.hosting, server.port, ""};
    std::string error;
    if (!startDiscoveryAnswers(*server.context, self, openToDiscovery, error)) {
        logLine("%s", error.c_str());
    }
}

// Listens and starts the clock; false, with the reason, when it cannot listen.
bool startServing(std::string& reason, asio::steady_timer& ticks)
{
    if (!listen(*server.acceptor, server.options, reason)) {
        return false;
    }
    server.listening = true;
    server.port = server.acceptor->local_endpoint().port();
    startAnswering();
    scheduleTick(ticks);
    acceptNext();
    return true;
}

struct ServerThread {
    std::unique_ptr<asio::io_context> context;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> timer;
    std::unique_ptr<asio::steady_timer> backoff;
    std::thread thread;
};
ServerThread serverThread;

} // namespace

int runServer(const ServerOptions& options)
{
    asio::io_context context;
    tcp::acceptor acceptor(context);
    asio::steady_timer backoff(context);
    ServerOptions limited = options;
    limited.maxConnections = connectionLimit(options.maxConnections);
    resetServer(context, acceptor, backoff, limited);
    asio::steady_timer timer(context);
    std::string reason;
    if (!startServing(reason, timer)) {
        std::fprintf(stderr, "crawlix: %s\n", reason.c_str());
        return EXIT_FAILURE;
    }
    asio::signal_set signals(context, SIGINT, SIGTERM);
    std::function<void(error_code, int)> onSignal = [&](error_code error, int signal) {
        if (error) {
            return;
        }
        if (signal == SIGTERM && !server.draining) {
            startDrain();
            sweepDrain();
            signals.async_wait(onSignal);
            return;
        }
        context.stop();
    };
    signals.async_wait(onSignal);
    std::fprintf(stderr, "crawlix: serving on %s:%d (at most %d connections)\n",
                 options.address.c_str(), server.port, limited.maxConnections);
    context.run();
    stopDiscoveryAnswers();
    server.rooms.clear();
    server.players.clear();
    return EXIT_SUCCESS;
}

bool startServerThread(const ServerOptions& options, std::string& error)
{
    serverThread.context = std::make_unique<asio::io_context>();
    serverThread.acceptor = std::make_unique<tcp::acceptor>(*serverThread.context);
    serverThread.backoff = std::make_unique<asio::steady_timer>(*serverThread.context);
    serverThread.timer = std::make_unique<asio::steady_timer>(*serverThread.context);
    resetServer(*serverThread.context, *serverThread.acceptor, *serverThread.backoff, options);
    if (!startServing(error, *serverThread.timer)) {
        serverThread.timer.reset();
        serverThread.backoff.reset();
        serverThread.acceptor.reset();
        serverThread.context.reset();
        return false;
    }
    serverThread.thread = std::thread([] { serverThread.context->run(); });
    return true;
}

int serverThreadPort()
{
    return serverThread.context ? server.port : 0;
}

void stopServerThread()
{
    if (!serverThread.context) {
        return;
    }
    serverThread.context->stop();
    serverThread.thread.join();
    stopDiscoveryAnswers();
    server.rooms.clear();
    serverThread.timer.reset();
    serverThread.backoff.reset();
    serverThread.acceptor.reset();
    serverThread.context.reset();
    server.players.clear();
}
