// The server's half of lockstep. Keys that reach the room during server tick T are stamped
// T + delay, the first tick not yet final, and go out to both sides together with the ADVANCE
// that makes that tick final: no game could use them sooner, and a tick is one message.
#include "net/room.h"

#include "engine/game_loop.h"

#include <algorithm>

namespace
{

// The arrows' extended codes and the letters that steer player 2.
constexpr int SCAN_UP = 72;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_DOWN = 80;
constexpr int MAX_DELAY_TICKS = 40;

struct Steering {
    int scanCode;
    char letter;
};
constexpr Steering STEERING[] = {
    {SCAN_UP, 'w'}, {SCAN_LEFT, 'a'}, {SCAN_DOWN, 's'}, {SCAN_RIGHT, 'd'}};

int lowerCase(int key)
{
    return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

// Each side steers its own snake with the arrows or W/A/S/D: the host's become the arrows
// (player 1's keys), the guest's the letters (player 2's). Online play is always for two, so
// the welcome menu's "1" counts as "2".
PcKey keyForSide(PcKey key, int side)
{
    for (const Steering& steering : STEERING) {
        const bool arrow = key.extended && key.value == steering.scanCode;
        const bool letter = !key.extended && lowerCase(key.value) == steering.letter;
        if (arrow || letter) {
            return side == PLAYER_HOST ? PcKey{true, steering.scanCode}
                                       : PcKey{false, steering.letter};
        }
    }
    if (!key.extended && key.value == '1') {
        return PcKey{false, '2'};
    }
    return key;
}

void send(Room& room, int side, const Record& record)
{
    encodeRecord(record, room.sides[side].outbox);
}

void sendBoth(Room& room, const Record& record)
{
    for (int side = 0; side < ROOM_SIDES; ++side) {
        send(room, side, record);
    }
}

void endRoom(Room& room, int side, EndReason reason)
{
    send(room, side, Record{.type = RECORD_END, .reason = reason});
    room.sides[side].closing = true;
    room.ended = true;
}

void advanceBoth(Room& room, int ticks)
{
    for (; ticks > 0; ticks -= MAX_ADVANCE_TICKS) {
        sendBoth(room, Record{.type = RECORD_ADVANCE, .ticks = std::min(ticks, MAX_ADVANCE_TICKS)});
    }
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

// The delay covers the longer round trip, so a key sent as a tick starts reaches the other
// side's game in time for the tick it is stamped with.
void startGame(Room& room)
{
    const int roundTrip = std::max(room.sides[0].roundTripMs, room.sides[1].roundTripMs);
    room.delay = std::clamp((roundTrip + TICK_MS - 1) / TICK_MS, 1, MAX_DELAY_TICKS);
    room.started = true;
    for (int side = 0; side < ROOM_SIDES; ++side) {
        send(room, side,
             Record{.type = RECORD_START,
                    .version = PROTOCOL_VERSION,
                    .player = side,
                    .delay = room.delay,
                    .seed = room.seed});
    }
    advanceBoth(room, room.delay);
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
    if (pong.sequence != record.pingsAnswered || record.pingsAnswered >= ROOM_PINGS) {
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
            endRoom(room, 0, END_OUT_OF_STEP);
            endRoom(room, 1, END_OUT_OF_STEP);
            return;
        }
        own.checksums.pop_front();
        other.checksums.pop_front();
    }
    if (static_cast<int>(own.checksums.size()) > ROOM_CHECKSUM_LAG) {
        endRoom(room, 0, END_OUT_OF_STEP);
        endRoom(room, 1, END_OUT_OF_STEP);
    }
}

// One record from a side; false when it is not one a player sends at this point.
bool receiveRecord(Room& room, int side, const Record& record, std::int64_t nowMs)
{
    const bool greeted = room.sides[side].greeted;
    switch (record.type) {
    case RECORD_HELLO:
        if (!greeted) {
            greet(room, side, record, nowMs);
        }
        return !greeted;
    case RECORD_PONG:
        answerPong(room, side, record, nowMs);
        return greeted;
    case RECORD_KEY:
        if (room.started && room.sides[side].keysThisTick++ < ROOM_KEYS_PER_TICK) {
            // keys typed while waiting for the other player go nowhere
            encodeRecord(Record{.type = RECORD_KEY, .key = keyForSide(record.key, side)},
                         room.tickKeys);
        }
        return greeted;
    case RECORD_CHECKSUM:
        if (room.started) {
            compareChecksums(room, side, record.checksum);
        }
        return room.started;
    case RECORD_LEAVE:
        leaveRoom(room, side, /*lost=*/false);
        return true;
    default:
        return false;
    }
}

} // namespace

Room openRoom(std::uint32_t seed)
{
    Room room{};
    room.seed = seed;
    return room;
}

int joinRoom(Room& room, std::int64_t nowMs)
{
    (void)nowMs;
    if (room.started || room.ended) {
        return -1;
    }
    for (int side = 0; side < ROOM_SIDES; ++side) {
        if (!room.sides[side].present) {
            room.sides[side] = RoomSide{};
            room.sides[side].present = true;
            room.sides[side].messageBudget = ROOM_MESSAGE_BURST;
            send(room, side, Record{.type = RECORD_WAITING});
            return side;
        }
    }
    return -1;
}

bool receiveInRoom(Room& room, int side, const std::string& message, std::int64_t nowMs)
{
    RoomSide& record = room.sides[side];
    if (!record.present || record.closing || room.ended) {
        return true; // said after the end: nobody listens any more
    }
    if (--record.messageBudget < 0 || !validMessage(message)) {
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
    if (!room.sides[side].present) {
        return;
    }
    if (room.started) {
        room.sides[side].present = false;
        room.sides[side].outbox.clear();
        if (!room.ended) {
            endRoom(room, 1 - side, lost ? END_OTHER_LOST : END_OTHER_LEFT);
        }
        return;
    }
    // Before the game the place is simply free again, and the one still waiting starts its
    // handshake over with whoever comes next.
    room.sides[side] = RoomSide{};
    RoomSide& other = room.sides[1 - side];
    other.pingsAnswered = 0;
    other.roundTripMs = 0;
}

void tickRoom(Room& room)
{
    for (RoomSide& side : room.sides) {
        side.keysThisTick = 0;
        side.messageBudget =
            std::min(ROOM_MESSAGE_BURST, side.messageBudget + ROOM_MESSAGES_PER_TICK);
    }
    if (!room.started || room.ended) {
        return;
    }
    for (RoomSide& side : room.sides) {
        side.outbox += room.tickKeys;
    }
    room.tickKeys.clear();
    advanceBoth(room, 1);
    ++room.tick;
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
