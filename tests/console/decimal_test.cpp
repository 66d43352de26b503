// Numbers as the console writes them (scores, escapes' counts): the same text the standard
// library gives, from the smallest whole number to the largest.
#include "console/decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{

TEST(Decimal, WritesWholeNumbersAsTheStandardLibraryDoes)
{
    for (const long long value : {0LL, 7LL, -5LL, 10LL, 1234LL, -100LL, LLONG_MAX, LLONG_MIN}) {
        EXPECT_EQ(decimalText(value), std::to_string(value)) << value;
    }
}

} // namespace
