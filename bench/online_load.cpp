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
//
// `--proxy`: the same players through HAProxy with deploy/haproxy.cfg and three servers behind
// it, as a public server runs them. The proxy ends TLS (a certificate made with openssl in a
// temporary folder, which the players trust), so every player speaks wss://, and each comes from
// an address of its own on the loopback network (127.1.0.0 on), which the proxy names to the
// servers. The table adds each server's and the proxy's CPU time and peak memory.
#include "engine/game_loop.h"
#include "net/protocol.h"
#include "net/room.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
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
// Through the proxy the players come a room at a time, a thousand a second: all at once, the
// TLS handshakes held the proxy and this program so long that players already in their rooms
// missed their pings' answers and left.
constexpr int JOINING_ROOMS = 25;
constexpr auto JOINING_PACE = std::chrono::milliseconds(50);
constexpr unsigned HARD_LIMIT_SECONDS = 60;
constexpr int GAMES_PER_EXTRA_SECOND = 20; // more games take longer to join and to leave
constexpr int ADDRESS_BYTE = 256;
constexpr int KEY_EVERY_TICKS = 10;
constexpr int CLOCK_SLOTS = 10;              // the rooms' clocks, spread over a tick
constexpr int STEERING[] = {72, 75, 80, 77}; // the arrows' codes: up, left, down, right
constexpr int STEERING_KEYS = 4;
constexpr double TICK = TICK_MS;
constexpr double LATE_TICKS = 1.0; // the budget: no tick later than this
constexpr double PER_MILLE = 0.999;
constexpr double PERCENT = 100.0;
constexpr double KB_PER_MB = 1024.0;
constexpr int STAT_FIELDS_BEFORE_UTIME = 11; // after the command's ")": state .. cmajflt
constexpr int PROXIED_SERVERS = 3;           // as deploy/haproxy.cfg lists them
constexpr int PROXY_CLIENT_NET = 1;          // players come from 127.1.0.0 on
constexpr const char* CERTIFICATE_NAME = "localhost";
constexpr const char* PROXY_PROGRAM = "haproxy";

using WebSocket = websocket::stream<beast::tcp_stream>;
using SecureWebSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

struct LoadPlayer {
    std::unique_ptr<WebSocket> ws;        // one of these two
    std::unique_ptr<SecureWebSocket> wss; // through the proxy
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
    bool proxy = false; // through HAProxy and three servers, with TLS
    asio::io_context context;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    tcp::endpoint server;    // or the proxy
    std::vector<pid_t> pids; // the servers, then the proxy
    std::string folder;      // the proxy's certificate
    std::vector<LoadPlayer> players;
    bool playing = true; // until the play's time is over: players answer ticks
    Clock::time_point setupStart;
    Clock::time_point playStart;
    Clock::time_point playEnd;
    std::vector<ServerSample> idle;        // before any player came, as pids
    std::vector<ServerSample> atPlayStart; // all rooms playing
    std::vector<ServerSample> atPlayEnd;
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

ServerSample sampleProcess(pid_t pid)
{
    ServerSample sample;
    const std::string stat = readProc(pid, "stat");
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
    const std::string status = readProc(pid, "status");
    sample.waitingSeconds = waitingSeconds(pid);
    sample.rssKb = statusKb(status, "VmRSS:");
    sample.peakKb = statusKb(status, "VmHWM:");
    return sample;
}

std::vector<ServerSample> sampleServers()
{
    std::vector<ServerSample> samples;
    for (const pid_t pid : run.pids) {
        samples.push_back(sampleProcess(pid));
    }
    return samples;
}

asio::ip::address loopback()
{
    error_code error;
    return asio::ip::make_address(HOST, error);
}

// Ports nobody listens on now, for the servers to take: all held until all are found, so no
// two are the same. 0 for one the system would not give.
std::vector<int> freePorts(int count)
{
    std::vector<tcp::acceptor> probes;
    std::vector<int> ports;
    for (int n = 0; n < count; ++n) {
        tcp::acceptor& probe = probes.emplace_back(run.context);
        error_code error;
        probe.open(tcp::v4(), error);
        probe.bind(tcp::endpoint(loopback(), 0), error);
        ports.push_back(error ? 0 : probe.local_endpoint(error).port());
    }
    return ports;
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

bool listens(const tcp::endpoint& where)
{
    const auto deadline = Clock::now() + LISTEN_LIMIT;
    while (Clock::now() < deadline) {
        tcp::socket probe(run.context);
        error_code error;
        probe.connect(where, error);
        if (!error) {
            probe.close(error);
            return true;
        }
        std::this_thread::sleep_for(POLL);
    }
    return false;
}

void stopProcess(pid_t pid)
{
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + EXIT_LIMIT;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(POLL);
    }
}

void stopServers()
{
    for (auto pid = run.pids.rbegin(); pid != run.pids.rend(); ++pid) {
        stopProcess(*pid); // the proxy first, which would report the servers gone
    }
    if (!run.folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(run.folder, ignored);
    }
}

//-----------------------------------------------------------------------------
// The proxy, a child process of its own, and its certificate
//-----------------------------------------------------------------------------

// A certificate for localhost and 127.0.0.1 with its key, in a temporary folder: the one PEM
// file the proxy reads, and the certificate alone, which the players trust.
bool makeCertificate()
{
    char folder[] = "/tmp/crawlix-load-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return false;
    }
    run.folder = folder;
    const std::string command =
        "cd " + run.folder +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2"
        " -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1"
        " -keyout key.pem -out certificate.pem 2>/dev/null"
        " && cat certificate.pem key.pem > proxy.pem";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    error_code error;
    run.tls.load_verify_file(run.folder + "/certificate.pem", error);
    if (error) {
        return false;
    }
    run.tls.set_verify_mode(asio::ssl::verify_peer, error);
    return !error;
}

