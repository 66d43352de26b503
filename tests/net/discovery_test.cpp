// The discovery datagrams as a stranger could send them: only a well-made query of the right
// length is answered, never with more bytes than it had; only a whole answer to our own query
// is believed; answers are rationed; the games found are bounded and each program is one.
#include "net/discovery.h"
#include "net/server.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

// Builds a good query and two good answers from fixed numbers, then alters, cuts or lengthens
// copies of them to get datagrams that must be refused. One table goes through answerTo, whose
// answers are read back with readDiscoveryAnswer; the other goes straight to readDiscoveryAnswer.
// The last two tests instead carry state from call to call, an answer budget and a list of found
// games, so the order of their calls is part of what they check.
constexpr std::uint64_t NONCE = 0x0123456789ABCDEFULL;
constexpr std::uint64_t INSTANCE = 0xFEDCBA9876543210ULL;
const GameAnnounced HOST{INSTANCE, true, DEFAULT_PORT, ""};
// The largest values an answer has to carry: the highest port and a room name of 32 letters, the
// longest allowed. HOST, with no room, gives the shortest answer.
const GameAnnounced SERVE{INSTANCE, false, 65535, std::string(32, 'r')};

// Works on a copy, so the shared good datagrams stay as they are; `at` must lie inside the text.
std::string withByte(std::string text, std::size_t at, char value)
{
    text[at] = value;
    return text;
}

struct QueryCase {
    const char* name;
    std::string datagram;
    bool answered;
};

void PrintTo(const QueryCase& test, std::ostream* out)
{
    *out << test.name;
}

class Queries : public ::testing::TestWithParam<QueryCase>
{
};

TEST_P(Queries, OnlyAWellMadeQueryIsAnsweredAndNeverWithMoreBytes)
{
    const QueryCase& test = GetParam();
    // Both extremes of answer length meet the same datagram. The long one decides the size check:
    // 29 bytes and a 32-letter room make 61, so a query has to be at least that long to be
    // answered.
    for (const GameAnnounced& self : {HOST, SERVE}) {
        const std::string answer = answerTo(test.datagram, self);
        EXPECT_EQ(!answer.empty(), test.answered);
        EXPECT_LE(answer.size(), test.datagram.size());
        GameAnnounced read{};
        if (test.answered) {
            ASSERT_TRUE(readDiscoveryAnswer(answer, NONCE, read));
            EXPECT_EQ(read.instance, self.instance);
            EXPECT_EQ(read.hosting, self.hosting);
            EXPECT_EQ(read.port, self.port);
            EXPECT_EQ(read.room, self.room);
        }
    }
}

// NONCE has to be the number used here and in readDiscoveryAnswer alike, since an answer is
// believed only for the query it belongs to.
const std::string QUERY = discoveryQuery(NONCE);

INSTANTIATE_TEST_SUITE_P(
    Discovery, Queries,
    ::testing::Values(QueryCase{"Query", QUERY, true}, QueryCase{"Empty", "", false},
                      QueryCase{"OneByteShort", QUERY.substr(0, QUERY.size() - 1), false},
                      QueryCase{"OneByteLong", QUERY + '\0', false},
                      QueryCase{"Large", QUERY + std::string(1000, '\0'), false},
                      QueryCase{"OtherMagic", withByte(QUERY, 0, 'c'), false},
                      QueryCase{"NewerVersion", withByte(QUERY, 8, 2), false},
                      QueryCase{"PaddingNotZero", withByte(QUERY, QUERY.size() - 1, 1), false},
                      QueryCase{"AnAnswer", discoveryAnswer(NONCE, HOST), false},
                      QueryCase{"Text", std::string(DISCOVERY_QUERY_BYTES, 'A'), false}),
    caseName<QueryCase>);

struct AnswerCase {
    const char* name;
    std::string datagram;
    bool believed;
};

void PrintTo(const AnswerCase& test, std::ostream* out)
{
    *out << test.name;
}

class Answers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(Answers, OnlyAWholeAnswerToOurQueryIsBelieved)
{
    GameAnnounced read{};
    EXPECT_EQ(readDiscoveryAnswer(GetParam().datagram, NONCE, read), GetParam().believed);
}

// Made during static initialisation, which follows the order of definition within a file, so HOST
// and SERVE must stay above these two.
const std::string ANSWER = discoveryAnswer(NONCE, HOST);       // 29 bytes: no room
const std::string ROOM_ANSWER = discoveryAnswer(NONCE, SERVE); // the longest room
constexpr std::size_t KIND_AT = 25;
constexpr std::size_t PORT_AT = 26;
constexpr std::size_t ROOM_LENGTH_AT = 28;

