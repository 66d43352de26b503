// Games at once through one `crawlix --serve` on 127.0.0.1 (`--games N`, 200 unless told): two
// players a room, each a WebSocket of this program (all on one thread, asynchronous), each
// as if from an address of its own (X-Forwarded-For, as the proxy says it), since the server
// limits the connections of one address. Each joins its room,
// answers the round-trip pings and then plays as a real side would: a steering key every ten
// ticks and its screen's checksum at every checkpoint, the same on both sides of a room, so no
// room ends out of step. Every tick's record is timed as it arrives, against the tick's place on
// a 50 ms schedule; the server's CPU time over the play, its peak resident memory and how long
// it and this program waited for a core (a busy machine, not a slow server) come from /proc.
// Prints a Markdown table and, last, whether no tick came more than one tick late.
// Bounded: 2 N connections, 20 s of play once all have started, every wait limited, and the
// whole run killed (the server with it) after a minute and a second per 20 games.
#include "engine/game_loop.h"
#include "net/protocol.h"
#include "net/room.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

namespace
{

constexpr int DEFAULT_GAMES = 200;
constexpr int MOST_GAMES = 2000; // the server's rooms
constexpr const char* HOST = "127.0.0.1";
constexpr auto PLAY_TIME = std::chrono::seconds(20);
constexpr auto SETUP_LIMIT = std::chrono::seconds(15);   // for 200 games to join and start
constexpr auto LISTEN_LIMIT = std::chrono::seconds(5);   // for the server to listen
constexpr auto CONNECT_LIMIT = std::chrono::seconds(10); // for one connection and handshake
constexpr auto CLOSE_LIMIT = std::chrono::seconds(2);    // for the connections to close
constexpr auto EXIT_LIMIT = std::chrono::seconds(3);     // for the server to end on SIGTERM
constexpr auto POLL = std::chrono::milliseconds(20);
constexpr auto IDLE_LIMIT = std::chrono::milliseconds(1500); // as a player's own program
constexpr unsigned HARD_LIMIT_SECONDS = 60;
constexpr int GAMES_PER_EXTRA_SECOND = 20; // more games take longer to join and to leave
constexpr int ADDRESS_BYTE = 256;
constexpr int KEY_EVERY_TICKS = 10;
constexpr int CLOCK_SLOTS = 10; // the rooms' clocks, spread over a tick
constexpr int STEERING[] = {72, 75, 80, 77}; // the arrows' codes: up, left, down, right
constexpr int STEERING_KEYS = 4;
constexpr double TICK = TICK_MS;
constexpr double LATE_TICKS = 1.0; // the budget: no tick later than this
constexpr double PER_MILLE = 0.999;
constexpr double PERCENT = 100.0;
constexpr double KB_PER_MB = 1024.0;
constexpr int STAT_FIELDS_BEFORE_UTIME = 11; // after the command's ")": state .. cmajflt

using WebSocket = websocket::stream<beast::tcp_stream>;

struct LoadPlayer {
    std::unique_ptr<WebSocket> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing; // the one being written first
    bool writing = false;
    bool closing = false; // close once everything is written
    bool connected = false;
    bool started = false; // START came
    bool ended = false;   // END came, or the connection was lost, during the play
    bool failed = false;  // could not connect or join
    bool closed = false;  // the connection is over
    int side = 0;
    std::int64_t closedTicks = 0; // ticks this player's program closed
    std::uint32_t seed = 0;
    std::int64_t ticks = 0;                  // ticks made final since START
    std::vector<Clock::time_point> arrivals; // each of those ticks' record, as it came
};

struct ServerSample {
    double cpuSeconds = 0;     // user plus system
    double waitingSeconds = 0; // runnable, waiting for a core
    long rssKb = 0;            // VmRSS
    long peakKb = 0;           // VmHWM
};

struct LoadRun {
    int games = DEFAULT_GAMES;
    int playerCount = DEFAULT_GAMES * ROOM_SIDES;
    asio::io_context context;
    tcp::endpoint server;
    pid_t serverPid = 0;
    std::vector<LoadPlayer> players;
    bool playing = true; // until the play's time is over: players answer ticks
    Clock::time_point setupStart;
    Clock::time_point playStart;
    Clock::time_point playEnd;
    ServerSample idle;        // before any player came
    ServerSample atPlayStart; // all rooms playing
    ServerSample atPlayEnd;
    rusage selfAtPlayStart{};
    rusage selfAtPlayEnd{};
    double selfWaitingAtPlayStart = 0;
    double selfWaitingAtPlayEnd = 0;
    std::string loadAverage; // the machine's, as the play began
};

LoadRun run;

//-----------------------------------------------------------------------------
// The server, a child process of its own
//-----------------------------------------------------------------------------

std::string readProc(pid_t pid, const char* file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long statusKb(const std::string& status, const char* field)
{
    const std::size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::string(field).size());
}

// How long a process was runnable but waited for a core: what a busy machine adds to a tick.
double waitingSeconds(pid_t pid)
{
    constexpr double NANOSECONDS = 1e9;
    std::istringstream fields(readProc(pid, "schedstat"));
    double onCpu = 0;
    double waiting = 0;
    fields >> onCpu >> waiting;
    return waiting / NANOSECONDS;
}

ServerSample sampleServer()
{
    ServerSample sample;
    const std::string stat = readProc(run.serverPid, "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string skipped;
    for (int field = 0; field < STAT_FIELDS_BEFORE_UTIME; ++field) {
        fields >> skipped;
    }
    long userTicks = 0;
    long systemTicks = 0;
    fields >> userTicks >> systemTicks;
    sample.cpuSeconds =
        static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    const std::string status = readProc(run.serverPid, "status");
    sample.waitingSeconds = waitingSeconds(run.serverPid);
    sample.rssKb = statusKb(status, "VmRSS:");
    sample.peakKb = statusKb(status, "VmHWM:");
    return sample;
}

asio::ip::address loopback()
{
    error_code error;
    return asio::ip::make_address(HOST, error);
}

// A port nobody listens on now, for the server to take.
int freePort()
{
    tcp::acceptor probe(run.context);
    error_code error;
    probe.open(tcp::v4(), error);
    probe.bind(tcp::endpoint(loopback(), 0), error);
    const int port = error ? 0 : probe.local_endpoint(error).port();
    probe.close(error);
    return port;
}

// The real program, as a player's server runs it; it dies with this one whatever happens.
pid_t startServer(int port)
{
    const std::string option = std::string("--serve=") + HOST + ":" + std::to_string(port);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO); // its line per room opened and closed
        execl(CRAWLIX_BINARY, "crawlix", option.c_str(), static_cast<char*>(nullptr));
        _exit(EXIT_FAILURE);
    }
    return pid;
}

