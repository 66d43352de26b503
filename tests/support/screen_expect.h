// Ways for the game's tests to say what a player should see: a whole screen of text, and the
// colours of each row written as one character per cell, so a row's text and its colours can
// be compared in one glance.
#pragma once

#include "console/console.h"
#include "devices/headless/headless.h"
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// A palette index as one character: its hex digit, or '-' for the terminal's own colour.
inline char colorDigit(int color)
{
    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    return color == COLOR_DEFAULT ? '-' : DIGITS[static_cast<std::size_t>(color)];
}

// The text of a whole screen whose first rows read `rows` and whose other rows are blank, in
// the form screenText() gives.
inline std::string screenWith(const std::vector<std::string>& rows)
{
    std::string text;
    for (int row = 1; row <= screenRows(); ++row) {
        if (row > 1) {
            text += '\n';
        }
        if (row <= static_cast<int>(rows.size())) {
            text += rows[static_cast<std::size_t>(row - 1)];
        }
    }
    return text;
}

// The ink of a row: up to its last non-blank cell, a blank for each blank cell and the
// foreground's digit for every other.
inline std::string inkRow(int row)
{
    const std::string text = rowText(row);
    std::string ink;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const int column = static_cast<int>(index) + 1;
        ink += text[index] == ' ' ? ' ' : colorDigit(cellForeground(column, row));
    }
    return ink;
}

// The paper of a row: the background's digit of every cell up to the last one not in the
// terminal's own background.
inline std::string paperRow(int row)
{
    std::string paper;
    for (int column = 1; column <= screenColumns(); ++column) {
        paper += colorDigit(cellBackground(column, row));
    }
    paper.erase(paper.find_last_not_of('-') + 1);
    return paper;
}

// The game writes every colour on black, and its start-up attribute's blanks and key echoes
// in the terminal's own colours.
inline int paperUnder(int foreground)
{
    return foreground == COLOR_DEFAULT ? COLOR_DEFAULT : COLOR_BLACK;
}

// A screen a test expects, row by row from row 1: each row's text, its ink (foreground) and
// its paper (background), one character per cell as inkRow and paperRow give them.
struct ExpectedScreen {
    std::vector<std::string> text;
    std::vector<std::string> ink;
    std::vector<std::string> paper;
};

constexpr std::size_t TAB_WIDTH = 8;

// Writes `text` at the end of the last row in one colour, as the console does: a tab moves on
// to the next stop without touching the cells it passes, which keep the terminal's colours.
inline void addToRow(ExpectedScreen& screen, std::string_view text, int color)
{
    for (const char glyph : text) {
        if (glyph == '\t') {
            const std::size_t stop = (screen.text.back().size() / TAB_WIDTH + 1) * TAB_WIDTH;
            const std::size_t skipped = stop - screen.text.back().size();
            screen.text.back().append(skipped, ' ');
            screen.ink.back().append(skipped, ' ');
            screen.paper.back().append(skipped, colorDigit(COLOR_DEFAULT));
            continue;
        }
        screen.text.back() += glyph;
        screen.ink.back() += glyph == ' ' ? ' ' : colorDigit(color);
        screen.paper.back() += colorDigit(paperUnder(color));
    }
}

// Adds a row written in one colour.
inline void addRow(ExpectedScreen& screen, std::string_view text, int color)
{
    screen.text.emplace_back();
    screen.ink.emplace_back();
    screen.paper.emplace_back();
    addToRow(screen, text, color);
}

inline void addRows(ExpectedScreen& screen, const std::vector<std::string>& rows, int color)
{
    for (const std::string& row : rows) {
        addRow(screen, row, color);
    }
}

// The ink that `text` leaves when written in one colour.
inline std::string inked(std::string_view text, int color)
{
    ExpectedScreen written;
    addRow(written, text, color);
    return written.ink.back();
}

// Every row of the screen, text, ink and paper; rows past the expected ones must be blank in
// the terminal's own colours.
inline void expectScreen(const ExpectedScreen& expected)
{
    std::vector<std::string> text = expected.text;
    for (std::string& row : text) {
        row.erase(row.find_last_not_of(' ') + 1);
    }
    EXPECT_EQ(screenText(), screenWith(text));
    for (int row = 1; row <= screenRows(); ++row) {
        std::string ink;
        if (row <= static_cast<int>(expected.ink.size())) {
            ink = expected.ink[static_cast<std::size_t>(row - 1)];
            ink.erase(ink.find_last_not_of(' ') + 1);
        }
        EXPECT_EQ(inkRow(row), ink) << "ink of row " << row;
        std::string paper;
        if (row <= static_cast<int>(expected.paper.size())) {
            paper = expected.paper[static_cast<std::size_t>(row - 1)];
            paper.erase(paper.find_last_not_of(colorDigit(COLOR_DEFAULT)) + 1);
        }
        EXPECT_EQ(paperRow(row), paper) << "paper of row " << row;
    }
}
