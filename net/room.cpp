// The server's half of online play. Each side's program closes its ticks as its own clock
// passes them and sends the keys typed in each; a tick is final once both sides closed it, and
// goes out to both with the host's keys of that tick first, then the guest's. So a key lands on
// the tick its own player typed it in, on both sides alike, and the server never has to guess
// when a key was meant.
#include "net/room.h"

#include "engine/game_loop.h"

#include <algorithm>
#include <string_view>

namespace
{

constexpr int MS_PER_SECOND = 1000;

// What the shared game takes besides steering: the commands and the keys that answer the
// menus and prompts ("1" counts as "2").
constexpr char SHARED_KEYS[] = "pPeErRiIhH12 \r\n";
constexpr char LEAVE_KEYS[] = "xX";

// Tokens for a room nobody gave tokens to: a stranger who does not know the seed cannot guess
// them.
constexpr std::uint32_t TOKEN_MIX = 0x9E3779B9u;

void send(Room& room, int side, const Record& record)
{
    encodeRecord(record, room.sides[side].outbox);
    room.sides[side].quietTicks = 0;
}

void endRoom(Room& room, int side, EndReason reason)
{
    if (room.sides[side].present && !room.sides[side].away) {
        send(room, side, Record{.type = RECORD_END, .reason = reason});
        room.sides[side].closing = true;
    }
    room.ended = true;
}

void endBoth(Room& room, EndReason reason)
{
    endRoom(room, 0, reason);
    endRoom(room, 1, reason);
}

void ping(Room& room, int side, std::int64_t nowMs)
{
    RoomSide& record = room.sides[side];
    record.pingSentMs = nowMs;
    send(room, side, Record{.type = RECORD_PING, .sequence = record.pingsAnswered});
}

bool bothReady(const Room& room, bool (*ready)(const RoomSide&))
{
    return std::all_of(room.sides, room.sides + ROOM_SIDES, ready);
}

// The window covers the longer round trip half as much again (jitter beyond what three pings
// saw) and a few ticks more (quiet ticks travel in pairs), so that on a steady network neither
// side waits for the other's keys.
void startGame(Room& room)
{
    const int roundTrip = std::max(room.sides[0].roundTripMs, room.sides[1].roundTripMs);
    const int roundTripTicks = (roundTrip + TICK_MS - 1) / TICK_MS;
    const int covered = roundTripTicks + roundTripTicks / 2 + ROOM_MIN_WINDOW / 2;
    room.window = std::clamp(covered, ROOM_MIN_WINDOW, ROOM_MAX_WINDOW);
    room.started = true;
    for (int side = 0; side < ROOM_SIDES; ++side) {
        send(room, side,
             Record{.type = RECORD_START,
                    .version = PROTOCOL_VERSION,
                    .player = side,
                    .window = room.window,
                    .seed = room.seed,
                    .token = room.sides[side].token});
    }
}

void greet(Room& room, int side, const Record& hello, std::int64_t nowMs)
{
    if (hello.version != PROTOCOL_VERSION) {
        send(room, side, Record{.type = RECORD_END, .reason = END_VERSION_MISMATCH});
        room.sides[side].closing = true;
        return;
    }
    room.sides[side].greeted = true;
    if (bothReady(room, [](const RoomSide& s) { return s.present && s.greeted; })) {
        for (int each = 0; each < ROOM_SIDES; ++each) {
            ping(room, each, nowMs);
        }
    }
}

void answerPong(Room& room, int side, const Record& pong, std::int64_t nowMs)
{
    RoomSide& record = room.sides[side];
    if (room.started || pong.sequence != record.pingsAnswered ||
        record.pingsAnswered >= ROOM_PINGS) {
        return; // an answer to a ping of a handshake that started over
    }
    record.roundTripMs = std::max(record.roundTripMs, static_cast<int>(nowMs - record.pingSentMs));
    if (++record.pingsAnswered < ROOM_PINGS) {
        ping(room, side, nowMs);
    } else if (bothReady(room, [](const RoomSide& s) { return s.pingsAnswered >= ROOM_PINGS; })) {
        startGame(room);
    }
}

void compareChecksums(Room& room, int side, std::uint32_t checksum)
{
    RoomSide& own = room.sides[side];
    RoomSide& other = room.sides[1 - side];
    own.checksums.push_back(checksum);
    while (!own.checksums.empty() && !other.checksums.empty()) {
        if (own.checksums.front() != other.checksums.front()) {
            endBoth(room, END_OUT_OF_STEP);
            return;
        }
        own.checksums.pop_front();
        other.checksums.pop_front();
    }
    if (static_cast<int>(own.checksums.size()) > ROOM_CHECKSUM_LAG) {
        endBoth(room, END_OUT_OF_STEP);
    }
}

//-----------------------------------------------------------------------------
// The stream of final ticks
//-----------------------------------------------------------------------------

// Appends one tick's keys of one side, taking them out of its queue.
void takeKeysOfTick(RoomSide& side, std::int64_t tick, std::string& records)
{
    while (!side.keys.empty() && side.keys.front().tick == tick) {
        encodeRecord(Record{.type = RECORD_KEY, .key = side.keys.front().key}, records);
        side.keys.pop_front();
    }
}

// The ticks both sides have closed become final: their records go to both sides and into the
// history, runs of empty ticks as one ADVANCE.
void makeFinal(Room& room)
{
    const std::int64_t newFinal = std::min(room.sides[0].closed, room.sides[1].closed);
    std::string records;
    int run = 0; // ticks whose keys are written but that are not yet made final
    for (; room.final < newFinal; ++room.final) {
        std::string keys;
        for (RoomSide& side : room.sides) {
            takeKeysOfTick(side, room.final, keys);
        }
        if (run == MAX_ADVANCE_TICKS || (run > 0 && !keys.empty())) {
            encodeRecord(Record{.type = RECORD_ADVANCE, .ticks = run}, records);
            run = 0;
        }
        records += keys;
        ++run;
    }
    if (run > 0) {
        encodeRecord(Record{.type = RECORD_ADVANCE, .ticks = run}, records);
    }
    for (RoomSide& side : room.sides) {
        if (side.present && !side.away && !side.rejoining) {
            side.outbox += records;
        }
    }
    if (room.history.size() + records.size() > ROOM_HISTORY_LIMIT) {
        room.historyDropped = true;
        room.history.clear();
    }
    if (!room.historyDropped) {
        room.history += records;
    }
}

void takeKey(Room& room, int side, const PcKey& key)
{
    RoomSide& record = room.sides[side];
    PcKey shared{};
    if (room.started && sharedKey(key, side, &shared) && record.keysThisTick < ROOM_KEYS_PER_TICK) {
        ++record.keysThisTick;
        record.keys.push_back(StampedKey{record.closed, shared});
    }
}

// False when the side runs further ahead than a player's program would.
bool closeTicks(Room& room, int side, int ticks)
{
    RoomSide& record = room.sides[side];
    if (!room.started) {
        return false;
    }
    record.closed += ticks;
    record.keysThisTick = 0;
    if (record.closed - room.final > ROOM_LEAD_LIMIT) {
        return false;
    }
    makeFinal(room);
    return true;
}

//-----------------------------------------------------------------------------
// Coming back
//-----------------------------------------------------------------------------

// The final ticks after the first `count`, from the history: everything the returning side's
// game has not seen yet.
std::string historyAfter(const Room& room, std::uint32_t count)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(room.history.data());
    std::size_t at = 0;
    std::int64_t ticks = 0;
    Record record{};
    while (at < room.history.size() && ticks < count) {
        const std::size_t taken = decodeRecord(bytes + at, room.history.size() - at, record);
        if (record.type == RECORD_ADVANCE) {
            if (ticks + record.ticks > count) {
                // A run of empty ticks the side has partly seen: the rest of it.
                std::string rest;
                encodeRecord(Record{.type = RECORD_ADVANCE,
                                    .ticks = static_cast<int>(ticks + record.ticks - count)},
                             rest);
                return rest + room.history.substr(at + taken);
            }
            ticks += record.ticks;
        }
        at += taken;
    }
    return room.history.substr(at);
}

