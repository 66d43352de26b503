// The online game on the console, whatever carries its messages: the game itself does not know
// it is online (the session is its console device).
#include "net/session_game.h"

#include "console/console.h"
#include "engine/game_loop.h"
#include "engine/game_state.h"
#include "engine/play_options.h"
#include "record/recorder.h"

#include <cctype>
#include <cstdlib>

namespace
{

constexpr int WAIT_POLL_MS = 50;
// readKey() gives this for a key without a character, then its code.
constexpr int KEY_EXTENDED_FIRST_HALF = 0;

// The names players know the snakes' colours by.
struct ColorName {
    int color;
    const char* name;
};
constexpr ColorName SNAKE_COLOR_NAMES[] = {{COLOR_LIGHT_RED, "red"},
                                           {COLOR_LIGHT_MAGENTA, "magenta"}};

const char* colorName(int color)
{
    for (const ColorName& named : SNAKE_COLOR_NAMES) {
        if (named.color == color) {
            return named.name;
        }
    }
    return "";
}

// "player 1 (red)", in the snake's colour.
void putPlayer(int player)
{
    setColor(playerColor(player), COLOR_BLACK);
    putText(player == PLAYER_HOST ? "player 1 (" : "player 2 (");
    putText(colorName(playerColor(player)));
    putText(")");
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
}

// Online, each side steers its own snake with the arrows and with player 2's letters.
std::string steeringLetters()
{
    std::string letters;
    for (const char direction : {UP, LEFT, DOWN, RIGHT}) {
        letters += letters.empty() ? "" : "/";
        const int letter = steeringKey(PLAYER_GUEST, direction).value;
        letters += static_cast<char>(std::toupper(letter));
    }
    return letters;
}

constexpr int NO_SEAT = -2; // a watcher's: no snake is its own

// Which snake is this player's own, or, where either may come first, how that is settled.
void showSeat(int seat)
{
    if (seat == NO_SEAT) {
        return;
    }
    if (seat == SEAT_FIRST_TO_JOIN) {
        putText("The first to join is ");
        putPlayer(PLAYER_HOST);
        putText(", the other ");
        putPlayer(PLAYER_GUEST);
        putText(".");
        newLine();
        putText("The arrows or ");
    } else {
        putText("You are ");
        putPlayer(seat);
        putText(": the arrows or ");
    }
    putText(steeringLetters().c_str());
    putText(" steer your snake.");
    newLine();
}

void showWaitingScreen(const std::vector<std::string>& lines, int seat)
{
    clearScreen();
    setColor(COLOR_YELLOW, COLOR_BLACK);
    putText("Crawlix online\n==============\n\n");
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    for (const std::string& line : lines) {
        putText(line.c_str());
        newLine();
    }
    newLine();
    showSeat(seat);
    newLine();
    putText("Press X to stop waiting...");
}

// Until the game starts or the session ends; false when the player pressed X (or the keyboard
// went) instead.
bool waitForOtherPlayer()
{
    for (;;) {
        const SessionState state = waitForGame(WAIT_POLL_MS);
        if (state != SESSION_CONNECTING && state != SESSION_WAITING) {
            return true;
        }
        if (keyWaiting()) {
            const int key = readKey();
            if (keyboardLost() || key == 'x' || key == 'X') {
                return false;
            }
        }
    }
}

// A key without a character comes in two halves: both are taken, so nothing of it is left for
// the welcome menu to echo.
void takeWholeKey()
{
    if (readKey() == KEY_EXTENDED_FIRST_HALF) {
        readKey();
    }
}

bool sessionPlays()
{
    return sessionState() == SESSION_PLAYING;
}

// Keys typed before the line shows are no answer to it: they go, and the line waits for one.
void showSessionEnd(EndReason reason)
{
    while (keyWaiting() && !keyboardLost()) {
        takeWholeKey();
    }
    clearScreen();
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    putText(endReasonText(reason));
    putText(" Press any key to continue...");
    takeWholeKey();
}

} // namespace

// The session's game; then, when the other side or the server ended it, the message and this
// player's own game from the welcome menu; when this player left at a prompt, that game alone.
int playSession(const SessionTransport& transport, const std::vector<std::string>& waitingLines,
                int seat)
{
    // Both sides must play one game: the designed one, whatever each chose for its own.
    const PlayOptions ownOptions = playOptions;
    playOptions = PlayOptions{};
    const ConsoleDevice local = consoleDevice();
    openSession(recordingWanted() ? recordingTransport(transport) : transport, local);
    showWaitingScreen(waitingLines, seat);
    if (!waitForOtherPlayer()) {
        closeSession();
        return keyboardLost() ? EXIT_KEYBOARD_LOST : EXIT_SUCCESS;
    }
    int status = EXIT_SUCCESS;
    if (sessionState() == SESSION_PLAYING) {
        replaceConsoleDevice(sessionDevice());
        if (recordingWanted()) {
            // The session's stream is recorded as it comes; the game's calls, for where it ends.
            replaceConsoleDevice(recordingDevice(sessionDevice(), sessionPlays));
        }
        status = runGameSeeded(sessionSeed());
        stopRecording();
    }
    if (sessionState() == SESSION_ENDED || sessionLeftAtPrompt()) {
        replaceConsoleDevice(local);
        playOptions = ownOptions;
        if (sessionState() == SESSION_ENDED) {
            showSessionEnd(sessionEndReason());
        }
        status = keyboardLost() ? EXIT_KEYBOARD_LOST : runGame();
    }
    closeSession();
    return status;
}

// A watcher's session: the game as the stream plays it, then the line that says why it is
// over (nothing when the watcher left with X). A watcher never plays a game of its own.
int watchSession(const SessionTransport& transport, const std::vector<std::string>& waitingLines)
{
    const PlayOptions ownOptions = playOptions;
    playOptions = PlayOptions{};
    const ConsoleDevice local = consoleDevice();
    openWatchSession(transport, local);
    showWaitingScreen(waitingLines, NO_SEAT);
    if (waitForOtherPlayer() && sessionState() == SESSION_PLAYING) {
        replaceConsoleDevice(sessionDevice());
        runGameSeeded(sessionSeed());
        replaceConsoleDevice(local);
    }
    playOptions = ownOptions;
    if (sessionState() == SESSION_ENDED && !sessionWatcherLeft() && !keyboardLost()) {
        showSessionEnd(sessionEndReason());
    }
    closeSession();
    return keyboardLost() ? EXIT_KEYBOARD_LOST : EXIT_SUCCESS;
}
