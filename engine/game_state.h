// The one record of the game: the playfield, the two players and the mode, and
// refreshBoard, the only routine that draws the whole playing screen.
#pragma once

#include <cstdint>

constexpr int BOARD_COLUMNS = 76;
constexpr int BOARD_ROWS = 21;
constexpr int MOVES_PER_POINT = 25;
constexpr int FOOD_POINTS = 10;
constexpr int DEATH_PENALTY = 5;

// Cell codes of the board.
constexpr char CELL_EMPTY = ' ';
constexpr char CELL_FOOD = 0x0F;
constexpr char CELL_HEAD1 = 'A';
constexpr char CELL_HEAD2 = 'B';
constexpr char CELL_TRAIL1 = 'a';
constexpr char CELL_TRAIL2 = 'b';

// Glyph bytes (code page 437) the cells show as.
constexpr unsigned char GLYPH_FOOD = 0x0F;
constexpr unsigned char GLYPH_HEAD = 0x94;
constexpr unsigned char GLYPH_TRAIL = 'o';

// Directions a head can move in.
constexpr char UP = 'u';
constexpr char DOWN = 'd';
constexpr char LEFT = 'l';
constexpr char RIGHT = 'r';
// What a player record holds before any game has set it up.
constexpr char NO_DIRECTION = 0;

// Where the board sits on the screen: board cell (c, r) is console cell (c + 2, r + 2).
constexpr int BOARD_SCREEN_OFFSET = 2;
// The score lines sit under the bottom border: player 1 (or the lone player) on row 24,
// player 2 on row 25, both from column 1.
constexpr int SCORE_SCREEN_COLUMN = 1;
constexpr int SCORE_SCREEN_ROW = BOARD_ROWS + 3;

struct Board {
    char cells[BOARD_COLUMNS * BOARD_ROWS]; // column by column: cell (c, r) is cells[c * 21 + r]
};

struct Player {
    std::int32_t column;       // head column, 0..75 while alive
    std::int32_t row;          // head row, 0..20 while alive
    char direction;            // UP, DOWN, LEFT or RIGHT; set by steering and new games
    std::int32_t score;        // points, may go negative
    std::int32_t movesToPoint; // steps left until the next +1 point, 25 at a new game
};

// Where a player's turns stand between steps (the game loop's; new games reset them).
struct Turns {
    char lastMove; // the direction of the head's last step; its start direction in a new game
    char queued;   // with buffered turns: the direction after the next step, or NO_DIRECTION
};

struct GameState {
    Board board;                // the playfield
    Player players[2];          // index 0 is player 1, index 1 is player 2
    bool twoPlayers;            // set only by the welcome menu, kept across games
    std::int32_t foodCountdown; // steps left until food is put down (food.cpp)
    std::int32_t tickCount;     // 50 ms ticks since the last step (game loop, prompts reset it)
    Turns turns[2];             // each player's, index as players
};

extern GameState gameState;

// The board cell of column c, row r.
char& boardCell(int column, int row);

// Each player's own cell codes and colour: player 0 is light red, player 1 light magenta.
char headCell(int player);
char trailCell(int player);
int playerColor(int player);

// The direction straight back from `direction`: steering never turns a head onto it, and two
// heads that meet moving in opposite directions both die.
char oppositeOf(char direction);

// A player's score line from where the cursor stands, in the current colour: "Score: " and the
// score alone, or "Player 1: " / "Player 2: " and that player's score when two play.
void putScoreLine(int player);

void refreshBoard(bool reset, bool foodTaken, int player);