bool serverListens()
{
    const auto deadline = Clock::now() + LISTEN_LIMIT;
    while (Clock::now() < deadline) {
        tcp::socket probe(run.context);
        error_code error;
        probe.connect(run.server, error);
        if (!error) {
            probe.close(error);
            return true;
        }
        std::this_thread::sleep_for(POLL);
    }
    return false;
}

void stopServer()
{
    kill(run.serverPid, SIGTERM);
    const auto deadline = Clock::now() + EXIT_LIMIT;
    int status = 0;
    while (waitpid(run.serverPid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(run.serverPid, SIGKILL);
            waitpid(run.serverPid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(POLL);
    }
}

//-----------------------------------------------------------------------------
// The players
//-----------------------------------------------------------------------------

void closeWhenWritten(int id);

void writeNext(int id)
{
    LoadPlayer& player = run.players[id];
    if (player.writing) {
        return;
    }
    if (player.outgoing.empty()) {
        closeWhenWritten(id);
        return;
    }
    player.writing = true;
    player.ws->async_write(asio::buffer(player.outgoing.front()),
                           [id](error_code error, std::size_t) {
                               LoadPlayer& written = run.players[id];
                               written.writing = false;
                               written.outgoing.pop_front();
                               if (error) {
                                   written.outgoing.clear();
                                   return;
                               }
                               writeNext(id);
                           });
}

void send(int id, std::string message)
{
    if (!message.empty()) {
        run.players[id].outgoing.push_back(std::move(message));
    }
    writeNext(id);
}

void closeWhenWritten(int id)
{
    LoadPlayer& player = run.players[id];
    if (!player.closing || player.writing || player.closed || !player.ws->is_open()) {
        return;
    }
    player.writing = true; // nothing more goes out
    player.ws->async_close(websocket::close_code::normal,
                           [id](error_code) { run.players[id].closed = true; });
}

// What a side's program sends as its own clock closes a tick: now and then a steering key
// (the two sides of a room half a key's interval apart), at each checkpoint its checksum, which
// is the same on both sides because both games are the same, and the tick closed.
void closeTick(int id)
{
    LoadPlayer& player = run.players[id];
    std::string message;
    if ((player.closedTicks + player.side * KEY_EVERY_TICKS / 2) % KEY_EVERY_TICKS == 0) {
        const int steering = STEERING[(player.closedTicks / KEY_EVERY_TICKS) % STEERING_KEYS];
        encodeRecord(Record{.type = RECORD_KEY, .key = {true, steering}}, message);
    }
    if (player.closedTicks % CHECKSUM_TICKS == 0) {
        const auto checksum = player.seed ^ static_cast<std::uint32_t>(player.closedTicks);
        encodeRecord(Record{.type = RECORD_CHECKSUM, .checksum = checksum}, message);
    }
    encodeRecord(Record{.type = RECORD_ADVANCE, .ticks = 1}, message);
    ++player.closedTicks;
    send(id, std::move(message));
}

// The players' clocks. Rooms start at different moments, so their ticks do not close all at
// once: the rooms are spread over CLOCK_SLOTS clocks, a slot's share of a tick apart, and a
// room's two sides share one clock, as they start together. A tick closes every TICK_MS,
// however late a wake-up.
void runClocks(asio::steady_timer& timer, int slot, Clock::time_point next)
{
    timer.expires_at(next);
    timer.async_wait([&timer, slot, next](error_code error) {
        if (error) {
            return;
        }
        for (int id = 0; id < run.playerCount; ++id) {
            const LoadPlayer& player = run.players[id];
            const bool inSlot = id / ROOM_SIDES % CLOCK_SLOTS == slot;
            if (inSlot && player.started && !player.closing && !player.ended && player.connected) {
                closeTick(id);
            }
        }
        runClocks(timer, slot, next + std::chrono::milliseconds(TICK_MS));
    });
}

void tickArrived(int id, Clock::time_point at)
{
    LoadPlayer& player = run.players[id];
    ++player.ticks;
    if (run.playing) {
        player.arrivals.push_back(at);
    }
}

// One message from the server: the final ticks are timed as they come.
void receive(int id, const std::string& message, Clock::time_point at)
{
    LoadPlayer& player = run.players[id];
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    bool startMessage = false;
    Record record{};
    for (std::size_t offset = 0; offset < message.size();) {
        const std::size_t taken = decodeRecord(bytes + offset, message.size() - offset, record);
        if (taken == 0) {
            player.ended = run.playing;
            return;
        }
        offset += taken;
        if (record.type == RECORD_PING) {
            std::string pong;
            encodeRecord(Record{.type = RECORD_PONG, .sequence = record.sequence}, pong);
            send(id, std::move(pong));
        } else if (record.type == RECORD_START) {
            startMessage = true;
            player.started = true;
            player.side = record.player;
            player.seed = record.seed;
        } else if (record.type == RECORD_ADVANCE && !startMessage && player.started) {
            for (int tick = 0; tick < record.ticks; ++tick) {
                tickArrived(id, at);
            }
        } else if (record.type == RECORD_END) {
            player.ended = player.ended || run.playing;
        }
    }
}

void readNext(int id)
{
    LoadPlayer& player = run.players[id];
    player.ws->async_read(player.buffer, [id](error_code error, std::size_t) {
        const Clock::time_point at = Clock::now();
        LoadPlayer& reader = run.players[id];
        if (error) {
            reader.ended = reader.ended || (run.playing && !reader.closing);
            reader.closed = true;
            return;
        }
        receive(id, beast::buffers_to_string(reader.buffer.data()), at);
        reader.buffer.consume(reader.buffer.size());
        readNext(id);
    });
}

std::string roomPath(int room)
{
    return "/load-" + std::to_string(room);
}

void joined(int id, error_code error)
{
    LoadPlayer& player = run.players[id];
    if (error) {
        player.failed = true;
        return;
    }
    player.connected = true;
    std::string hello;
    encodeRecord(Record{.type = RECORD_HELLO, .version = PROTOCOL_VERSION}, hello);
    send(id, std::move(hello));
    readNext(id);
}

void connected(int id, error_code error)
{
    LoadPlayer& player = run.players[id];
    if (error) {
        player.failed = true;
        return;
    }
    auto& stream = beast::get_lowest_layer(*player.ws);
    stream.expires_never();
    stream.socket().set_option(tcp::no_delay(true), error); // Nagle would hold keys back
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = CONNECT_LIMIT;
    timeouts.idle_timeout = IDLE_LIMIT;
    timeouts.keep_alive_pings = true;
    player.ws->set_option(timeouts);
    player.ws->binary(true);
    player.ws->read_message_max(MAX_MESSAGE_BYTES);
    const std::string address = "10." + std::to_string(id / ADDRESS_BYTE / ADDRESS_BYTE) + "." +
                                std::to_string(id / ADDRESS_BYTE % ADDRESS_BYTE) + "." +
                                std::to_string(id % ADDRESS_BYTE);
    player.ws->set_option(websocket::stream_base::decorator(
        [address](websocket::request_type& request) { request.set("X-Forwarded-For", address); }));
    const std::string host = std::string(HOST) + ":" + std::to_string(run.server.port());
    player.ws->async_handshake(host, roomPath(id / ROOM_SIDES),
                               [id](error_code failure) { joined(id, failure); });
}

void connectPlayer(int id)
{
    LoadPlayer& player = run.players[id];
    player.ws = std::make_unique<WebSocket>(run.context);
    auto& stream = beast::get_lowest_layer(*player.ws);
    stream.expires_after(CONNECT_LIMIT);
    stream.async_connect(run.server, [id](error_code error) { connected(id, error); });
}

//-----------------------------------------------------------------------------
// The phases: joining, playing, leaving
//-----------------------------------------------------------------------------

bool settled(const LoadPlayer& player)
{
    return player.started || player.failed || player.ended;
}

void waitForClose(asio::steady_timer& timer)
{
    timer.expires_after(POLL);
    timer.async_wait([&timer](error_code) {
        const bool allClosed =
            std::all_of(run.players.begin(), run.players.end(), [](const LoadPlayer& player) {
                return player.closed || player.ws == nullptr || !player.connected;
            });
        if (allClosed || Clock::now() > run.playEnd + CLOSE_LIMIT) {
            run.context.stop();
            return;
        }
        waitForClose(timer);
    });
}

void endPlay(asio::steady_timer& timer)
{
    run.playEnd = Clock::now();
    run.playing = false;
    run.atPlayEnd = sampleServer();
    getrusage(RUSAGE_SELF, &run.selfAtPlayEnd);
    run.selfWaitingAtPlayEnd = waitingSeconds(getpid());
    for (int id = 0; id < run.playerCount; ++id) {
        run.players[id].closing = true;
        if (run.players[id].connected) {
            writeNext(id);
        }
    }
    waitForClose(timer);
}

void beginPlay(asio::steady_timer& timer)
{
    run.playStart = Clock::now();
    run.atPlayStart = sampleServer();
    getrusage(RUSAGE_SELF, &run.selfAtPlayStart);
    run.selfWaitingAtPlayStart = waitingSeconds(getpid());
    std::ifstream loadAverage("/proc/loadavg");
    loadAverage >> run.loadAverage;
    timer.expires_at(run.playStart + PLAY_TIME);
    timer.async_wait([&timer](error_code) { endPlay(timer); });
}

void waitForStart(asio::steady_timer& timer)
{
    timer.expires_after(POLL);
    timer.async_wait([&timer](error_code) {
        const bool allSettled = std::all_of(run.players.begin(), run.players.end(), settled);
        const auto limit = SETUP_LIMIT * std::max(1, run.games / DEFAULT_GAMES);
        if (allSettled || Clock::now() > run.setupStart + limit) {
            beginPlay(timer);
            return;
        }
        waitForStart(timer);
    });
}

//-----------------------------------------------------------------------------
// The figures
//-----------------------------------------------------------------------------

struct Lateness {
    long ticks = 0;           // timed, all players
    long late = 0;            // later than LATE_TICKS
    double worstMs = 0;       // over every tick
    double perMilleMs = 0;    // 99.9 % of ticks came within this
    double worstInPlayMs = 0; // over the ticks once all rooms played
    int endedEarly = 0;       // players whose session ended before the play was over
    int notStarted = 0;       // players who never started
};

// A player's ticks against the schedule that fits them best: the tick that came earliest for
// its place sets the schedule, and every other is as late as it came after its own place.
void addPlayerLateness(const LoadPlayer& player, Lateness& lateness, std::vector<double>& all)
{
    if (player.arrivals.empty()) {
        return;
    }
    Clock::time_point anchor = player.arrivals.front();
    const auto tick = std::chrono::milliseconds(TICK_MS);
    for (std::size_t n = 0; n < player.arrivals.size(); ++n) {
        anchor = std::min(anchor, player.arrivals[n] - tick * static_cast<long>(n));
    }
    for (std::size_t n = 0; n < player.arrivals.size(); ++n) {
        const Clock::time_point due = anchor + tick * static_cast<long>(n);
        const double ms = Milliseconds(player.arrivals[n] - due).count();
        all.push_back(ms);
        lateness.worstMs = std::max(lateness.worstMs, ms);
        if (player.arrivals[n] >= run.playStart) {
            lateness.worstInPlayMs = std::max(lateness.worstInPlayMs, ms);
        }
        lateness.late += ms > LATE_TICKS * TICK ? 1 : 0;
    }
}

Lateness measureLateness()
{
    Lateness lateness;
    std::vector<double> all;
    for (const LoadPlayer& player : run.players) {
        addPlayerLateness(player, lateness, all);
        lateness.endedEarly += player.ended ? 1 : 0;
        lateness.notStarted += player.started ? 0 : 1;
    }
    lateness.ticks = static_cast<long>(all.size());
    if (!all.empty()) {
        const auto at = static_cast<std::size_t>(static_cast<double>(all.size() - 1) * PER_MILLE);
        std::nth_element(all.begin(), all.begin() + static_cast<long>(at), all.end());
        lateness.perMilleMs = all[at];
    }
    return lateness;
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double cpuSeconds(const rusage& usage)
{
    constexpr double MICROSECONDS = 1e6;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / MICROSECONDS;
}

bool report(const Lateness& lateness)
{
    const double playSeconds = seconds(run.playStart, run.playEnd);
    const double serverCpu = run.atPlayEnd.cpuSeconds - run.atPlayStart.cpuSeconds;
    const double ownCpu = cpuSeconds(run.selfAtPlayEnd) - cpuSeconds(run.selfAtPlayStart);
    const int playing = run.playerCount - lateness.notStarted;
    const double lateShare = lateness.ticks == 0 ? 0
                                                 : PERCENT * static_cast<double>(lateness.late) /
                                                       static_cast<double>(lateness.ticks);
    std::printf("| figure (measured) | value | budget |\n|---|---:|---:|\n");
    std::printf("| games at once through one `crawlix --serve` | %d (%d of %d players started) | "
                "%d |\n",
                run.games, playing, run.playerCount, run.games);
    std::printf("| play timed, once all had started | %.1f s (joining took %.1f s) | |\n",
                playSeconds, seconds(run.setupStart, run.playStart));
    std::printf("| tick records timed, all players | %ld | |\n", lateness.ticks);
    std::printf("| latest tick | %.2f ticks (%.1f ms) | <= 1 tick |\n", lateness.worstMs / TICK,
                lateness.worstMs);
    std::printf("| latest tick once all played | %.2f ticks (%.1f ms) | <= 1 tick |\n",
                lateness.worstInPlayMs / TICK, lateness.worstInPlayMs);
    std::printf("| ticks later than one tick | %ld (%.3f %%) | none |\n", lateness.late, lateShare);
    std::printf("| 99.9 %% of ticks within | %.1f ms | |\n", lateness.perMilleMs);
    std::printf("| sessions ended early (out of step, lost) | %d | none |\n", lateness.endedEarly);
    std::printf("| server CPU, user + system, over the play | %.2f s in %.1f s (%.1f %% of one "
                "core) | reported |\n",
                serverCpu, playSeconds, PERCENT * serverCpu / playSeconds);
    std::printf("| server peak resident memory (VmHWM) | %.1f MB (%.1f MB idle, before any "
                "player) | reported |\n",
                static_cast<double>(run.atPlayEnd.peakKb) / KB_PER_MB,
                static_cast<double>(run.idle.rssKb) / KB_PER_MB);
    std::printf("| this program's CPU (the %d players) over the play | %.2f s | |\n",
                run.playerCount, ownCpu);
    std::printf("| time waiting for a core over the play: server, this program | %.2f s, %.2f s "
                "| |\n",
                run.atPlayEnd.waitingSeconds - run.atPlayStart.waitingSeconds,
                run.selfWaitingAtPlayEnd - run.selfWaitingAtPlayStart);
    std::printf("| machine's load average as the play began (2 cores) | %s | |\n",
                run.loadAverage.c_str());
    const bool met = lateness.notStarted == 0 && lateness.endedEarly == 0 && lateness.late == 0 &&
                     lateness.ticks > 0;
    std::printf("\nno tick late by more than one tick: %s\n", met ? "met" : "NOT met");
    return met;
}

// `--games N`; false when the arguments say anything else.
bool readArguments(int argc, char** argv)
{
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument != "--games" || at + 1 >= argc) {
            return false;
        }
        const int games = std::atoi(argv[++at]);
        if (games < 1 || games > MOST_GAMES) {
            return false;
        }
        run.games = games;
        run.playerCount = games * ROOM_SIDES;
    }
    return true;
}

// Two descriptors a player here, and as many in the server, which inherits the limit.
void allowEveryDescriptor()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!readArguments(argc, argv)) {
        std::fprintf(stderr, "usage: crawlix_online_load [--games N] (N: 1..%d, %d by default)\n",
                     MOST_GAMES, DEFAULT_GAMES);
        return EXIT_FAILURE;
    }
    allowEveryDescriptor();
    alarm(HARD_LIMIT_SECONDS +
          static_cast<unsigned>(run.games / GAMES_PER_EXTRA_SECOND)); // the server dies with this
    const int port = freePort();
    run.server = tcp::endpoint(loopback(), static_cast<unsigned short>(port));
    run.serverPid = startServer(port);
    if (port == 0 || run.serverPid < 0 || !serverListens()) {
        std::fprintf(stderr, "crawlix_online_load: the server did not listen on %s:%d\n", HOST,
                     port);
        return EXIT_FAILURE;
    }
    run.idle = sampleServer();
    run.players.resize(static_cast<std::size_t>(run.playerCount));
    run.setupStart = Clock::now();
    for (int id = 0; id < run.playerCount; ++id) {
        connectPlayer(id);
    }
    asio::steady_timer timer(run.context);
    std::vector<asio::steady_timer> clocks;
    clocks.reserve(CLOCK_SLOTS);
    waitForStart(timer);
    const Clock::time_point first = Clock::now();
    for (int slot = 0; slot < CLOCK_SLOTS; ++slot) {
        clocks.emplace_back(run.context);
        runClocks(clocks.back(), slot, first + std::chrono::milliseconds(TICK_MS) * slot / CLOCK_SLOTS);
    }
    run.context.run();
    stopServer();
    return report(measureLateness()) ? EXIT_SUCCESS : EXIT_FAILURE;
}
