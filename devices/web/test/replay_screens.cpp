// Replays a game played in the browser on a console with no terminal behind it, and prints
// what that console shows each time the game waits for a key, and at the end, as JSON: the
// screens the browser's terminal must show, cell for cell and colour for colour.
//
// Input (standard input): the game's seed, its ticks per step, 1 or 0 for buffered turns and
// the computer's level for player 2, 0 for a person (the play options the page gave it), on
// the first line, then one line per chunk of input the browser's game read: the index of the
// device read that took it and its bytes in hex. The game is deterministic given its seed and
// what each read returns (the computer draws on nothing else), so the replay takes the very
// same road as the browser's game did.
#include "console/byte_device.h"
#include "console/console.h"
#include "console/console_device.h"
#include "console/cp437.h"
#include "devices/headless/console_model.h"
#include "engine/game_loop.h"
#include "engine/play_options.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{

struct ReplayRecord {
    std::map<int, std::string> chunks; // input by the index of the read that took it
    int readCount;                     // reads made so far
    std::int64_t nowMs;                // virtual clock, advanced by sleeps and timed reads
    std::vector<std::string> screens;  // JSON of the screen at each wait for a key
    bool desynchronised;               // the game waited where the browser's did not
};

ReplayRecord replay;

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string jsonColors(int row, int (*color)(int, int))
{
    std::string out = "[";
    for (int column = 1; column <= screenColumns(); ++column) {
        out += column > 1 ? "," : "";
        out += std::to_string(color(column, row));
    }
    return out + "]";
}

// Each row as its text (the glyphs in UTF-8, blanks kept) and its two colour lists.
std::string screenJson()
{
    std::string out = "[";
    for (int row = 1; row <= screenRows(); ++row) {
        std::string text;
        for (int column = 1; column <= screenColumns(); ++column) {
            text += glyphBytes(cellGlyph(column, row));
        }
        // Appended piece by piece: GCC 12 takes "text" + std::string for an overlapping copy.
        out += row > 1 ? ",\n" : "\n";
        out += "{\"text\":" + jsonString(text);
        out += ",\"fg\":" + jsonColors(row, cellForeground);
        out += ",\"bg\":" + jsonColors(row, cellBackground) + "}";
    }
    return out + "]";
}

void replayWrite(const char*, std::size_t) {}

int replayRead(unsigned char* buffer, int capacity, int timeoutMs)
{
    if (capacity == 0) {
        return 0; // as the page's device: a pause sleeps rather than waits on the keyboard
    }
    int readIndex = replay.readCount++;
    if (timeoutMs == READ_WAIT_FOREVER) {
        replay.screens.push_back(screenJson());
    }
    auto chunk = replay.chunks.find(readIndex);
    if (chunk != replay.chunks.end()) {
        int count = std::min(capacity, static_cast<int>(chunk->second.size()));
        chunk->second.copy(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(count));
        replay.chunks.erase(chunk);
        return count;
    }
    if (timeoutMs == READ_WAIT_FOREVER) {
        // The browser's game never waited here without input, unless this is where it
        // stopped being played.
        replay.desynchronised = !replay.chunks.empty();
        return READ_CLOSED;
    }
    replay.nowMs += timeoutMs;
    return 0;
}

void replaySleep(int milliseconds)
{
    replay.nowMs += milliseconds;
}

std::int64_t replayNow()
{
    return replay.nowMs;
}

bool replayTakeRepaint(int*, int*)
{
    return false;
}

void replayClose() {}

constexpr ByteDevice REPLAY_DEVICE = {.write = replayWrite,
                                      .read = replayRead,
                                      .sleep = replaySleep,
                                      .nowMs = replayNow,
                                      .takeRepaint = replayTakeRepaint,
                                      .close = replayClose,
                                      .eraseFillsBackground = false};

std::string bytesFromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

} // namespace

int main()
{
    std::uint32_t seed = 0;
    int bufferedTurns = 0;
    int computer = 0;
    std::cin >> seed >> playOptions.ticksPerStep >> bufferedTurns >> computer;
    playOptions.bufferedTurns = bufferedTurns != 0;
    playOptions.computer = computerLevel(computer);
    int readIndex = 0;
    std::string hex;
    while (std::cin >> readIndex >> hex) {
        replay.chunks[readIndex] = bytesFromHex(hex);
    }
    openByteConsole(REPLAY_DEVICE, MIN_COLUMNS, MIN_ROWS);
    int status = runGameSeeded(seed);
    std::string finalScreen = screenJson();

    std::printf("{\"status\":%d,\"reads\":%d,\"desynchronised\":%s,\"unread\":%zu,\n", status,
                replay.readCount, replay.desynchronised ? "true" : "false", replay.chunks.size());
    std::printf("\"final\":%s,\n\"screens\":[", finalScreen.c_str());
    for (std::size_t i = 0; i < replay.screens.size(); ++i) {
        std::printf("%s%s", i > 0 ? ",\n" : "\n", replay.screens[i].c_str());
    }
    std::printf("]}\n");
    return 0;
}
