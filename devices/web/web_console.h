// The browser device: the console drawn by the page's terminal, keys from its input events,
// sleep and time from the browser. The page supplies the JavaScript half (page.js).
#pragma once

#include <cstdint>

// Opens the console on the page's 80x25 terminal and hides its cursor.
void startWebConsole();
// Tells the page the game's random seed, so that a test can replay the same game headless.
void reportSeed(std::uint32_t seed);
// Tells the page the game is over (the farewell stays on the terminal).
void reportGameEnded(int status);
// True when the page was served by the game's server to join an online game (see page.js).
bool pageJoinsOnline();
// Plays that game over the page's WebSocket; the program's exit status.
int playPageSession();
// True when the page gave a recording to play instead of a game (see web_recording.cpp).
bool pageReplays();
// Plays it as --replay does, or says in one line why it cannot; the program's exit status.
int playPageRecording();
// True when the player ticked the page's Record control for this game.
bool pageRecords();
// That game, recorded from its seed on, on the clock of ticks as --record plays it; the exit
// status.
int playRecordedPageGame();
// An online game from now on is recorded from the session's stream, which delays no key.
void recordOnlineOnPage();
