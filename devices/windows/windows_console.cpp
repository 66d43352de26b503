// The Windows console: the console model's changed cells painted straight into the screen
// buffer, key events read as PC keys, and the console put back as it was found however the
// program ends (normal exit, Ctrl+Break, the window closed, log-off or shut-down). Escape
// sequences are never sent: not every console that runs the game processes them.
//
// [SECTION] Device record and restoring
// [SECTION] Control events
// [SECTION] Painting
// [SECTION] Keys and window events
// [SECTION] Device operations
// [SECTION] Start-up
#include "devices/windows/windows_console.h"
#include "console/console.h"
#include "console/console_device.h"
#include "console/cp437.h"
#include "console/painting_device.h"
#include "console/start_up.h"
#include "devices/windows/windows_keys.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static_assert(WINDOWS_RIGHT_ALT == RIGHT_ALT_PRESSED && WINDOWS_LEFT_ALT == LEFT_ALT_PRESSED &&
              WINDOWS_RIGHT_CTRL == RIGHT_CTRL_PRESSED && WINDOWS_LEFT_CTRL == LEFT_CTRL_PRESSED &&
              WINDOWS_SHIFT == SHIFT_PRESSED);

//-----------------------------------------------------------------------------
// [SECTION] Device record and restoring
//-----------------------------------------------------------------------------

