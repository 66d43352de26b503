// The full-screen texts outside play: the welcome menu with its players question, the key and
// score legend it shares with the in-game help, and the About screen, which under another
// title says farewell. The welcome menu is the only place the number of players changes.
#include "screens/title_screens.h"

#include "console/console.h"
#include "engine/computer.h"
#include "engine/game_state.h"
#include "screens/prompt_line.h"

namespace
{

constexpr const char* ENGINE_VERSION = "2.4.3.2";

// The countdown under the legend in the two-player game, before play starts.
constexpr int TWO_PLAYER_GRACE_SECONDS = 2;

void showKeysLegend()
{
    setColor(COLOR_WHITE, COLOR_BLACK);
    putText("Keys\n----\n");
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    putText("Arrows\t:Steer snake ");
    if (gameState.twoPlayers) {
        setColor(playerColor(0), COLOR_BLACK);
        putText("1");
        setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
        // The computer's snake takes no keys: its line says who steers it instead.
        putText(computerPlays() ? "\nCPU\t:Steers snake " : "\nW,A,S,D\t:Steer snake ");
        setColor(playerColor(1), COLOR_BLACK);
        putText("2");
        setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    }
    putText("\n   P\t:Pause\n   E\t:End game\n   R\t:Redraw screen\n");
    putText("   I\t:About information\n   H\t:Show this help\n   X\t:Exit\n\n");
}

void showScoresLegend()
{
    setColor(COLOR_WHITE, COLOR_BLACK);
    putText("Scores\n------\n");
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    putText("25 moves\t:+1 point\nTaking \"");
    setColor(COLOR_LIGHT_GREEN, COLOR_BLACK);
    putChar(GLYPH_FOOD);
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    putText("\"\t:+10 points");
    if (gameState.twoPlayers) {
        putText("\nDying\t\t:-5 points");
    }
    putText("\n\n");
}

// Asks until the answer is '1', '2' or 'x' and returns it, having set the mode; returns
// KEY_LOST when the keyboard went away, which no amount of asking again would mend.
int askPlayers()
{
    for (bool first = true;; first = false) {
        putText(first ? "1 or 2 players, or exit?" : "Invalid input!");
        putText(" (1/2/X) ");
        const int key = readKeyEcho();
        // A keyboard that hands over PC keys reads byte 0xFF as -1 too: only the flag tells.
        if (key == KEY_LOST && keyboardLost()) {
            return KEY_LOST;
        }
        newLine();
        switch (key) {
        case '1':
            gameState.twoPlayers = false;
            return key;
        case '2':
            gameState.twoPlayers = true;
            return key;
        case 'x':
            return key;
        default:
            break;
        }
    }
}

// The welcome heading and the players question; false when the program is to end.
bool askWelcome()
{
    putText("Welcome to Crawlix\n==================\n\n");
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    const int answer = askPlayers();
    if (answer == 'x') {
        showAbout(/*farewell=*/true);
    }
    return answer != 'x' && answer != KEY_LOST;
}

// Only the exact lower-case letters count here: 'I' and 'X' start the game like any other key.
bool answerWelcomeLegend(unsigned char key)
{
    if (key == 'i') {
        showAbout(/*farewell=*/false);
    } else if (key == 'x') {
        showAbout(/*farewell=*/true);
        return false;
    }
    return true;
}

} // namespace

void showAbout(bool farewell)
{
    clearScreen();
    setColor(COLOR_YELLOW, COLOR_BLACK);
    putText(farewell ? "Thanks for playing Crawlix\n=========================="
                     : "About Crawlix\n=============");
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    putText("\n\nVorticade\n\tPowered by Quorvex ");
    putText(ENGINE_VERSION);
    putText("\n\t\tWritten in C++ for terminals everywhere\n\n");
    promptLine(/*paused=*/false, 0, /*askKey=*/true);
}

bool showTitle(bool welcome)
{
    clearScreen();
    setColor(COLOR_YELLOW, COLOR_BLACK);
    if (!welcome) {
        putText("Crawlix Help\n============\n");
    } else if (!askWelcome()) {
        return false;
    }
    newLine();
    showKeysLegend();
    showScoresLegend();
    const unsigned char key = promptLine(/*paused=*/false, 0, /*askKey=*/true);
    if (welcome && !answerWelcomeLegend(key)) {
        return false;
    }
    if (gameState.twoPlayers) {
        putText("\n\n");
        promptLine(/*paused=*/false, TWO_PLAYER_GRACE_SECONDS, /*askKey=*/false);
    }
    return true;
}