bool rejoin(Room& room, int side, const Record& record)
{
    RoomSide& returning = room.sides[side];
    if (record.version != PROTOCOL_VERSION || record.token != returning.token ||
        record.count > room.final || room.historyDropped) {
        return false;
    }
    returning.away = false;
    returning.rejoining = false;
    returning.greeted = true;
    send(room, side,
         Record{.type = RECORD_RESUME, .count = static_cast<std::uint32_t>(returning.closed)});
    returning.outbox += historyAfter(room, record.count);
    send(room, 1 - side, Record{.type = RECORD_BACK});
    return true;
}

// The other side is told why the game holds, once for each change.
void holdForWindow(Room& room, int side, bool held)
{
    if (room.started && room.sides[side].held != held) {
        room.sides[side].held = held;
        send(room, 1 - side, Record{.type = RECORD_HOLD, .held = held});
    }
}

// One record from a side; false when it is not one a player sends at this point.
bool receiveRecord(Room& room, int side, const Record& record, std::int64_t nowMs)
{
    RoomSide& own = room.sides[side];
    if (own.rejoining) {
        return record.type == RECORD_REJOIN && rejoin(room, side, record);
    }
    switch (record.type) {
    case RECORD_HELLO:
        if (!own.greeted) {
            greet(room, side, record, nowMs);
            return true;
        }
        return false;
    case RECORD_PONG:
        answerPong(room, side, record, nowMs);
        return own.greeted;
    case RECORD_KEY:
        takeKey(room, side, record.key); // keys typed while waiting for the other player go nowhere
        return own.greeted;
    case RECORD_ADVANCE:
        return closeTicks(room, side, record.ticks);
    case RECORD_CHECKSUM:
        if (room.started) {
            compareChecksums(room, side, record.checksum);
        }
        return room.started;
    case RECORD_HOLD:
        holdForWindow(room, side, record.held);
        return room.started;
    case RECORD_LEAVE:
        leaveRoom(room, side, /*lost=*/false);
        return false; // nothing more from this connection reaches the room
    default:
        return false;
    }
}

