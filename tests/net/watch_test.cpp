// A watcher's program: it is sent the game's seed and every final tick from the first, as the
// server sends it out of the room's history, and plays it. It comes mid-game: nothing is drawn
// until its game reaches the present, then the screen as the players see it, and every frame
// after; the keys typed at it never reach anyone.
#include "net/message_records.h"
#include "net/virtual_wires.h"
#include "net/watching.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{

using namespace virtual_wires;

const std::vector<Typed>& PLAYERS = TWO_PLAYER_GAME;

// The watcher comes once this many ticks are final: in play, before the pause.
constexpr std::uint32_t WATCHER_COMES_AT = 150;
// What the watcher types whenever it is asked: none of it may change the game.
const std::vector<PcKey> WATCHER_KEYS = {{false, 'p'}, {false, 'e'}, {true, ARROW_UP},
                                         {false, ' '}, {false, '2'}, {false, 'h'},
                                         {false, 'd'}, {false, 'i'}};

struct Watcher {
    std::deque<std::string> incoming;
    std::vector<Record> sent;
    std::vector<std::string> shownAtWaits; // what its screen showed at each key wait
    std::string lastShown;                 // "" until something is drawn
    ConsoleDevice local;
    ConsoleDevice played;
    std::vector<PcKey> typing; // typed at every look at the keyboard
    bool onceShown;            // or only once, after the game was first drawn
    bool typed;
    int forgotten; // times the screen was to be painted whole again
    bool quietLook;
};
Watcher watcher;

void watcherSend(const std::string& message)
{
    for (const Record& record : messageRecords(message)) {
        watcher.sent.push_back(record);
    }
}

// Every other look finds nothing yet, as when the game is live: the watcher's keys are read
// between the messages.
int watcherReceive(std::string& message, int)
{
    watcher.quietLook = !watcher.quietLook;
    if (watcher.quietLook) {
        return 0;
    }
    if (watcher.incoming.empty()) {
        return TRANSPORT_CLOSED;
    }
    message = watcher.incoming.front();
    watcher.incoming.pop_front();
    return 1;
}

void watcherClose() {}

int watcherTypes(PcKey* keys, int capacity, int)
{
    if (watcher.onceShown) {
        if (watcher.lastShown.empty() || watcher.typed) {
            return 0;
        }
        watcher.typed = true;
    }
    int count = 0;
    for (; count < capacity && count < static_cast<int>(watcher.typing.size()); ++count) {
        keys[count] = watcher.typing[static_cast<std::size_t>(count)];
    }
    return count;
}

void watcherShown(const Screen& screen)
{
    watcher.lastShown = frameText(screen);
    watcher.local.present(screen);
}

void watcherForgets(const Screen& screen)
{
    ++watcher.forgotten;
    watcher.local.forget(screen);
}

int watcherWaits(PcKey* keys, int capacity, int timeoutMs)
{
    if (timeoutMs == READ_WAIT_FOREVER && sessionState() == SESSION_PLAYING) {
        watcher.shownAtWaits.push_back(watcher.lastShown);
    }
    return watcher.played.readKeys(keys, capacity, timeoutMs);
}

// The room's history as the server sends it to a watcher that came after `comesAt` ticks.
std::deque<std::string> watchedStream(const Room& room, std::uint32_t comesAt)
{
    Room asItWas = room;
    asItWas.final = comesAt;
    std::deque<std::string> messages = {watchStartMessage(asItWas)};
    std::size_t offset = 0;
    for (std::string message; !(message = nextWatchMessage(room, offset)).empty();) {
        EXPECT_LE(message.size(), MAX_MESSAGE_BYTES);
        messages.push_back(message);
    }
    EXPECT_EQ(offset, room.history.size());
    std::string end;
    encodeRecord(Record{.type = RECORD_END, .reason = END_GAME_OVER}, end);
    messages.push_back(end);
    return messages;
}

// Plays the players' game through the room, then watches it; false when it did not start.
bool watch(const std::vector<PcKey>& typing, bool onceShown)
{
    if (!playAs(PLAYER_HOST, PLAYERS, Network{"Direct", 0, 0})) {
        return false;
    }
    const Room played = world.room;
    startHeadlessGame();
    watcher = Watcher{watchedStream(played, WATCHER_COMES_AT),
                      {},
                      {},
                      "",
                      consoleDevice(),
                      {},
                      typing,
                      onceShown,
                      false,
                      0,
                      false};
    ConsoleDevice local = watcher.local;
    local.readKeys = watcherTypes;
    local.present = watcherShown;
    local.forget = watcherForgets;
    openWatchSession(SessionTransport{watcherSend, watcherReceive, watcherClose, nullptr}, local);
    while (waitForGame(0) == SESSION_CONNECTING || sessionState() == SESSION_WAITING) {
    }
    if (sessionState() != SESSION_PLAYING) {
        return false;
    }
    watcher.played = sessionDevice();
    ConsoleDevice recording = watcher.played;
    recording.readKeys = watcherWaits;
    replaceConsoleDevice(recording);
    runGameSeeded(sessionSeed());
    return true;
}

TEST(Watcher, ComingMidGameSeesThePlayersScreensAndItsKeysChangeNothing)
{
    const std::vector<std::string> players = playOneKeyboard(PLAYERS);
    ASSERT_EQ(players.size(), 5u);
    ASSERT_NE(players[2].find("Crawlix paused"), std::string::npos) << players[2];

    ASSERT_TRUE(watch(WATCHER_KEYS, /*onceShown=*/false));
    ASSERT_EQ(watcher.shownAtWaits.size(), players.size());
    // The menus came before the watcher did: its game passed them undrawn.
    EXPECT_EQ(watcher.shownAtWaits[0], "");
    EXPECT_EQ(watcher.shownAtWaits[1], "");
    for (std::size_t at = 2; at < players.size(); ++at) {
        EXPECT_EQ(watcher.shownAtWaits[at], players[at]) << "key wait " << at;
    }
    EXPECT_EQ(sessionState(), SESSION_ENDED);
    EXPECT_EQ(sessionEndReason(), END_GAME_OVER);
    EXPECT_FALSE(sessionWatcherLeft());
    // It said hello, and nothing else: no key, no tick, no checksum.
    ASSERT_EQ(watcher.sent.size(), 1u);
    EXPECT_EQ(watcher.sent[0].type, RECORD_HELLO);
}

TEST(Watcher, XStopsWatchingAndRPaintsTheScreenAgain)
{
    ASSERT_TRUE(watch({{false, 'r'}, {false, 'X'}}, /*onceShown=*/true));
    EXPECT_TRUE(sessionWatcherLeft());
    ASSERT_EQ(watcher.sent.size(), 2u);
    EXPECT_EQ(watcher.sent[1].type, RECORD_LEAVE);
    EXPECT_EQ(watcher.forgotten, 1);
    EXPECT_FALSE(watcher.lastShown.empty());
    EXPECT_EQ(watcher.shownAtWaits.size(), 2u); // it left in play, before the pause
}

} // namespace
