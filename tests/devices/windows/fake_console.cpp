/*
 * Plays the part of the Windows console for the device by acting on one shared state, the global
 * fake, so a test can queue events, run the device and inspect what it left behind.
 * resetFakeConsole must run first, because the cell buffer is empty until then; startOnFakeConsole
 * then hands the table of calls to the device. Reading input hands over events that are due, while
 * waiting and sleeping move a pretend clock, so tests need no real delays. The checking functions
 * read the buffer through the current window and compare it with the console's model.
 */
#include "devices/windows/fake_console.h"

#include "devices/headless/console_model.h"
#include "console/cp437.h"

#include <algorithm>
#include <string>

FakeConsole fake;

namespace
{

// Made-up values with no kernel object behind them; the mode calls tell input from output by
// comparing against them.
const HANDLE FAKE_INPUT = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x1001));
const HANDLE FAKE_OUTPUT = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x1002));

CHAR_INFO& bufferCell(int x, int y)
{
    // Positions here are zero-based and count from the buffer's corner, not the window's: with 80
    // columns, (4, 2) is element 2 * 80 + 4 = 164. Nothing checks the range, so callers must stay
    // inside the buffer.
    return fake.buffer[static_cast<std::size_t>(y * fake.bufferColumns + x)];
}

BOOL WINAPI fakeGetConsoleMode(HANDLE handle, LPDWORD mode)
{
    // Failing for a handle that is not a console is how a test presents a file or pipe to the
    // device; *mode is then left unwritten.
    if (handle == FAKE_INPUT && fake.inputIsConsole) {
        *mode = fake.inputMode;
        return TRUE;
    }
    if (handle == FAKE_OUTPUT && fake.outputIsConsole) {
        *mode = fake.outputMode;
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI fakeSetConsoleMode(HANDLE handle, DWORD mode)
{
    // Counts the call even if the mode stays the same, so a count of 0 proves that the device
    // never tried.
    ++fake.modeChanges;
    (handle == FAKE_INPUT ? fake.inputMode : fake.outputMode) = mode;
    return TRUE;
}

BOOL WINAPI fakeGetScreenBufferInfo(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO info)
{
    *info = {};
    info->dwSize =
        COORD{static_cast<SHORT>(fake.bufferColumns), static_cast<SHORT>(fake.bufferRows)};
    info->dwCursorPosition = fake.cursorPosition;
    info->wAttributes = fake.attribute;
    info->srWindow = fake.window;
    info->dwMaximumWindowSize = info->dwSize;
    return TRUE;
}

BOOL WINAPI fakeSetTextAttribute(HANDLE, WORD attribute)
{
    fake.attribute = attribute;
    return TRUE;
}

BOOL WINAPI fakeGetCursorInfo(HANDLE, PCONSOLE_CURSOR_INFO cursor)
{
    *cursor = fake.cursor;
    return TRUE;
}

BOOL WINAPI fakeSetCursorInfo(HANDLE, const CONSOLE_CURSOR_INFO* cursor)
{
    fake.cursor = *cursor;
    return TRUE;
}

BOOL WINAPI fakeSetCursorPosition(HANDLE, COORD position)
{
    // A refused position leaves the cursor where it was. With 80 columns, X may run from 0 to 79.
    if (position.X < 0 || position.X >= fake.bufferColumns || position.Y < 0 ||
        position.Y >= fake.bufferRows) {
        return FALSE;
    }
    fake.cursorPosition = position;
    return TRUE;
}

BOOL WINAPI fakeWriteOutput(HANDLE, const CHAR_INFO* cells, COORD size, COORD from,
                            PSMALL_RECT region)
{
    // One entry per call, so tests can check both how often the device painted and which rectangle
    // it chose.
    fake.writes.push_back(*region);
    for (int y = region->Top; y <= region->Bottom; ++y) {
        for (int x = region->Left; x <= region->Right; ++x) {
            // The region includes its right and bottom edges, and its top left corner takes the
            // source cell at from. With Left 9 and from.X 9, column 11 reads source column 11;
            // size.X is the width of a source row.
            const int sourceX = from.X + x - region->Left;
            const int sourceY = from.Y + y - region->Top;
            bufferCell(x, y) = cells[sourceY * size.X + sourceX];
        }
    }
    return TRUE;
}

// Processed output: CR to column 0, LF down a row, scrolling the buffer at its end.
BOOL WINAPI fakeWriteText(HANDLE, const VOID* text, DWORD length, LPDWORD written, LPVOID)
{
    const auto* characters = static_cast<const wchar_t*>(text);
    fake.text.append(characters, length);
    for (DWORD index = 0; index < length; ++index) {
        // Carriage return and line feed are all that act on the cursor; other characters are just
        // kept in fake.text.
        if (characters[index] == L'\r') {
            fake.cursorPosition.X = 0;
        } else if (characters[index] == L'\n' && fake.cursorPosition.Y + 1 < fake.bufferRows) {
            ++fake.cursorPosition.Y;
        } else if (characters[index] == L'\n') {
            // On the last row the cursor stays put and the rows move up instead: rotating by one
            // row's width brings the second row to the top.
            std::rotate(fake.buffer.begin(), fake.buffer.begin() + fake.bufferColumns,
                        fake.buffer.end());
        }
    }
    *written = length;
    return TRUE;
}

void resizeWindow(int columns, int rows)
{
    // The new cells are zeroed, not blanks, and the old picture is lost. A device that fails to
    // repaint everything after a resize therefore shows up in differenceFromModel.
    std::vector<CHAR_INFO> buffer(static_cast<std::size_t>(columns * rows), CHAR_INFO{});
    fake.bufferColumns = columns;
    fake.bufferRows = rows;
    fake.buffer = buffer;
    fake.window = SMALL_RECT{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
}

BOOL WINAPI fakeReadInput(HANDLE, PINPUT_RECORD records, DWORD capacity, LPDWORD count)
{
    *count = 0;
    // Looks at the front event alone, so one that is not yet due holds back those behind it. With
    // nothing due the call returns at once with a count of 0.
    while (*count < capacity && !fake.events.empty() && fake.events.front().atMs <= fake.nowMs) {
        INPUT_RECORD record = fake.events.front().record;
        fake.events.pop_front();
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            const COORD size = record.Event.WindowBufferSizeEvent.dwSize;
            // Resizing as the record is handed over means the window already has its new size when
            // the device acts on the record.
            resizeWindow(size.X, size.Y);
        }
        records[(*count)++] = record;
    }
    return TRUE;
}

// Time jumps to the next event, as a player's next key would end the wait.
DWORD WINAPI fakeWait(DWORD, const HANDLE* handles, BOOL, DWORD milliseconds)
{
    // The second handle is a real event object, polled without waiting. It is tested first, so a
    // signal beats queued input, leaves the clock alone and skips the atWait hook.
    if (WaitForSingleObject(handles[1], 0) == WAIT_OBJECT_0) {
        return WAIT_OBJECT_0 + 1;
    }
    const bool forever = milliseconds == INFINITE;
    // The hook runs before the queue is examined, so it sees the screen as the device left it, and
    // an event it adds still counts for this wait.
    if (fake.atWait) {
        fake.atWait(milliseconds);
    }
    if (fake.events.empty()) {
        if (forever) {
            return WAIT_FAILED; // the test is over: the keyboard is gone
        }
        fake.nowMs += milliseconds;
        return WAIT_TIMEOUT;
    }
    const std::int64_t next = fake.events.front().atMs;
    // At time 1000 with a limit of 50, an event at 1200 gives a timeout at 1050, while one at 1030
    // ends the wait at 1030. An event exactly on the limit counts as input.
    if (!forever && next > fake.nowMs + milliseconds) {
        fake.nowMs += milliseconds;
        return WAIT_TIMEOUT;
    }
    // An event may be overdue already; taking the larger value keeps the clock from running
    // backwards.
    fake.nowMs = std::max(fake.nowMs, next);
    return WAIT_OBJECT_0;
}

BOOL WINAPI fakeSetCtrlHandler(PHANDLER_ROUTINE handler, BOOL add)
{
    fake.handler = add ? handler : nullptr;
    return TRUE;
}

VOID WINAPI fakeSleep(DWORD milliseconds)
{
    fake.nowMs += milliseconds;
}

ULONGLONG WINAPI fakeTickCount()
{
    return static_cast<ULONGLONG>(fake.nowMs);
}

// Filled in by position, so the order must follow the members of WindowsConsoleCalls.
const WindowsConsoleCalls FAKE_CALLS = {fakeGetConsoleMode,
                                        fakeSetConsoleMode,
                                        fakeGetScreenBufferInfo,
                                        fakeSetTextAttribute,
                                        fakeGetCursorInfo,
                                        fakeSetCursorInfo,
                                        fakeSetCursorPosition,
                                        fakeWriteOutput,
                                        fakeWriteText,
                                        fakeReadInput,
                                        fakeWait,
                                        fakeSetCtrlHandler,
                                        fakeSleep,
                                        fakeTickCount};

wchar_t unicodeOf(unsigned char glyph)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(glyphBytes(glyph));
    if (bytes[0] < 0x80) {
        return bytes[0];
    }
    // Decodes the glyph's UTF-8 form. The bytes 0xC3 0xB6 give 0x03 << 6 | 0x36 = 0xF6, an o with
    // umlaut.
    if (bytes[0] < 0xE0) {
        return static_cast<wchar_t>(((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F));
    }
    return static_cast<wchar_t>(((bytes[0] & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) |
                                (bytes[2] & 0x3F));
}

WORD expectedAttribute(int foreground, int background, WORD start)
{
    // A negative colour stands for the start attribute's own half. With start 0x1E, foreground 12
    // and background -1, the result is 0x0C | 1 << 4 = 0x1C.
    const int front = foreground < 0 ? (start & 0x0F) : foreground;
    const int back = background < 0 ? ((start >> 4) & 0x0F) : background;
    return static_cast<WORD>(front | back << 4);
}

void appendUtf8(std::string& text, wchar_t character)
{
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else if (character < 0x800) {
        text += static_cast<char>(0xC0 | (character >> 6));
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (character >> 12));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
}

// Kept apart from fake.attribute, which the device may change, because differenceFromModel needs
// the original for default colours.
WORD startAttribute;

} // namespace

void resetFakeConsole(int columns, int rows, WORD attribute, int bufferRows, int top)
{
    // Also drops queued events, recorded writes and the atWait hook, so tests must set those up
    // after the reset.
    fake = FakeConsole{};
    fake.bufferColumns = columns;
    // The default of 0 for bufferRows makes the buffer exactly as high as the window.
    fake.bufferRows = std::max(rows, bufferRows);
    CHAR_INFO blank = {};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attribute;
    fake.buffer.assign(static_cast<std::size_t>(fake.bufferColumns * fake.bufferRows), blank);
    fake.window = SMALL_RECT{0, static_cast<SHORT>(top), static_cast<SHORT>(columns - 1),
                             static_cast<SHORT>(top + rows - 1)};
    fake.attribute = attribute;
    startAttribute = attribute;
    fake.inputIsConsole = true;
    fake.outputIsConsole = true;
    fake.inputMode = FAKE_INPUT_MODE;
    fake.outputMode = FAKE_OUTPUT_MODE;
    fake.cursor = CONSOLE_CURSOR_INFO{25, TRUE};
}

bool startOnFakeConsole()
{
    return startWindowsConsoleWith(FAKE_CALLS, FAKE_INPUT, FAKE_OUTPUT);
}

void queueKey(std::int64_t atMs, int virtualKey, wchar_t character, DWORD controlState, WORD repeat,
              bool keyDown)
{
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = keyDown ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = repeat;
    record.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(virtualKey);
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = controlState;
    // Events must be queued in order of time, since reading and waiting look at the front; events
    // with equal times come out in the order queued.
    fake.events.push_back(TimedEvent{atMs, record});
}

void queueResize(std::int64_t atMs, int columns, int rows)
{
    INPUT_RECORD record = {};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize =
        COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
    fake.events.push_back(TimedEvent{atMs, record});
}

const CHAR_INFO& fakeCell(int column, int row)
{
    // With the window's top at 200, cell (5, 3) is buffer column 4, row 202.
    return bufferCell(fake.window.Left + column - 1, fake.window.Top + row - 1);
}

std::string fakeWindowText()
{
    std::string text;
    for (int row = 1; row <= fake.window.Bottom - fake.window.Top + 1; ++row) {
        std::string line;
        for (int column = 1; column <= fake.window.Right - fake.window.Left + 1; ++column) {
            appendUtf8(line, fakeCell(column, row).Char.UnicodeChar);
        }
        // On a line of blanks the search returns npos, and npos + 1 wraps to 0, so the whole line
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += (row > 1 ? "\n" : "") + line;
    }
    return text;
}

std::string differenceFromModel()
{
    for (int row = 1; row <= screenRows(); ++row) {
        for (int column = 1; column <= screenColumns(); ++column) {
            // Compares what was last painted, so the device must have had its chance to paint,
            // through a pause or a key wait, before this is called.
            const CHAR_INFO& cell = fakeCell(column, row);
            const wchar_t character = unicodeOf(cellGlyph(column, row));
            const WORD attribute = expectedAttribute(cellForeground(column, row),
                                                     cellBackground(column, row), startAttribute);
            if (cell.Char.UnicodeChar != character || cell.Attributes != attribute) {
                return "cell " + std::to_string(column) + "," + std::to_string(row) + ": shows " +
                       std::to_string(cell.Char.UnicodeChar) + " in " +
                       std::to_string(cell.Attributes) + ", the model holds " +
                       std::to_string(character) + " in " + std::to_string(attribute);
            }
        }
    }
    return "";
}
