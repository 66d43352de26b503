// What online play costs on the wire: a minute of a duel through a room, each player typing a
// key about twice a second and sending its checksum every second, counted as WebSocket frames
// (a server's frame has a 2-byte header, a client's a 6-byte one with its mask, for messages of
// up to 125 bytes). Each player's program closes its ticks as the session does: a message with
// a key or a checksum goes at once, quiet ticks two to a message. Prints the bytes per player
// per tick, both ways together.
#include "net/room.h"

#include <cstdio>
#include <string>

namespace
{

constexpr int TICKS = 1200;         // a minute
constexpr int KEY_EVERY_TICKS = 10; // two keys a second from each player
constexpr int QUIET_TICKS_PER_MESSAGE = 2;
constexpr int SERVER_FRAME_HEADER = 2;
constexpr int CLIENT_FRAME_HEADER = 6;
constexpr double BUDGET_BYTES = 8.0;

long sent[ROOM_SIDES]; // bytes each side's connection carried, both ways

void sendMessage(Room& room, int side, const std::string& message)
{
    sent[side] += CLIENT_FRAME_HEADER + static_cast<long>(message.size());
    receiveInRoom(room, side, message, 0);
}

void fromClient(Room& room, int side, const Record& record)
{
    std::string message;
    encodeRecord(record, message);
    sendMessage(room, side, message);
}

void toClients(Room& room)
{
    for (int side = 0; side < ROOM_SIDES; ++side) {
        const std::string message = takeOutbox(room, side);
        if (!message.empty()) {
            sent[side] += SERVER_FRAME_HEADER + static_cast<long>(message.size());
        }
    }
}

} // namespace

int main()
{
    Room room = openRoom(1);
    for (int side = 0; side < ROOM_SIDES; ++side) {
        joinRoom(room);
        fromClient(room, side, {.type = RECORD_HELLO, .version = PROTOCOL_VERSION});
    }
    for (int sequence = 0; sequence < ROOM_PINGS; ++sequence) {
        toClients(room);
        for (int side = 0; side < ROOM_SIDES; ++side) {
            fromClient(room, side, {.type = RECORD_PONG, .sequence = sequence});
        }
    }
    toClients(room);
    int quiet[ROOM_SIDES] = {};
    for (int tick = 0; tick < TICKS; ++tick) {
        for (int side = 0; side < ROOM_SIDES; ++side) {
            std::string message;
            if ((tick + side * KEY_EVERY_TICKS / 2) % KEY_EVERY_TICKS == 0) {
                encodeRecord({.type = RECORD_KEY, .key = {true, 72}}, message);
            }
            if (tick % CHECKSUM_TICKS == 0) {
                encodeRecord({.type = RECORD_CHECKSUM, .checksum = 1}, message);
            }
            ++quiet[side];
            if (!message.empty() || quiet[side] == QUIET_TICKS_PER_MESSAGE) {
                encodeRecord({.type = RECORD_ADVANCE, .ticks = quiet[side]}, message);
                sendMessage(room, side, message);
                quiet[side] = 0;
            }
        }
        tickRoom(room);
        toClients(room);
    }
    for (int side = 0; side < ROOM_SIDES; ++side) {
        const double perTick = static_cast<double>(sent[side]) / TICKS;
        std::printf("player %d: %.2f bytes per tick on the wire (budget %.0f)\n", side + 1, perTick,
                    BUDGET_BYTES);
    }
    return 0;
}
