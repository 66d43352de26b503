/*
 * Gives tests default game globals and a tick-to-time conversion.
 */
#include "support/headless_game.h"

#include "console/console.h"
#include "devices/headless/headless.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "engine/play_options.h"

void startHeadlessGame(int columns, int rows)
{
    gameState = GameState{};
    playOptions = PlayOptions{};
    startHeadlessConsole(columns, rows);
}

std::int64_t tickTime(int tick, std::int64_t startMs)
{
    // Widening before multiplying avoids int overflow; tick 3 from 1000 gives 1150.
    return startMs + static_cast<std::int64_t>(tick) * TICK_MS;
}
