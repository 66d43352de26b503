// Reading addresses and room names the way a player types them.
#include "net/addresses.h"

#include "net/server.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace
{

// Turns typed text into a listening address and port, or into a join target, by string work alone.
// Both parsers split host from port in splitHostPort and check the number in parsePort. The
// caller's values are written only on success, so a refusal leaves them as they were.
constexpr int MAX_PORT = 65535;
constexpr std::string_view SECURE_SCHEME = "wss://";
constexpr std::string_view PLAIN_SCHEME = "ws://";

bool parsePort(const std::string& text, int& port)
{
    // Five characters at most keep std::stoi within int (99999), and digits alone keep it from
    // throwing. Leading zeros pass: 00080 is port 80.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int value = std::stoi(text);
    if (value < 1 || value > MAX_PORT) {
        return false;
    }
    port = value;
    return true;
}

// Splits "HOST:PORT" or "[V6]:PORT" at the port's colon; the port is empty when none is given.
bool splitHostPort(const std::string& text, std::string& host, std::string& port)
{
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            return false;
        }
        // "[::1]:7777" gives host ::1 and port 7777; colons inside the brackets are not taken for
        // the port's.
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') {
            return false;
        }
        port = rest.empty() ? "" : rest.substr(1);
        return true;
    }
    const std::size_t colon = text.rfind(':');
    host = text.substr(0, colon);
    port = colon == std::string::npos ? "" : text.substr(colon + 1);
    return colon == std::string::npos || !port.empty();
}

} // namespace

bool validRoomName(const std::string& name)
{
    return static_cast<int>(name.size()) <= MAX_ROOM_NAME_LENGTH &&
           std::all_of(name.begin(), name.end(), [](char c) {
               // std::isalnum is undefined for negative values, which a plain char holding a
               // non-ASCII byte can have.
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
           });
}

bool parseListenAddress(const std::string& text, std::string& address, int& port)
{
    if (text.empty()) {
        return true;
    }
    // Digits alone are a port, not a host; the caller's address then stays as it was.
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        return parsePort(text, port);
    }
    std::string host;
    std::string portText;
    if (!splitHostPort(text, host, portText) || host.empty()) {
        return false;
    }
    if (!portText.empty() && !parsePort(portText, port)) {
        return false;
    }
    address = host;
    return true;
}

bool parseJoinTarget(const std::string& typed, JoinTarget& target)
{
    const bool secure = typed.starts_with(SECURE_SCHEME);
    const std::string text = secure                            ? typed.substr(SECURE_SCHEME.size())
                             : typed.starts_with(PLAIN_SCHEME) ? typed.substr(PLAIN_SCHEME.size())
                                                               : typed;
    const std::size_t slash = text.find('/');
    const std::string hostPort = text.substr(0, slash);
    JoinTarget parsed{"", secure ? DEFAULT_SECURE_PORT : DEFAULT_PORT,
                      slash == std::string::npos ? "" : text.substr(slash + 1), secure};
    std::string portText;
    if (!splitHostPort(hostPort, parsed.host, portText) || parsed.host.empty() ||
        !validRoomName(parsed.room)) {
        return false;
    }
    if (!portText.empty() && !parsePort(portText, parsed.port)) {
        return false;
    }
    // Replaces the whole target, so watch and makesPublic return to false; set them after parsing.
    target = parsed;
    return true;
}
