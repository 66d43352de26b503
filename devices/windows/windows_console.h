// The Windows console device's test seam: every console call the device makes goes through
// this record, so that tests can stand a fake console behind the device. The game itself only
// calls startWindowsConsole(), which uses the real calls.
#pragma once

#include <windows.h>

struct WindowsConsoleCalls {
    BOOL(WINAPI* getConsoleMode)(HANDLE, LPDWORD);
    BOOL(WINAPI* setConsoleMode)(HANDLE, DWORD);
    BOOL(WINAPI* getScreenBufferInfo)(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO);
    BOOL(WINAPI* setTextAttribute)(HANDLE, WORD);
    BOOL(WINAPI* getCursorInfo)(HANDLE, PCONSOLE_CURSOR_INFO);
    BOOL(WINAPI* setCursorInfo)(HANDLE, const CONSOLE_CURSOR_INFO*);
    BOOL(WINAPI* setCursorPosition)(HANDLE, COORD);
    BOOL(WINAPI* writeOutput)(HANDLE, const CHAR_INFO*, COORD, COORD, PSMALL_RECT);
    BOOL(WINAPI* writeText)(HANDLE, const VOID*, DWORD, LPDWORD, LPVOID);
    BOOL(WINAPI* readInput)(HANDLE, PINPUT_RECORD, DWORD, LPDWORD);
    DWORD(WINAPI* waitForObjects)(DWORD, const HANDLE*, BOOL, DWORD);
    BOOL(WINAPI* setCtrlHandler)(PHANDLER_ROUTINE, BOOL);
    VOID(WINAPI* sleep)(DWORD);
    ULONGLONG(WINAPI* tickCount)();
};

// Opens the console on the process's console handles, refusing as startPlatformConsole says.
bool startWindowsConsole();
// startWindowsConsole() on the given handles, through the given calls.
bool startWindowsConsoleWith(const WindowsConsoleCalls& calls, HANDLE input, HANDLE output);
