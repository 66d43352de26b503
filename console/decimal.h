// Whole numbers as decimal text, for what the console draws and the escapes it sends: written
// out by hand, since the C library's formatted output (which std::to_string brings in) would be
// a tenth of the browser's program.
#pragma once

#include <string>

inline std::string decimalText(long long value)
{
    constexpr unsigned long long BASE = 10;
    const bool negative = value < 0;
    unsigned long long left = negative ? 0ULL - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + left % BASE));
        left /= BASE;
    } while (left > 0);
    return negative ? "-" + digits : digits;
}