// What a person did, typing or resizing, as against what a program sends by itself: only that
// counts against the rate limit, and only that can be flooded.
bool carriesKeys(const std::string& message)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    Record record{};
    for (std::size_t at = 0; at < message.size();) {
        at += decodeRecord(bytes + at, message.size() - at, record);
        if (record.type == RECORD_KEY || record.type == RECORD_HOLD) {
            return true;
        }
    }
    return false;
}

} // namespace

Room openRoom(std::uint32_t seed)
{
    Room room{};
    room.seed = seed;
    setRoomTokens(room, seed * TOKEN_MIX + 1, (seed ^ TOKEN_MIX) * TOKEN_MIX + 2);
    return room;
}

void setRoomTokens(Room& room, std::uint32_t hostToken, std::uint32_t guestToken)
{
    room.sides[PLAYER_HOST].token = hostToken;
    room.sides[PLAYER_GUEST].token = guestToken;
}

int joinRoom(Room& room)
{
    if (room.ended) {
        return -1;
    }
    for (int side = 0; side < ROOM_SIDES; ++side) {
        RoomSide& record = room.sides[side];
        if (room.started && record.away && !record.rejoining) {
            record.rejoining = true;
            record.messageBudget = ROOM_MESSAGE_BURST;
            return side;
        }
        if (!room.started && !record.present) {
            const std::uint32_t token = record.token;
            record = RoomSide{};
            record.present = true;
            record.token = token;
            record.messageBudget = ROOM_MESSAGE_BURST;
            send(room, side, Record{.type = RECORD_WAITING});
            return side;
        }
    }
    return -1;
}