std::string address(int port)
{
    return std::string(HOST) + ":" + std::to_string(port);
}

// HAProxy with the deployed configuration, its settings pointing at these servers; it dies with
// this program whatever happens.
pid_t startProxy(int port, const std::vector<int>& serverPorts)
{
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("CRAWLIX_CERT", (run.folder + "/proxy.pem").c_str(), 1);
        setenv("CRAWLIX_LISTEN", address(port).c_str(), 1);
        for (int n = 0; n < PROXIED_SERVERS; ++n) {
            const std::string name = "CRAWLIX_SERVER_" + std::to_string(n + 1);
            setenv(name.c_str(), address(serverPorts[static_cast<std::size_t>(n)]).c_str(), 1);
        }
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        execlp(PROXY_PROGRAM, PROXY_PROGRAM, "-db", "-f", CRAWLIX_PROXY_CONFIG,
               static_cast<char*>(nullptr));
        _exit(EXIT_FAILURE);
    }
    return pid;
}

// The one server, or three behind the proxy; whether all listen.
bool startServers()
{
    if (!run.proxy) {
        const int port = freePorts(1)[0];
        run.server = tcp::endpoint(loopback(), static_cast<unsigned short>(port));
        run.pids.push_back(startServer(port));
        return port != 0 && run.pids.back() > 0 && listens(run.server);
    }
    std::vector<int> ports = freePorts(PROXIED_SERVERS + 1);
    const int proxyPort = ports.back();
    ports.pop_back();
    for (const int port : ports) {
        run.pids.push_back(startServer(port));
        const tcp::endpoint server(loopback(), static_cast<unsigned short>(port));
        if (port == 0 || run.pids.back() < 0 || !listens(server)) {
            return false;
        }
    }
    run.server = tcp::endpoint(loopback(), static_cast<unsigned short>(proxyPort));
    if (!makeCertificate()) {
        return false;
    }
    run.pids.push_back(startProxy(proxyPort, ports));
    return proxyPort != 0 && run.pids.back() > 0 && listens(run.server);
}

//-----------------------------------------------------------------------------
// The players
//-----------------------------------------------------------------------------

void closeWhenWritten(int id);

// The player's WebSocket, plain or through TLS, whichever it has.
template <typename Action> void onSocket(LoadPlayer& player, Action action)
{
    if (player.wss) {
        action(*player.wss);
    } else {
        action(*player.ws);
    }
}

