// The game's one loop: the welcome menu, then 50 ms ticks, a key at most per tick for steering
// and commands, and a step of every head each fifth tick (each third or seventh at the other
// speeds). Screens opened from here block in their own key reads; the loop itself only polls.
#include "engine/game_loop.h"

#include <algorithm>

#include "console/console.h"
#include "engine/computer.h"
#include "engine/food.h"
#include "engine/game_state.h"
#include "engine/movement.h"
#include "engine/play_options.h"
#include "screens/game_over.h"
#include "screens/prompt_line.h"
#include "screens/title_screens.h"

namespace
{

// A key without a character reads as this, then its BIOS code as a second key.
constexpr int KEY_EXTENDED = 0;
constexpr int SCAN_UP = 72;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_DOWN = 80;

// W, A, S and D steer player 2 unless the computer does.
void steerByLetter(char direction)
{
    if (!computerPlays()) {
        steer(1, direction);
    }
}

// A turn left waiting becomes the direction of the next step. A death that started a new game
// has already cleared it.
bool stepHead(int player)
{
    Turns& turns = gameState.turns[player];
    turns.lastMove = gameState.players[player].direction;
    const bool playing = stepPlayer(player);
    if (turns.queued != NO_DIRECTION) {
        gameState.players[player].direction = turns.queued;
        turns.queued = NO_DIRECTION;
    }
    return playing;
}

void steerByArrow(int code)
{
    switch (code) {
    case SCAN_UP:
        steer(0, UP);
        break;
    case SCAN_LEFT:
        steer(0, LEFT);
        break;
    case SCAN_RIGHT:
        steer(0, RIGHT);
        break;
    case SCAN_DOWN:
        steer(0, DOWN);
        break;
    default:
        break;
    }
}

int lowerCase(int key)
{
    return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

void redrawAfterScreen()
{
    refreshBoard(/*reset=*/false, /*foodTaken=*/false, 0);
}

// Screens that leave the game running end with a redraw of the playing screen.
void runScreenKey(int key)
{
    switch (key) {
    case 'p':
        promptLine(/*paused=*/true, 0, /*askKey=*/true);
        break;
    case 'i':
        showAbout(/*farewell=*/false);
        break;
    case 'h':
        showTitle(/*welcome=*/false);
        break;
    default:
        break;
    }
    redrawAfterScreen();
}

// What a key or a tick leaves the game to do next.
enum LoopOutcome {
    PLAY_ON,    // the game goes on
    NEW_GAME,   // back to the welcome menu
    END_PROGRAM // the farewell has been said, or nothing can be played any more
};

// The second half of an extended key is never lower-cased: it is a scan code, not a letter.
LoopOutcome runKey(int key)
{
    switch (key) {
    case KEY_EXTENDED:
        steerByArrow(readKey());
        break;
    case 'w':
        steerByLetter(UP);
        break;
    case 'a':
        steerByLetter(LEFT);
        break;
    case 's':
        steerByLetter(DOWN);
        break;
    case 'd':
        steerByLetter(RIGHT);
        break;
    case 'p':
    case 'i':
    case 'h':
    case 'r':
        runScreenKey(key);
        break;
    case 'e':
        gameOver(/*died=*/false, 0, /*headOn=*/false);
        return NEW_GAME;
    case 'x':
        gameOver(/*died=*/false, 0, /*headOn=*/false);
        showAbout(/*farewell=*/true);
        return END_PROGRAM;
    default:
        break;
    }
    return PLAY_ON;
}

} // namespace

// Player 2 only moves when player 1's step left the game going; a death that led into a new
// game counts as going on. The food countdown falls once per step either way.
bool takeStep()
{
    gameState.tickCount = 0;
    if (computerPlays()) {
        steer(1, computerDirection(1, playOptions.computer));
    }
    bool playing = stepHead(0);
    if (playing && gameState.twoPlayers) {
        playing = stepHead(1);
    }
    --gameState.foodCountdown;
    if (gameState.foodCountdown == 0) {
        updateFood(/*place=*/true);
    }
    return playing;
}

namespace
{

// The next 50 ms tick with something in it: a key, or the step. A lost keyboard ends play
// before the next step, since nothing could steer or answer a screen any more; the screens it
// passes through on the way return at once.
LoopOutcome playTick()
{
    // Ticks without a key only count towards the next step, so they are waited out together.
    const int ticks =
        pauseTicks(TICK_MS, std::max(1, playOptions.ticksPerStep - gameState.tickCount));
    gameState.tickCount += ticks - 1;
    if (keyWaiting()) {
        const LoopOutcome outcome = runKey(lowerCase(readKey()));
        if (outcome != PLAY_ON) {
            return outcome;
        }
    }
    if (keyboardLost()) {
        return END_PROGRAM;
    }
    ++gameState.tickCount;
    if (gameState.tickCount >= playOptions.ticksPerStep && !takeStep()) {
        return END_PROGRAM;
    }
    return PLAY_ON;
}

// A game from the welcome menu on; NEW_GAME when it ended with the End key.
LoopOutcome playGame()
{
    if (!showTitle(/*welcome=*/true)) {
        return END_PROGRAM;
    }
    refreshBoard(/*reset=*/true, /*foodTaken=*/false, 0);
    updateFood(/*place=*/false);
    LoopOutcome outcome = PLAY_ON;
    while (outcome == PLAY_ON) {
        outcome = playTick();
    }
    return outcome;
}

} // namespace

int runGame()
{
    return runGameSeeded(calendarSeconds());
}

int runGameSeeded(std::uint32_t seed)
{
    seedRandom(seed);
    LoopOutcome outcome = NEW_GAME;
    while (outcome == NEW_GAME) {
        outcome = playGame();
    }
    return keyboardLost() ? EXIT_KEYBOARD_LOST : 0;
}
