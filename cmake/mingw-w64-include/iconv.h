// The Windows build's stand-in for iconv, which MinGW-w64 does not have. The Windows console
// is painted in UTF-16 and never asks for a locale's character set; should anything open a
// converter all the same, it is refused, so glyphs outside ASCII fall back to their stand-ins.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

using iconv_t = void*;

inline iconv_t iconv_open(const char*, const char*)
{
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
}

inline std::size_t iconv(iconv_t, char**, std::size_t*, char**, std::size_t*)
{
    errno = EBADF;
    return static_cast<std::size_t>(-1);
}

inline int iconv_close(iconv_t)
{
    return 0;
}
