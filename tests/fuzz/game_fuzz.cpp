// Fuzz target for the whole game on the headless console: fuzzed keys, arriving at fuzzed
// moments of virtual time, with the window changing to fuzzed sizes between them. The game
// must end (when the keys run out, at the latest) with one of its two statuses, whatever came.
//
// The input: two bytes of seed, then records. A record's first byte is its kind and a wait:
// the wait (its upper bits, in steps of WAIT_STEP_MS) goes by first; then, by its lowest two
// bits, either a resize to the size in the next three bytes or up to MOST_KEY_BYTES of keys.
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{

constexpr std::size_t SEED_BYTES = 2;
constexpr std::size_t RESIZE_BYTES = 3;
constexpr std::size_t MOST_KEY_BYTES = 8;
constexpr int KIND_BITS = 2;
constexpr int KIND_MASK = (1 << KIND_BITS) - 1;
constexpr int RESIZE_KIND = 0;
constexpr std::int64_t WAIT_STEP_MS = 10;
// Windows up to this size: the model grows with the window, and fuzzing is about what the game
// does with a size, not about how much memory a giant one takes.
constexpr int MOST_COLUMNS = 300;
constexpr int MOST_ROWS = 150;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < SEED_BYTES) {
        return 0;
    }
    gameState = GameState{};
    startHeadlessConsole();
    std::int64_t atMs = 0;
    for (std::size_t at = SEED_BYTES; at < size;) {
        const std::uint8_t record = data[at++];
        atMs += (record >> KIND_BITS) * WAIT_STEP_MS;
        if ((record & KIND_MASK) == RESIZE_KIND) {
            if (size - at < RESIZE_BYTES) {
                break;
            }
            const int columns = 1 + (data[at] | data[at + 1] << 8) % MOST_COLUMNS;
            const int rows = 1 + data[at + 2] % MOST_ROWS;
            scriptResize(columns, rows, atMs);
            at += RESIZE_BYTES;
            continue;
        }
        const std::size_t count = std::min(MOST_KEY_BYTES, size - at);
        scriptInput(std::string_view(reinterpret_cast<const char*>(data + at), count), atMs);
        at += count;
    }
    const int status = runGameSeeded(static_cast<std::uint32_t>(data[0] << 8 | data[1]));
    if (status != 0 && status != EXIT_KEYBOARD_LOST) {
        __builtin_trap();
    }
    return 0;
}
