// The game's one loop: the welcome menu, then 50 ms ticks, a key at most per tick for steering
// and commands, and a step of every head each fifth tick (each third or seventh at the other
// speeds). Screens opened from here block in their own key reads; the loop itself only polls.
#include "engine/game_loop.h"

#include <algorithm>

#include "console/console.h"
#include "console/pc_keys.h"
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

// The one table of steering keys: player 1's arrows and player 2's letters.
struct SteeringKey {
    char direction;
    int scanCode; // player 1's arrow
    char letter;  // player 2's letter
};
constexpr SteeringKey STEERING[] = {{UP, UP_CODES.none, 'w'},
                                    {LEFT, LEFT_CODES.none, 'a'},
                                    {DOWN, DOWN_CODES.none, 's'},
                                    {RIGHT, RIGHT_CODES.none, 'd'}};

// Where the loop stands, for online play to run its ticks again (see predictTick).
bool loopWaiting = false;       // the loop waits for its next tick in play
unsigned loopWaitCount = 0;     // how many such waits have begun
bool predicting = false;        // predictTick runs the loop: nothing that cannot be taken back
bool predictionStopped = false; // it came to such a thing and stopped before it
int guessedPlayer = -1;         // whose keys the prediction does not have yet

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
    for (const SteeringKey& steering : STEERING) {
        if (steering.scanCode == code) {
            steer(0, steering.direction);
        }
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

// While predicting, the keys that open a screen or end the game are not run: the loop stops
// before them, as nothing it shows may be taken back.
bool predictionStopsAt(int key)
{
    const bool stops = predicting && (key == 'p' || key == 'i' || key == 'h' || key == 'r' ||
                                      key == 'e' || key == 'x');
    predictionStopped = predictionStopped || stops;
    return stops;
}

// The second half of an extended key is never lower-cased: it is a scan code, not a letter.
LoopOutcome runKey(int key)
{
    if (predictionStopsAt(key)) {
        return PLAY_ON;
    }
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

// A player whose keys are not known yet is not guessed to run into a wall or a trail: it turns
// into the first free direction, as a player would. Were it guessed to go on and die, the step
// could not be shown until its real keys came; a wrong guess costs only the cells a late key
// corrects.
void guessTurnFromDeath(int player)
{
    if (!predicting || player != guessedPlayer || !nextStepDies(player)) {
        return;
    }
    const char going = gameState.players[player].direction;
    for (const SteeringKey& steering : STEERING) {
        if (steering.direction == going || steering.direction == oppositeOf(going)) {
            continue;
        }
        gameState.players[player].direction = steering.direction;
        if (!nextStepDies(player)) {
            return;
        }
    }
    gameState.players[player].direction = going;
}

// While predicting, a step in which a head dies is not taken: a death opens the game-over screen.
bool predictionStopsBeforeStep(int player)
{
    guessTurnFromDeath(player);
    const bool stops = predicting && nextStepDies(player);
    predictionStopped = predictionStopped || stops;
    return stops;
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
    if (predictionStopsBeforeStep(0)) {
        return true;
    }
    bool playing = stepHead(0);
    if (playing && gameState.twoPlayers) {
        if (predictionStopsBeforeStep(1)) {
            return true;
        }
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
    loopWaiting = true;
    ++loopWaitCount;
    const int ticks =
        pauseTicks(TICK_MS, std::max(1, playOptions.ticksPerStep - gameState.tickCount));
    loopWaiting = false;
    gameState.tickCount += ticks - 1;
    if (keyWaiting()) {
        const LoopOutcome outcome = runKey(lowerCase(readKey()));
        if (outcome != PLAY_ON || predictionStopped) {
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

bool playLoopWaiting()
{
    return loopWaiting;
}

unsigned playLoopWaits()
{
    return loopWaitCount;
}

bool predictTick(int unknownPlayer)
{
    predicting = true;
    guessedPlayer = unknownPlayer;
    predictionStopped = false;
    const LoopOutcome outcome = playTick();
    const bool stopped = predictionStopped;
    predicting = false;
    predictionStopped = false;
    return outcome == PLAY_ON && !stopped;
}

void savePlay(PlaySave& save)
{
    save.game = gameState;
    save.random = randomWord();
    save.loopWaiting = loopWaiting;
    save.loopWaits = loopWaitCount;
}

void restorePlay(const PlaySave& save)
{
    gameState = save.game;
    setRandomWord(save.random);
    loopWaiting = save.loopWaiting;
    loopWaitCount = save.loopWaits;
}

bool keySteers(PcKey key, int* player, char* direction)
{
    for (const SteeringKey& steering : STEERING) {
        const bool arrow = key.extended && key.value == steering.scanCode;
        const bool letter = !key.extended && lowerCase(key.value) == steering.letter;
        if (arrow || letter) {
            *player = arrow ? 0 : 1;
            *direction = steering.direction;
            return true;
        }
    }
    return false;
}

PcKey steeringKey(int player, char direction)
{
    for (const SteeringKey& steering : STEERING) {
        if (steering.direction == direction) {
            return player == 0 ? PcKey{true, steering.scanCode} : PcKey{false, steering.letter};
        }
    }
    return PcKey{false, 0};
}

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