// The altered rows keep the rest of the datagram consistent, so that one rule alone is tested.
// RoomTooLong adds a letter along with the length byte of 33, leaving only the limit of 32 to
// refuse it. PortZero clears both port bytes, because 7331 is 0x1CA3 and clearing one would leave
// a valid port.
INSTANTIATE_TEST_SUITE_P(
    Discovery, Answers,
    ::testing::Values(
        AnswerCase{"Host", ANSWER, true}, AnswerCase{"ServeWithTheLongestRoom", ROOM_ANSWER, true},
        AnswerCase{"OtherQuery", discoveryAnswer(NONCE + 1, HOST), false},
        AnswerCase{"Empty", "", false},
        AnswerCase{"CutShort", ANSWER.substr(0, ANSWER.size() - 1), false},
        AnswerCase{"RoomCutShort", ROOM_ANSWER.substr(0, ROOM_ANSWER.size() - 1), false},
        AnswerCase{"ByteAfter", ANSWER + 'x', false},
        AnswerCase{"OtherMagic", withByte(ANSWER, 7, '?'), false},
        AnswerCase{"NewerVersion", withByte(ANSWER, 8, 2), false},
        AnswerCase{"UnknownKind", withByte(ANSWER, KIND_AT, 'Z'), false},
        AnswerCase{"PortZero", withByte(withByte(ANSWER, PORT_AT, 0), PORT_AT + 1, 0), false},
        AnswerCase{"RoomTooLong", withByte(ROOM_ANSWER, ROOM_LENGTH_AT, 33) + 'r', false},
        AnswerCase{"RoomNotAName", withByte(ROOM_ANSWER, ROOM_ANSWER.size() - 1, '/'), false},
        AnswerCase{"AQuery", QUERY, false}),
    caseName<AnswerCase>);

TEST(Discovery, AnswersAreRationedAndComeBackWithTime)
{
    AnswerBudget budget;
    int burst = 0;
    // The bound lets the count go one past the limit, so a budget that never runs out fails the
    // comparison below instead of looping for ever.
    while (burst <= DISCOVERY_ANSWERS_PER_SECOND && spendAnswer(budget, 1000)) {
        ++burst;
    }
    EXPECT_EQ(burst, DISCOVERY_ANSWERS_PER_SECOND);
    // One answer comes back after 1000 / DISCOVERY_ANSWERS_PER_SECOND milliseconds. The refused
    // try a millisecond early must not lose the time already gathered, or the next line would
    // fail.
    EXPECT_FALSE(spendAnswer(budget, 1000 + 1000 / DISCOVERY_ANSWERS_PER_SECOND - 1));
    EXPECT_TRUE(spendAnswer(budget, 1000 + 1000 / DISCOVERY_ANSWERS_PER_SECOND));
    EXPECT_FALSE(spendAnswer(budget, 0)) << "a clock going back gives nothing";
    int later = 0;
    while (later <= DISCOVERY_ANSWERS_PER_SECOND && spendAnswer(budget, 60000)) {
        ++later;
    }
    EXPECT_EQ(later, DISCOVERY_ANSWERS_PER_SECOND) << "an idle minute refills only one burst";
}

TEST(Discovery, EachProgramIsFoundOnceInAddressOrderAndTheListIsBounded)
{
    std::vector<FoundGame> games;
    EXPECT_TRUE(keepFoundGame(games, {"10.0.0.10", {1, false, 7400, ""}}));
    EXPECT_TRUE(keepFoundGame(games, {"10.0.0.9", {2, true, DEFAULT_PORT, ""}}));
    // The instance number, 2 here as in the line above, tells programs apart, not the address. The
    // first address is kept: games[0] still shows 10.0.0.9.
    EXPECT_FALSE(keepFoundGame(games, {"127.0.0.1", {2, true, DEFAULT_PORT, ""}}))
        << "the same program answering on another address";
    ASSERT_EQ(games.size(), 2U);
    // Added second but expected first, so the list is not in order of arrival. The address part is
    // padded to 24 characters, here 13 and 11 spaces, so that the descriptions line up.
    EXPECT_EQ(foundGameText(games[0]),
              "10.0.0.9:7331           a game waiting for a player (--host)");
    EXPECT_EQ(foundGameText(games[1]),
              "10.0.0.10:7400          a server pairing players (--serve)");
    // Numbering starts at 3 because 1 and 2 are in the list and would count as repeats. With two
    // games already held, this offers two more than fit, and the size must stop at the limit.
    for (std::uint64_t instance = 3; instance < 3 + DISCOVERY_MAX_FOUND; ++instance) {
        keepFoundGame(games, {"10.0.1." + std::to_string(instance), {instance, false, 1, "r"}});
    }
    EXPECT_EQ(games.size(), static_cast<std::size_t>(DISCOVERY_MAX_FOUND));
    EXPECT_EQ(foundGameText(games.back()),
              "10.0.1.9:1/r            a server pairing players (--serve)");
}

} // namespace
