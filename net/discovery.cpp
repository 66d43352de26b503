// The discovery datagrams, read as a stranger could have made them: every length and byte is
// checked before anything is believed, and an answer is never longer than the query it answers.
#include "net/discovery.h"

#include "net/addresses.h"

#include <algorithm>
#include <tuple>

namespace
{

// Builds and reads the two datagrams by which games are found, limits how often answers go out,
// and keeps the list of games found. A query carries a nonce that answerTo copies into its answer,
// and readDiscoveryAnswer accepts only the nonce it is given. Accepted games go through
// keepFoundGame, which holds them sorted, and foundGameText turns one into a line for the chooser.
// The state that lasts between calls, the budget and the list, belongs to the caller.
constexpr std::string_view QUERY_MAGIC = "CRAWLIX?";
// Differs from the query's magic in its last byte, so neither reader accepts the other's datagram.
constexpr std::string_view ANSWER_MAGIC = "CRAWLIX!";
constexpr std::size_t NONCE_BYTES = 8;
constexpr char KIND_HOST = 'H';
constexpr char KIND_SERVE = 'S';
constexpr int MAX_PORT = 65535;
constexpr int BITS_PER_BYTE = 8;
constexpr unsigned BYTE_MASK = 0xFF;
constexpr int IPV4_PARTS = 4;
// The answer: magic, version, the query's nonce, the instance, the kind, the port (two bytes),
// the room's length, then the room.
constexpr std::size_t ANSWER_HEAD_BYTES =
    ANSWER_MAGIC.size() + 1 + NONCE_BYTES + NONCE_BYTES + 1 + 2 + 1;
// The head is 29 bytes, so the longest room allowed makes an answer of 61.
static_assert(ANSWER_HEAD_BYTES + MAX_ROOM_NAME_LENGTH <= DISCOVERY_QUERY_BYTES,
              "an answer must never be longer than the query");
// Counting in thousandths of an answer lets each millisecond add a whole number of units, with no
// fraction lost to rounding.
constexpr std::int64_t UNITS_PER_ANSWER = 1000;
constexpr std::int64_t BUDGET_UNITS = DISCOVERY_ANSWERS_PER_SECOND * UNITS_PER_ANSWER;
// A game's address in the chooser's column, "255.255.255.255:65535/" and a short room.
constexpr std::size_t ADDRESS_COLUMN = 24;

void putWord(std::string& out, std::uint64_t value, std::size_t bytes)
{
    // Highest byte first: port 7777 (0x1E61) goes out as 0x1E, 0x61. The test compares before it
    // decrements, so index 0 is still written and the unsigned counter ends the loop there.
    for (std::size_t at = bytes; at-- > 0;) {
        out.push_back(static_cast<char>((value >> (at * BITS_PER_BYTE)) & BYTE_MASK));
    }
}

std::uint64_t wordAt(std::string_view data, std::size_t offset, std::size_t bytes)
{
    std::uint64_t value = 0;
    for (std::size_t at = 0; at < bytes; ++at) {
        // Without the cast a byte above 0x7F could sign-extend and set all the higher bits. The
        // offset is not checked here, so callers test the datagram's length first.
        value = (value << BITS_PER_BYTE) | static_cast<unsigned char>(data[offset + at]);
    }
    return value;
}

// A dotted IPv4 address as its number, so 10.0.0.9 comes before 10.0.0.10; 0 for anything else.
std::uint32_t numericAddress(const std::string& address)
{
    std::uint32_t value = 0;
    int parts = 0;
    for (std::size_t at = 0; at < address.size() && parts < IPV4_PARTS; ++parts) {
        // The last part has no dot after it; std::min turns npos into the text's end, and the step
        // past it then ends the loop.
        const std::size_t end = std::min(address.find('.', at), address.size());
        const std::string part = address.substr(at, end - at);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > static_cast<int>(BYTE_MASK)) {
            return 0;
        }
        value = (value << BITS_PER_BYTE) | static_cast<std::uint32_t>(std::stoi(part));
        at = end + 1;
    }
    return parts == IPV4_PARTS ? value : 0;
}

} // namespace

std::string discoveryQuery(std::uint64_t nonce)
{
    std::string query(QUERY_MAGIC);
    query.push_back(static_cast<char>(DISCOVERY_VERSION));
    putWord(query, nonce, NONCE_BYTES);
    query.resize(DISCOVERY_QUERY_BYTES, '\0');
    return query;
}

bool readDiscoveryQuery(std::string_view datagram, std::uint64_t& nonce)
{
    const std::size_t head = QUERY_MAGIC.size() + 1 + NONCE_BYTES;
    // The length is compared first, which keeps the version byte and the nonce in bounds. All
    // padding after the 17-byte head must be zero.
    if (datagram.size() != DISCOVERY_QUERY_BYTES || !datagram.starts_with(QUERY_MAGIC) ||
        static_cast<std::uint8_t>(datagram[QUERY_MAGIC.size()]) != DISCOVERY_VERSION ||
        datagram.find_first_not_of('\0', head) != std::string_view::npos) {
        return false;
    }
    nonce = wordAt(datagram, QUERY_MAGIC.size() + 1, NONCE_BYTES);
    return true;
}

