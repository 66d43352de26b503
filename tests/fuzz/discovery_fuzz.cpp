// Fuzz target for the discovery datagrams: whatever arrives, an answer is never longer than
// what it answers and is itself a well-made answer; and an answer believed encodes back to the
// very bytes it was read from (the nonce is taken from the datagram's own place for it).
#include "net/discovery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{

constexpr std::size_t NONCE_AT = 9;
constexpr std::size_t NONCE_BYTES = 8;

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

std::uint64_t nonceIn(std::string_view datagram)
{
    std::uint64_t nonce = 0;
    for (std::size_t at = NONCE_AT; at < NONCE_AT + NONCE_BYTES && at < datagram.size(); ++at) {
        nonce = (nonce << 8) | static_cast<unsigned char>(datagram[at]);
    }
    return nonce;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const GameAnnounced self{1, false, 7331, "abcdefghijklmnopqrstuvwxyz012345"};
    const std::string answer = answerTo(datagram, self);
    check(answer.size() <= datagram.size());
    GameAnnounced read{};
    check(answer.empty() || readDiscoveryAnswer(answer, nonceIn(datagram), read));
    if (readDiscoveryAnswer(datagram, nonceIn(datagram), read)) {
        check(discoveryAnswer(nonceIn(datagram), read) == datagram);
    }
    return 0;
}
