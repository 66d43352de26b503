// The online options' arguments as players type them, and what is refused.
#include "net/addresses.h"
#include "net/server.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

// Feeds tables of typed text to parseJoinTarget and parseListenAddress and compares the verdict
// and, for accepted text, the parts read. A table row becomes one parameterised test with locals
// of its own, so rows share no state and may run in any order. The parts in a refused row are
// fillers that nothing compares. PrintTo has to stay in the namespace of its case type, or
// GoogleTest would not find it and would print a failing row less readably.
struct JoinCase {
    const char* text;
    bool valid;
    const char* host;
    int port;
    const char* room;
    bool secure;
};

void PrintTo(const JoinCase& testCase, std::ostream* out)
{
    *out << '"' << testCase.text << '"';
}

const JoinCase JOIN_CASES[] = {
    {"example.org", true, "example.org", DEFAULT_PORT, "", false},
    {"example.org:8080", true, "example.org", 8080, "", false},
    {"example.org/friday", true, "example.org", DEFAULT_PORT, "friday", false},
    {"10.0.0.2:9000/a-b_c", true, "10.0.0.2", 9000, "a-b_c", false},
    {"[::1]:9000/r", true, "::1", 9000, "r", false},
    {"", false, "", 0, "", false},
    {":9000", false, "", 0, "", false},
    {"host:0", false, "", 0, "", false},
    {"host:65536", false, "", 0, "", false},
    {"host:", false, "", 0, "", false},
    {"host/../x", false, "", 0, "", false},
    {"host/room with space", false, "", 0, "", false},
    {"host/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, "host", DEFAULT_PORT,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}, // MAX_ROOM_NAME_LENGTH
    {"host/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, "", 0, "", false},
    {"wss://play.example.org", true, "play.example.org", DEFAULT_SECURE_PORT, "", true},
    {"wss://play.example.org/", true, "play.example.org", DEFAULT_SECURE_PORT, "", true},
    {"wss://play.example.org:8443/friday", true, "play.example.org", 8443, "friday", true},
    {"wss://[::1]/r", true, "::1", DEFAULT_SECURE_PORT, "r", true},
    {"ws://example.org/friday", true, "example.org", DEFAULT_PORT, "friday", false},
    {"ws://example.org:80", true, "example.org", 80, "", false},
    {"wss://", false, "", 0, "", false},
    {"https://example.org", false, "", 0, "", false},
    {"wss://host/a/b", false, "", 0, "", false},
};

class JoinTargets : public ::testing::TestWithParam<JoinCase>
{
};

TEST_P(JoinTargets, ReadAsTyped)
{
    const JoinCase& testCase = GetParam();
    JoinTarget target{};
    // A wrong verdict ends the test here, before parts that would mean nothing are compared.
    ASSERT_EQ(parseJoinTarget(testCase.text, target), testCase.valid);
    if (testCase.valid) {
        EXPECT_EQ(target.host, testCase.host);
        EXPECT_EQ(target.port, testCase.port);
        EXPECT_EQ(target.room, testCase.room);
        EXPECT_EQ(target.secure, testCase.secure);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, JoinTargets, ::testing::ValuesIn(JOIN_CASES));

struct ListenCase {
    const char* text;
    bool valid;
    const char* address;
    int port;
};

void PrintTo(const ListenCase& testCase, std::ostream* out)
{
    *out << '"' << testCase.text << '"';
}

// A lone number is a port, so 99999 is refused as out of range and not taken for a host name.
const ListenCase LISTEN_CASES[] = {
    {"", true, "0.0.0.0", DEFAULT_PORT},
    {"8080", true, "0.0.0.0", 8080},
    {"127.0.0.1:8080", true, "127.0.0.1", 8080},
    {"127.0.0.1", true, "127.0.0.1", DEFAULT_PORT},
    {"[::]:8080", true, "::", 8080},
    {"99999", false, "", 0},
    {"host:x", false, "", 0},
    {":8080", false, "", 0},
};

class ListenAddresses : public ::testing::TestWithParam<ListenCase>
{
};

TEST_P(ListenAddresses, ReadAsTyped)
{
    const ListenCase& testCase = GetParam();
    std::string address = "0.0.0.0";
    int port = DEFAULT_PORT;
    ASSERT_EQ(parseListenAddress(testCase.text, address, port), testCase.valid);
    if (testCase.valid) {
        EXPECT_EQ(address, testCase.address);
        EXPECT_EQ(port, testCase.port);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, ListenAddresses, ::testing::ValuesIn(LISTEN_CASES));

} // namespace