std::string discoveryAnswer(std::uint64_t nonce, const GameAnnounced& game)
{
    // The order of the fields must match readDiscoveryAnswer. The room has to be one validRoomName
    // accepts, since its length travels in one byte and the reader refuses other rooms.
    std::string answer(ANSWER_MAGIC);
    answer.push_back(static_cast<char>(DISCOVERY_VERSION));
    putWord(answer, nonce, NONCE_BYTES);
    putWord(answer, game.instance, NONCE_BYTES);
    answer.push_back(game.hosting ? KIND_HOST : KIND_SERVE);
    putWord(answer, static_cast<std::uint64_t>(game.port), 2);
    answer.push_back(static_cast<char>(game.room.size()));
    answer += game.room;
    return answer;
}

bool readDiscoveryAnswer(std::string_view datagram, std::uint64_t nonce, GameAnnounced& game)
{
    if (datagram.size() < ANSWER_HEAD_BYTES || !datagram.starts_with(ANSWER_MAGIC) ||
        static_cast<std::uint8_t>(datagram[ANSWER_MAGIC.size()]) != DISCOVERY_VERSION) {
        return false;
    }
    std::size_t at = ANSWER_MAGIC.size() + 1;
    if (wordAt(datagram, at, NONCE_BYTES) != nonce) {
        return false; // an answer to someone else's query, or a forged one
    }
    at += NONCE_BYTES;
    const std::uint64_t instance = wordAt(datagram, at, NONCE_BYTES);
    at += NONCE_BYTES;
    const char kind = datagram[at++];
    const auto port = static_cast<int>(wordAt(datagram, at, 2));
    at += 2;
    const std::size_t roomLength = static_cast<unsigned char>(datagram[at++]);
    // Here `at` is 29, just past the head. The size must match exactly, so a room "den" needs a
    // datagram of 32 bytes; one cut short or with bytes left over is refused before the room is
    // read.
    if ((kind != KIND_HOST && kind != KIND_SERVE) || port < 1 || port > MAX_PORT ||
        roomLength > MAX_ROOM_NAME_LENGTH || datagram.size() != at + roomLength) {
        return false;
    }
    const std::string room(datagram.substr(at));
    if (!validRoomName(room)) {
        return false;
    }
    // Written only after every check, so a refused datagram leaves the caller's game untouched.
    game = GameAnnounced{instance, kind == KIND_HOST, port, room};
    return true;
}

std::string answerTo(std::string_view datagram, const GameAnnounced& self)
{
    std::uint64_t nonce = 0;
    if (!readDiscoveryQuery(datagram, nonce)) {
        // Empty means there is nothing to send.
        return "";
    }
    std::string answer = discoveryAnswer(nonce, self);
    // The static_assert covers only rooms up to the maximum length; this holds for whatever room
    // `self` carries.
    return answer.size() <= datagram.size() ? answer : "";
}

bool spendAnswer(AnswerBudget& budget, std::int64_t nowMs)
{
    // The first call starts with a full second's worth of answers, so an early burst is served at
    // once.
    if (!budget.started) {
        budget = AnswerBudget{BUDGET_UNITS, nowMs, true};
    }
    // Answers come back at DISCOVERY_ANSWERS_PER_SECOND, i.e. that many units a millisecond.
    const std::int64_t elapsed = std::max<std::int64_t>(0, nowMs - budget.lastMs);
    // Capped at one second's worth, so a long quiet spell saves up no more than that. The refill
    // is kept even when this call is then refused.
    budget.units = std::min(BUDGET_UNITS, budget.units + elapsed * DISCOVERY_ANSWERS_PER_SECOND);
    // A clock that steps back adds nothing and does not move lastMs: after 1000, 900 and 1100 only
    // 100 ms are credited, not 200.
    budget.lastMs = std::max(budget.lastMs, nowMs);
    if (budget.units < UNITS_PER_ANSWER) {
        return false;
    }
    budget.units -= UNITS_PER_ANSWER;
    return true;
}

bool keepFoundGame(std::vector<FoundGame>& games, const FoundGame& found)
{
    // The instance identifies a game, so one that answers from several addresses is listed once,
    // under the address kept first.
    const bool known = std::any_of(games.begin(), games.end(), [&](const FoundGame& game) {
        return game.game.instance == found.game.instance;
    });
    if (known || games.size() >= static_cast<std::size_t>(DISCOVERY_MAX_FOUND)) {
        return false;
    }
    // Anything but a dotted IPv4 address counts as 0 and sorts first, where the address text
    // decides the order. std::upper_bound relies on the list already being in this order, so add
    // games only through here.
    const auto order = [](const FoundGame& a, const FoundGame& b) {
        return std::tuple(numericAddress(a.address), a.address, a.game.port, a.game.room) <
               std::tuple(numericAddress(b.address), b.address, b.game.port, b.game.room);
    };
    games.insert(std::upper_bound(games.begin(), games.end(), found, order), found);
    return true;
}

std::string foundGameText(const FoundGame& found)
{
    std::string where = found.address + ":" + std::to_string(found.game.port);
    if (!found.game.room.empty()) {
        where += "/" + found.game.room;
    }
    where.resize(std::max(ADDRESS_COLUMN, where.size() + 2), ' ');
    return where + (found.game.hosting ? "a game waiting for a player (--host)"
                                       : "a server pairing players (--serve)");
}
