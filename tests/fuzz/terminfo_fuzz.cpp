// Fuzz target for the terminfo reader: arbitrary bytes as a compiled entry, as a hostile or
// corrupt file in a terminfo folder would hand them over. The answer is one of the three and
// reading never goes outside the bytes.
#include "devices/terminal/erase_colour.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    const EraseAnswer answer = terminfoEntryErasesInColour(entry);
    if (answer != ERASE_UNKNOWN && answer != ERASE_NO && answer != ERASE_YES) {
        __builtin_trap();
    }
    return 0;
}