bool receiveInRoom(Room& room, int side, const std::string& message, std::int64_t nowMs)
{
    RoomSide& record = room.sides[side];
    if (!record.present || record.closing || room.ended || (record.away && !record.rejoining)) {
        return true; // said after the end, or by a connection already lost: nobody listens
    }
    if (!validMessage(message) || (carriesKeys(message) && --record.messageBudget < 0)) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    Record decoded{};
    for (std::size_t at = 0; at < message.size() && !room.ended;) {
        at += decodeRecord(bytes + at, message.size() - at, decoded);
        if (!receiveRecord(room, side, decoded, nowMs)) {
            return false;
        }
    }
    return true;
}

void leaveRoom(Room& room, int side, bool lost)
{
    RoomSide& record = room.sides[side];
    if (!record.present) {
        return;
    }
    if (record.away) {
        record.rejoining = false; // a connection that came to take the place went again
        return;
    }
    if (room.started && lost && !room.ended && !room.historyDropped) {
        record.away = true;
        record.awayTicks = 0;
        record.outbox.clear();
        record.keysThisTick = 0;
        send(room, 1 - side,
             Record{.type = RECORD_AWAY, .seconds = ROOM_REJOIN_TICKS * TICK_MS / MS_PER_SECOND});
        return;
    }
    if (room.started) {
        record.present = false;
        record.outbox.clear();
        if (!room.ended) {
            endRoom(room, 1 - side, lost ? END_OTHER_LOST : END_OTHER_LEFT);
        }
        return;
    }
    // Before the game the place is simply free again, and the one still waiting starts its
    // handshake over with whoever comes next.
    const std::uint32_t token = record.token;
    record = RoomSide{};
    record.token = token;
    RoomSide& other = room.sides[1 - side];
    other.pingsAnswered = 0;
    other.roundTripMs = 0;
}

// A side that has heard nothing for a while hears again why nothing is final.
void sayWhyQuiet(Room& room, int side)
{
    const RoomSide& listener = room.sides[side];
    const RoomSide& other = room.sides[1 - side];
    if (!room.started || room.ended || !listener.present || listener.away ||
        listener.quietTicks < ROOM_QUIET_TICKS) {
        return;
    }
    if (other.away) {
        const int ticksLeft = std::max(0, ROOM_REJOIN_TICKS - other.awayTicks);
        const int secondsLeft = (ticksLeft * TICK_MS + MS_PER_SECOND - 1) / MS_PER_SECOND;
        send(room, side, Record{.type = RECORD_AWAY, .seconds = secondsLeft});
    } else if (other.held) {
        send(room, side, Record{.type = RECORD_HOLD, .held = true});
    }
}

void tickRoom(Room& room)
{
    for (RoomSide& side : room.sides) {
        side.messageBudget =
            std::min(ROOM_MESSAGE_BURST, side.messageBudget + ROOM_MESSAGES_PER_TICK);
        ++side.quietTicks;
        if (side.away && !room.ended && ++side.awayTicks >= ROOM_REJOIN_TICKS) {
            side.present = false;
            endBoth(room, END_OTHER_LOST);
        }
    }
    for (int side = 0; side < ROOM_SIDES; ++side) {
        sayWhyQuiet(room, side);
    }
}

std::string takeOutbox(Room& room, int side)
{
    std::string message;
    message.swap(room.sides[side].outbox);
    return message;
}

std::string fullRoomMessage()
{
    std::string message;
    encodeRecord(Record{.type = RECORD_END, .reason = END_ROOM_FULL}, message);
    return message;
}

bool roomFinished(const Room& room)
{
    const bool empty = !room.sides[0].present && !room.sides[1].present;
    return empty || (room.ended && room.sides[0].outbox.empty() && room.sides[1].outbox.empty());
}

bool sharedKey(PcKey key, int player, PcKey* shared)
{
    int steered = 0;
    char direction = 0;
    if (keySteers(key, &steered, &direction)) {
        *shared = steeringKey(player, direction);
        return true;
    }
    const bool character = !key.extended && key.value > 0;
    const char value = static_cast<char>(key.value);
    if (!character || std::string_view(LEAVE_KEYS).find(value) != std::string_view::npos ||
        std::string_view(SHARED_KEYS).find(value) == std::string_view::npos) {
        return false;
    }
    *shared = PcKey{false, value == '1' ? '2' : key.value};
    return true;
}
