// A message's records in order, as a test reads what a side was sent; the decoding stops at
// the first record that does not decode.
#pragma once

#include "net/protocol.h"

#include <string>
#include <vector>

inline std::vector<Record> messageRecords(const std::string& message)
{
    std::vector<Record> decoded;
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    Record record{};
    for (std::size_t at = 0; at < message.size();) {
        const std::size_t taken = decodeRecord(bytes + at, message.size() - at, record);
        if (taken == 0) {
            break;
        }
        decoded.push_back(record);
        at += taken;
    }
    return decoded;
}
