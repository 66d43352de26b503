// Whole games played from a script on the headless console, which also remembers what the
// player was looking at each time the game stopped to wait for a key: the game-over, pause
// and farewell screens are gone by the time a game returns, yet they are what the player saw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A fresh game record and a fresh 80x25 console on the scripted keyboard and virtual clock.
void startScriptedGame();

// Queues one read's worth of keyboard bytes arriving at virtual time atMs (in time order);
// once the script is used up the keyboard is gone, as at end of input.
void typeAt(std::string_view bytes, std::int64_t atMs);
// Answers the welcome menu at time 0: one player starts at once, two players after the
// legend's two-second countdown. Returns the virtual time play starts at.
std::int64_t chooseOnePlayer();
std::int64_t chooseTwoPlayers();
// Answers, from atMs on, the game-over prompt, then leaves at the menu and the farewell.
void leaveAfterGameOver(std::int64_t atMs);

std::int64_t scriptedClockMs();

// The first of those screens that shows `text`, or "" when none did.
std::string screenShowing(std::string_view text);

// Foreground and background of every cell, row by row: with screenText, all a player sees.
std::vector<int> screenColours();

// Where board cell (column, row) shows on the screen.
int screenColumnOf(int boardColumn);
int screenRowOf(int boardRow);

// A board row as rowText shows it: these glyphs at these board columns, blanks elsewhere.
struct GlyphAt {
    int column; // board column
    unsigned char glyph;
};
std::string boardRowText(const std::vector<GlyphAt>& shown);

// The game-over screen as it stands at its prompt: the one-player result line, or the
// two-player death line and standings.
std::string onePlayerGameOver(const std::string& result);
std::string twoPlayerGameOver(const std::string& death, const std::string& winner,
                              const std::string& loser);
