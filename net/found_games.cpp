// The games found, in the welcome menu's look: a yellow heading, the list in light grey, and
// the question answered as the players question is, with "Invalid input!" until it is one.
#include "net/found_games.h"

#include "console/console.h"

#include <string>

namespace
{

// "(1-3/X) ", or "(1/X) " for one game.
std::string choices(std::size_t count)
{
    const std::string last = std::to_string(count);
    return count == 1 ? " (1/X) " : " (1-" + last + "/X) ";
}

} // namespace

int chooseFoundGame(const std::vector<FoundGame>& games)
{
    clearScreen();
    setColor(COLOR_YELLOW, COLOR_BLACK);
    putText("Crawlix on the local network\n============================\n\n");
    setColor(COLOR_LIGHT_GREY, COLOR_BLACK);
    for (std::size_t at = 0; at < games.size(); ++at) {
        putText(("  " + std::to_string(at + 1) + "  " + foundGameText(games[at])).c_str());
        newLine();
    }
    newLine();
    for (bool first = true;; first = false) {
        putText(first ? "Join which game, or exit?" : "Invalid input!");
        putText(choices(games.size()).c_str());
        const int key = readKeyEcho();
        if (key == KEY_LOST && keyboardLost()) {
            return NO_GAME_CHOSEN;
        }
        newLine();
        if (key == 'x' || key == 'X') {
            return NO_GAME_CHOSEN;
        }
        const int chosen = key - '1';
        if (chosen >= 0 && chosen < static_cast<int>(games.size())) {
            return chosen;
        }
    }
}