bool hasSocket(const LoadPlayer& player)
{
    return player.ws != nullptr || player.wss != nullptr;
}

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
    onSocket(player, [&player, id](auto& ws) {
        ws.async_write(asio::buffer(player.outgoing.front()), [id](error_code error, std::size_t) {
            LoadPlayer& written = run.players[id];
            written.writing = false;
            written.outgoing.pop_front();
            if (error) {
                written.outgoing.clear();
                return;
            }
            writeNext(id);
        });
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
    bool open = false;
    onSocket(player, [&open](auto& ws) { open = ws.is_open(); });
    if (!player.closing || player.writing || player.closed || !open) {
        return;
    }
    player.writing = true; // nothing more goes out
    onSocket(player, [id](auto& ws) {
        ws.async_close(websocket::close_code::normal,
                       [id](error_code) { run.players[id].closed = true; });
    });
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
    onSocket(player, [&player, id](auto& ws) {
        ws.async_read(player.buffer, [id](error_code error, std::size_t) {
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

// A player's address of its own: told to the server by a header of its own, or, through the
// proxy, the loopback address it connects from, which the proxy tells.
std::string playerAddress(int id)
{
    const int first = run.proxy ? PROXY_CLIENT_NET : 0;
    return (run.proxy ? "127." : "10.") + std::to_string(first + id / ADDRESS_BYTE / ADDRESS_BYTE) +
           "." + std::to_string(id / ADDRESS_BYTE % ADDRESS_BYTE) + "." +
           std::to_string(id % ADDRESS_BYTE);
}

template <typename Socket> void upgrade(int id, Socket& ws)
{
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = CONNECT_LIMIT;
    // A player's own program watches for a silent server on its own machine; here 2,000 of
    // them share this one with the server, and their timers would take the server's share.
    timeouts.idle_timeout = websocket::stream_base::none();
    ws.set_option(timeouts);
    ws.binary(true);
    ws.read_message_max(MAX_MESSAGE_BYTES);
    if (!run.proxy) {
        const std::string address = playerAddress(id);
        ws.set_option(
            websocket::stream_base::decorator([address](websocket::request_type& request) {
                request.set("X-Forwarded-For", address);
            }));
    }
    const std::string host =
        std::string(run.proxy ? CERTIFICATE_NAME : HOST) + ":" + std::to_string(run.server.port());
    ws.async_handshake(host, roomPath(id / ROOM_SIDES),
                       [id](error_code failure) { joined(id, failure); });
}

void connected(int id, error_code error)
{
    LoadPlayer& player = run.players[id];
    if (error) {
        player.failed = true;
        return;
    }
    onSocket(player, [&error](auto& ws) {
        auto& stream = beast::get_lowest_layer(ws);
        stream.expires_never();
        stream.socket().set_option(tcp::no_delay(true), error); // Nagle would hold keys back
    });
    if (!player.wss) {
        upgrade(id, *player.ws);
        return;
    }
    SecureWebSocket& ws = *player.wss;
    SSL_set_tlsext_host_name(ws.next_layer().native_handle(), CERTIFICATE_NAME);
    beast::get_lowest_layer(ws).expires_after(CONNECT_LIMIT);
    ws.next_layer().async_handshake(asio::ssl::stream_base::client, [id](error_code failure) {
        LoadPlayer& secured = run.players[id];
        if (failure) {
            secured.failed = true;
            return;
        }
        beast::get_lowest_layer(*secured.wss).expires_never();
        upgrade(id, *secured.wss);
    });
}

void connectPlayer(int id)
{
    LoadPlayer& player = run.players[id];
    if (run.proxy) {
        player.wss = std::make_unique<SecureWebSocket>(run.context, run.tls);
    } else {
        player.ws = std::make_unique<WebSocket>(run.context);
    }
    onSocket(player, [id](auto& ws) {
        auto& stream = beast::get_lowest_layer(ws);
        if (run.proxy) {
            error_code error;
            stream.socket().open(tcp::v4(), error);
            stream.socket().bind(tcp::endpoint(asio::ip::make_address(playerAddress(id), error), 0),
                                 error);
        }
        stream.expires_after(CONNECT_LIMIT);
        stream.async_connect(run.server, [id](error_code error) { connected(id, error); });
    });
}

// The players from `first` on, JOINING_ROOMS rooms now and the next ones a JOINING_PACE later.
void joinFrom(asio::steady_timer& timer, int first)
{
    const int last = std::min(run.playerCount, first + JOINING_ROOMS * ROOM_SIDES);
    for (int id = first; id < last; ++id) {
        connectPlayer(id);
    }
    if (last == run.playerCount) {
        return;
    }
    timer.expires_after(JOINING_PACE);
    timer.async_wait([&timer, last](error_code error) {
        if (!error) {
            joinFrom(timer, last);
        }
    });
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
                return player.closed || !hasSocket(player) || !player.connected;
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
    run.atPlayEnd = sampleServers();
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
    run.atPlayStart = sampleServers();
    getrusage(RUSAGE_SELF, &run.selfAtPlayStart);
    run.selfWaitingAtPlayStart = waitingSeconds(getpid());
    std::ifstream loadAverage("/proc/loadavg");
    loadAverage >> run.loadAverage;
    timer.expires_at(run.playStart + PLAY_TIME);
    timer.async_wait([&timer](error_code) { endPlay(timer); });
}

std::chrono::seconds setupLimit()
{
    return SETUP_LIMIT * std::max(1, run.games / DEFAULT_GAMES);
}

void waitForStart(asio::steady_timer& timer)
{
    timer.expires_after(POLL);
    timer.async_wait([&timer](error_code) {
        const bool allSettled = std::all_of(run.players.begin(), run.players.end(), settled);
        const auto limit = setupLimit();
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
    int failed = 0;           // players who could not connect, secure or join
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
        lateness.failed += player.failed ? 1 : 0;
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

// A watched process's (run.pids) CPU time and time waiting for a core over the play.
double cpuInPlay(std::size_t process)
{
    return run.atPlayEnd[process].cpuSeconds - run.atPlayStart[process].cpuSeconds;
}

double waitingInPlay(std::size_t process)
{
    return run.atPlayEnd[process].waitingSeconds - run.atPlayStart[process].waitingSeconds;
}

// Through the proxy: each server's and the proxy's CPU and memory, and all four together.
void reportProxied(double playSeconds)
{
    double together = 0;
    for (std::size_t process = 0; process < run.pids.size(); ++process) {
        const bool proxy = process == PROXIED_SERVERS;
        if (proxy) {
            std::printf("| HAProxy (TLS, %d connections to players and as many to servers): ",
                        run.playerCount);
        } else {
            std::printf("| server %zu of %d: ", process + 1, PROXIED_SERVERS);
        }
        const double cpu = cpuInPlay(process);
        together += cpu;
        std::printf("CPU over the play, peak resident memory (VmHWM) | %.2f s (%.1f %% of one "
                    "core), %.1f MB peak (%.1f MB idle) | reported |\n",
                    cpu, PERCENT * cpu / playSeconds,
                    static_cast<double>(run.atPlayEnd[process].peakKb) / KB_PER_MB,
                    static_cast<double>(run.idle[process].rssKb) / KB_PER_MB);
    }
    std::printf("| the three servers and the proxy together, CPU over the play | %.2f s in %.1f s "
                "(%.1f %% of one core) | reported |\n",
                together, playSeconds, PERCENT * together / playSeconds);
}

bool report(const Lateness& lateness)
{
    const double playSeconds = seconds(run.playStart, run.playEnd);
    const double serverCpu = cpuInPlay(0);
    const double ownCpu = cpuSeconds(run.selfAtPlayEnd) - cpuSeconds(run.selfAtPlayStart);
    const int playing = run.playerCount - lateness.notStarted;
    const double lateShare = lateness.ticks == 0 ? 0
                                                 : PERCENT * static_cast<double>(lateness.late) /
                                                       static_cast<double>(lateness.ticks);
    std::printf("| figure (measured) | value | budget |\n|---|---:|---:|\n");
    std::printf("| games at once through %s | %d (%d of %d players started) | %d |\n",
                run.proxy ? "HAProxy (wss://) and three `crawlix --serve`"
                          : "one `crawlix --serve`",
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
    if (run.proxy) {
        std::printf("| players who could not connect, shake hands (TLS, WebSocket) or join | %d | "
                    "none |\n",
                    lateness.failed);
    }
    if (run.proxy) {
        reportProxied(playSeconds);
    } else {
        std::printf("| server CPU, user + system, over the play | %.2f s in %.1f s (%.1f %% of one "
                    "core) | reported |\n",
                    serverCpu, playSeconds, PERCENT * serverCpu / playSeconds);
        std::printf("| server peak resident memory (VmHWM) | %.1f MB (%.1f MB idle, before any "
                    "player) | reported |\n",
                    static_cast<double>(run.atPlayEnd[0].peakKb) / KB_PER_MB,
                    static_cast<double>(run.idle[0].rssKb) / KB_PER_MB);
    }
    std::printf("| this program's CPU (the %d players) over the play | %.2f s | |\n",
                run.playerCount, ownCpu);
    const double ownWaiting = run.selfWaitingAtPlayEnd - run.selfWaitingAtPlayStart;
    if (run.proxy) {
        std::printf("| time waiting for a core over the play: servers, proxy, this program | "
                    "%.2f s, %.2f s, %.2f s | |\n",
                    waitingInPlay(0) + waitingInPlay(1) + waitingInPlay(2),
                    waitingInPlay(PROXIED_SERVERS), ownWaiting);
    } else {
        std::printf("| time waiting for a core over the play: server, this program | %.2f s, "
                    "%.2f s | |\n",
                    waitingInPlay(0), ownWaiting);
    }
    std::printf("| machine's load average as the play began (2 cores) | %s | |\n",
                run.loadAverage.c_str());
    const bool met = lateness.notStarted == 0 && lateness.endedEarly == 0 && lateness.late == 0 &&
                     lateness.ticks > 0;
    std::printf("\nno tick late by more than one tick: %s\n", met ? "met" : "NOT met");
    return met;
}

int mostGames()
{
    return run.proxy ? MOST_GAMES * PROXIED_SERVERS : MOST_GAMES;
}

// `--proxy`, `--games N`; false when the arguments say anything else.
bool readArguments(int argc, char** argv)
{
    const char* games = nullptr;
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument == "--proxy") {
            run.proxy = true;
        } else if (argument == "--games" && at + 1 < argc) {
            games = argv[++at];
        } else {
            return false;
        }
    }
    if (games != nullptr) {
        run.games = std::atoi(games);
        run.playerCount = run.games * ROOM_SIDES;
    }
    return run.games >= 1 && run.games <= mostGames();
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
        std::fprintf(stderr,
                     "usage: crawlix_online_load [--proxy] [--games N] (N: 1..%d, %d by "
                     "default)\n",
                     mostGames(), DEFAULT_GAMES);
        return EXIT_FAILURE;
    }
    allowEveryDescriptor();
    // The servers and the proxy die with this; joining through TLS may take its whole limit.
    const auto proxySetup = run.proxy ? setupLimit().count() : 0;
    alarm(HARD_LIMIT_SECONDS + static_cast<unsigned>(run.games / GAMES_PER_EXTRA_SECOND) +
          static_cast<unsigned>(proxySetup));
    if (!startServers()) {
        std::fprintf(stderr, "crawlix_online_load: %s did not listen on %s:%d\n",
                     run.proxy ? "the proxy or a server" : "the server", HOST, run.server.port());
        stopServers();
        return EXIT_FAILURE;
    }
    run.idle = sampleServers();
    run.players.resize(static_cast<std::size_t>(run.playerCount));
    run.setupStart = Clock::now();
    asio::steady_timer joining(run.context);
    if (run.proxy) {
        joinFrom(joining, 0);
    } else {
        for (int id = 0; id < run.playerCount; ++id) {
            connectPlayer(id);
        }
    }
    asio::steady_timer timer(run.context);
    std::vector<asio::steady_timer> clocks;
    clocks.reserve(CLOCK_SLOTS);
    waitForStart(timer);
    const Clock::time_point first = Clock::now();
    for (int slot = 0; slot < CLOCK_SLOTS; ++slot) {
        clocks.emplace_back(run.context);
        runClocks(clocks.back(), slot,
                  first + std::chrono::milliseconds(TICK_MS) * slot / CLOCK_SLOTS);
    }
    run.context.run();
    stopServers();
    return report(measureLateness()) ? EXIT_SUCCESS : EXIT_FAILURE;
}
