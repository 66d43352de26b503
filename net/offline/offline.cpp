// The online stories on a build without the network: each says so and ends.
#include "net/online.h"

#include <cstdio>
#include <cstdlib>

namespace
{

int unavailable()
{
    std::fputs("crawlix: online play is not in this build\n", stderr);
    return EXIT_FAILURE;
}

} // namespace

std::string defaultSite()
{
    return "";
}

int hostGame(const ServerOptions&)
{
    return unavailable();
}

int joinGame(const JoinTarget&)
{
    return unavailable();
}

int serveRooms(const ServerOptions&)
{
    return unavailable();
}

int runOnline(const OnlineOptions&)
{
    return unavailable();
}