namespace
{

constexpr int GLYPH_COUNT = 256;
constexpr int ATTRIBUTE_BACKGROUND_SHIFT = 4;
constexpr WORD ATTRIBUTE_NIBBLE = 0x0F;

struct WindowsRecord {
    WindowsConsoleCalls calls; // set at start-up
    HANDLE input;
    HANDLE output;
    HANDLE wake; // set by the control handler so that a key wait sees Ctrl+C at once
    DWORD savedInputMode;
    DWORD savedOutputMode;
    CONSOLE_CURSOR_INFO savedCursor;
    WORD startAttribute;                   // read once at start-up
    std::array<WCHAR, GLYPH_COUNT> glyphs; // code page 437 byte to UTF-16
    COORD origin;                          // the window's top-left cell in the screen buffer
    int columns;                           // the window's size
    int rows;
    std::vector<CHAR_INFO> shown; // what the window shows, row by row
    int cursorColumn;             // where paint last put the cursor, 1-based
    int cursorRow;
    std::vector<PcKey> pending;    // keys read but not yet handed over
    std::atomic<int> ctrlC;        // Ctrl+C presses the control handler took
    std::atomic<bool> repaintDue;  // the screen buffer changed size
    std::atomic<bool> restoreOwed; // between start-up and the first restore
};

WindowsRecord windows;

// Once, from whichever way out comes first: the main thread or a control event's thread.
bool restoreConsole()
{
    if (!windows.restoreOwed.exchange(false)) {
        return false;
    }
    const WindowsConsoleCalls& calls = windows.calls;
    calls.setConsoleMode(windows.input, windows.savedInputMode);
    calls.setConsoleMode(windows.output, windows.savedOutputMode);
    calls.setTextAttribute(windows.output, windows.startAttribute);
    calls.setCursorInfo(windows.output, &windows.savedCursor);
    return true;
}

// A line break through the console's own output processing, which scrolls at the bottom.
void writeLineBreak()
{
    DWORD written = 0;
    windows.calls.writeText(windows.output, L"\r\n", 2, &written, nullptr);
}

COORD bufferCell(int column, int row)
{
    return COORD{static_cast<SHORT>(windows.origin.X + column - 1),
                 static_cast<SHORT>(windows.origin.Y + row - 1)};
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Control events
//-----------------------------------------------------------------------------

namespace
{

// Runs on a thread of its own. Ctrl+C comes here even with processed input off on some
// consoles: it is still the key 3. Every other event ends the program (the default handler
// exits once this returns FALSE), so the console is put back first, with the shell's prompt
// on a fresh line below everything drawn.
BOOL WINAPI onControlEvent(DWORD event)
{
    if (event == CTRL_C_EVENT) {
        ++windows.ctrlC;
        SetEvent(windows.wake);
        return TRUE;
    }
    if (restoreConsole()) {
        windows.calls.setCursorPosition(windows.output, bufferCell(1, windows.rows));
        writeLineBreak();
    }
    return FALSE;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Painting
//-----------------------------------------------------------------------------

namespace
{

// Old consoles refuse a WriteConsoleOutputW larger than 64 KB: write in bands below that.
constexpr int MAX_CELLS_PER_WRITE = 8000;

WCHAR codePointOfUtf8(const char* utf8)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    constexpr unsigned char TWO_BYTE_LEAD = 0xC0;
    constexpr unsigned char THREE_BYTE_LEAD = 0xE0;
    constexpr unsigned CONTINUATION_PAYLOAD = 0x3F;
    if (bytes[0] < TWO_BYTE_LEAD) {
        return bytes[0];
    }
    if (bytes[0] < THREE_BYTE_LEAD) {
        return static_cast<WCHAR>(((bytes[0] & 0x1Fu) << 6) | (bytes[1] & CONTINUATION_PAYLOAD));
    }
    return static_cast<WCHAR>(((bytes[0] & 0x0Fu) << 12) |
                              ((bytes[1] & CONTINUATION_PAYLOAD) << 6) |
                              (bytes[2] & CONTINUATION_PAYLOAD));
}

void buildGlyphTable()
{
    for (int glyph = 0; glyph < GLYPH_COUNT; ++glyph) {
        windows.glyphs[static_cast<std::size_t>(glyph)] =
            codePointOfUtf8(glyphBytes(static_cast<unsigned char>(glyph)));
    }
}

// The palette is the console's own; COLOR_DEFAULT takes that half of the start-up attribute.
WORD attributeOf(int foreground, int background)
{
    const WORD startForeground = windows.startAttribute & ATTRIBUTE_NIBBLE;
    const WORD startBackground =
        (windows.startAttribute >> ATTRIBUTE_BACKGROUND_SHIFT) & ATTRIBUTE_NIBBLE;
    const WORD front =
        foreground == COLOR_DEFAULT ? startForeground : static_cast<WORD>(foreground);
    const WORD back = background == COLOR_DEFAULT ? startBackground : static_cast<WORD>(background);
    return static_cast<WORD>(front | back << ATTRIBUTE_BACKGROUND_SHIFT);
}

CHAR_INFO blankCell()
{
    CHAR_INFO blank = {};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attributeOf(COLOR_DEFAULT, COLOR_DEFAULT);
    return blank;
}

void followWindow(const CONSOLE_SCREEN_BUFFER_INFO& info)
{
    windows.origin = COORD{info.srWindow.Left, info.srWindow.Top};
    windows.columns = info.srWindow.Right - info.srWindow.Left + 1;
    windows.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    windows.shown.assign(static_cast<std::size_t>(windows.columns * windows.rows), blankCell());
}

// Rows top..bottom and columns left..right (1-based, inclusive) of the shown cells go out.
void writeRegion(int left, int top, int right, int bottom)
{
    const int bandRows = std::max(1, MAX_CELLS_PER_WRITE / windows.columns);
    for (int bandTop = top; bandTop <= bottom; bandTop += bandRows) {
        const int bandBottom = std::min(bottom, bandTop + bandRows - 1);
        COORD from = bufferCell(left, bandTop);
        COORD to = bufferCell(right, bandBottom);
        SMALL_RECT region = {from.X, from.Y, to.X, to.Y};
        windows.calls.writeOutput(
            windows.output, windows.shown.data(),
            COORD{static_cast<SHORT>(windows.columns), static_cast<SHORT>(windows.rows)},
            COORD{static_cast<SHORT>(left - 1), static_cast<SHORT>(bandTop - 1)}, &region);
    }
}

// The changed cells go into the record of the window, then out in one rectangle that holds
// them all: one console call for a step as for a whole screen.
void windowsPaint(const PaintedCell* cells, int count, int cursorColumn, int cursorRow)
{
    int left = windows.columns + 1;
    int right = 0;
    int top = windows.rows + 1;
    int bottom = 0;
    for (const PaintedCell* cell = cells; cell != cells + count; ++cell) {
        if (cell->column < 1 || cell->column > windows.columns || cell->row < 1 ||
            cell->row > windows.rows) {
            continue; // the window shrank since the console drew it; a repaint is on its way
        }
        CHAR_INFO& shown = windows.shown[static_cast<std::size_t>(
            (cell->row - 1) * windows.columns + cell->column - 1)];
        shown.Char.UnicodeChar = windows.glyphs[cell->glyph];
        shown.Attributes = attributeOf(cell->foreground, cell->background);
        left = std::min(left, cell->column);
        right = std::max(right, cell->column);
        top = std::min(top, cell->row);
        bottom = std::max(bottom, cell->row);
    }
    if (right > 0) {
        writeRegion(left, top, right, bottom);
    }
    windows.cursorColumn = std::clamp(cursorColumn, 1, windows.columns);
    windows.cursorRow = std::clamp(cursorRow, 1, windows.rows);
    windows.calls.setCursorPosition(windows.output,
                                    bufferCell(windows.cursorColumn, windows.cursorRow));
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Keys and window events
//-----------------------------------------------------------------------------

namespace
{

constexpr DWORD EVENTS_PER_READ = 64;

// The table gives a key as the bytes the game reads: a character, or 0 and the code.
void queueKey(const unsigned char* bytes, int count)
{
    windows.pending.push_back(count == PC_KEY_MAX_BYTES
                                  ? PcKey{true, bytes[1]}
                                  : PcKey{false, static_cast<signed char>(bytes[0])});
}

void takeKeyEvent(const KEY_EVENT_RECORD& record)
{
    const WindowsKeyEvent event = {record.bKeyDown != FALSE, record.wVirtualKeyCode,
                                   static_cast<std::uint16_t>(record.uChar.UnicodeChar),
                                   record.dwControlKeyState};
    unsigned char bytes[PC_KEY_MAX_BYTES];
    const int count = windowsPcKey(event, bytes);
    // A held key's presses may come as one event with a count.
    for (WORD press = 0; count > 0 && press < std::max<WORD>(1, record.wRepeatCount); ++press) {
        queueKey(bytes, count);
    }
}

void takeControlKeys()
{
    constexpr unsigned char CTRL_C = 3;
    for (int presses = windows.ctrlC.exchange(0); presses > 0; --presses) {
        queueKey(&CTRL_C, 1);
    }
}

// False when the console can no longer be read.
bool readEvents()
{
    INPUT_RECORD records[EVENTS_PER_READ];
    DWORD count = 0;
    if (!windows.calls.readInput(windows.input, records, EVENTS_PER_READ, &count)) {
        return false;
    }
    for (DWORD index = 0; index < count; ++index) {
        switch (records[index].EventType) {
        case KEY_EVENT:
            takeKeyEvent(records[index].Event.KeyEvent);
            break;
        case WINDOW_BUFFER_SIZE_EVENT:
            windows.repaintDue = true;
            break;
        default:
            break; // mouse, focus and menu events mean nothing to the game
        }
    }
    return true;
}

int handOver(PcKey* keys, int capacity)
{
    const auto count = std::min(static_cast<std::size_t>(capacity), windows.pending.size());
    std::copy_n(windows.pending.begin(), count, keys);
    windows.pending.erase(windows.pending.begin(),
                          windows.pending.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<int>(count);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Device operations
//-----------------------------------------------------------------------------

namespace
{

std::int64_t windowsNow()
{
    return static_cast<std::int64_t>(windows.calls.tickCount());
}

DWORD waitLimit(std::int64_t deadline)
{
    return static_cast<DWORD>(std::max<std::int64_t>(0, deadline - windowsNow()));
}

int windowsReadKeys(PcKey* keys, int capacity, int timeoutMs)
{
    const bool forever = timeoutMs == READ_WAIT_FOREVER;
    const std::int64_t deadline = forever ? 0 : windowsNow() + timeoutMs;
    while (true) {
        takeControlKeys();
        if (!windows.pending.empty()) {
            return capacity == 0 ? 1 : handOver(keys, capacity);
        }
        const HANDLE handles[] = {windows.input, windows.wake};
        const DWORD waited = windows.calls.waitForObjects(2, handles, FALSE,
                                                          forever ? INFINITE : waitLimit(deadline));
        if (waited == WAIT_TIMEOUT) {
            return 0;
        }
        if (waited == WAIT_OBJECT_0 + 1) {
            continue; // a Ctrl+C from the control handler
        }
        if (waited != WAIT_OBJECT_0 || !readEvents()) {
            return READ_CLOSED;
        }
        if (windows.repaintDue && windows.pending.empty()) {
            return 0; // the console looks at the new size before waiting again
        }
    }
}

void windowsSleep(int milliseconds)
{
    windows.calls.sleep(static_cast<DWORD>(milliseconds));
}

bool windowsTakeRepaint(int* columns, int* rows)
{
    if (!windows.repaintDue.exchange(false)) {
        return false;
    }
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!windows.calls.getScreenBufferInfo(windows.output, &info)) {
        return false; // nothing to go by: keep painting the window as it was
    }
    followWindow(info);
    *columns = windows.columns;
    *rows = windows.rows;
    return true;
}

// The shell's prompt starts on a line of its own.
void windowsClose()
{
    if (restoreConsole() && windows.cursorColumn != 1) {
        writeLineBreak();
    }
}

constexpr PaintingDevice WINDOWS_DEVICE = {windowsPaint, windowsClose, windowsReadKeys,
                                           windowsSleep, windowsNow,   windowsTakeRepaint};

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Start-up
//-----------------------------------------------------------------------------

namespace
{

// Keys one by one, no echo, Ctrl+C a key, size changes reported; and no Quick Edit, whose
// selection would freeze the game's output until the player pressed a key.
constexpr DWORD PLAY_INPUT_MODE = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

const WindowsConsoleCalls REAL_CALLS = {GetConsoleMode,
                                        SetConsoleMode,
                                        GetConsoleScreenBufferInfo,
                                        SetConsoleTextAttribute,
                                        GetConsoleCursorInfo,
                                        SetConsoleCursorInfo,
                                        SetConsoleCursorPosition,
                                        WriteConsoleOutputW,
                                        WriteConsoleW,
                                        ReadConsoleInputW,
                                        WaitForMultipleObjects,
                                        SetConsoleCtrlHandler,
                                        Sleep,
                                        GetTickCount64};

} // namespace

bool startWindowsConsoleWith(const WindowsConsoleCalls& calls, HANDLE input, HANDLE output)
{
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    // A file, a pipe or NUL has no console mode.
    if (!calls.getConsoleMode(input, &inputMode)) {
        return refuseStart(START_INPUT_NOT_A_TERMINAL);
    }
    if (!calls.getConsoleMode(output, &outputMode)) {
        return refuseStart(START_OUTPUT_NOT_A_TERMINAL);
    }
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!calls.getScreenBufferInfo(output, &info)) {
        return refuseStart(START_SIZE_UNKNOWN);
    }
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (!startSizeFits(columns, rows)) {
        return false;
    }
    if (windows.wake == nullptr) {
        windows.wake = CreateEventW(nullptr, /*bManualReset=*/FALSE, FALSE, nullptr);
    }
    windows.calls = calls;
    windows.input = input;
    windows.output = output;
    windows.savedInputMode = inputMode;
    windows.savedOutputMode = outputMode;
    windows.startAttribute = info.wAttributes;
    windows.pending.clear();
    windows.ctrlC = 0;
    windows.repaintDue = false;
    windows.cursorColumn = 1;
    windows.cursorRow = 1;
    buildGlyphTable();
    followWindow(info);
    calls.getCursorInfo(output, &windows.savedCursor);
    windows.restoreOwed = true;
    calls.setCtrlHandler(onControlEvent, TRUE);
    calls.setConsoleMode(input, PLAY_INPUT_MODE);
    CONSOLE_CURSOR_INFO hidden = windows.savedCursor;
    hidden.bVisible = FALSE; // the cursor would only flicker about the board
    calls.setCursorInfo(output, &hidden);
    openPaintingConsole(WINDOWS_DEVICE, columns, rows);
    return true;
}

bool startWindowsConsole()
{
    if (!startWindowsConsoleWith(REAL_CALLS, GetStdHandle(STD_INPUT_HANDLE),
                                 GetStdHandle(STD_OUTPUT_HANDLE))) {
        return false;
    }
    std::atexit(stopConsole);
    return true;
}

bool startPlatformConsole()
{
    return startWindowsConsole();
}
