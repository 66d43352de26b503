// The Windows console device.
#include "console/console.h"

#include <cstdio>

// Refuses to start: one line on stderr, then false to the caller.
bool startWindowsConsole()
{
    std::fputs("crawlix: the Windows console is not supported yet\n", stderr);
    return false;
}

bool startPlatformConsole()
{
    return startWindowsConsole();
}
