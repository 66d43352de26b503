// Locales of a given character set for tests: generated with localedef into a folder of the
// tests' own when the system lacks them (Debian's locales package has their sources), so no
// test depends on which locales the machine has installed.
#pragma once

#include <string>

struct TestLocale {
    const char* name;    // as LC_ALL names it, e.g. "de_DE.ISO-8859-1"
    const char* source;  // localedef's -i, or nullptr for a locale the C library has built in
    const char* charmap; // localedef's -f
};

// The folder to give as LOCPATH for the locale ("" for a built-in one), generating it there
// the first time; false when it cannot be generated here.
bool generateTestLocale(const TestLocale& locale, std::string* folder);
// Makes the locale the C library's LC_CTYPE and the console's character set; false when it
// cannot be had here (the test then skips, saying why).
bool switchToTestLocale(const TestLocale& locale);
// The C locale again, and the console back in UTF-8 as it starts.
void switchBackFromTestLocale();

// The character sets the tests speak besides UTF-8: one byte a character (Latin-1, KOI8-R,
// ASCII), and several (EUC-JP and the double-byte sets of East Asia).
constexpr TestLocale ASCII_LOCALE{"C", nullptr, nullptr};
constexpr TestLocale LATIN1_LOCALE{"de_DE.ISO-8859-1", "de_DE", "ISO-8859-1"};
constexpr TestLocale KOI8R_LOCALE{"ru_RU.KOI8-R", "ru_RU", "KOI8-R"};
constexpr TestLocale EUCJP_LOCALE{"ja_JP.EUC-JP", "ja_JP", "EUC-JP"};
constexpr TestLocale EUCKR_LOCALE{"ko_KR.EUC-KR", "ko_KR", "EUC-KR"};
constexpr TestLocale GB18030_LOCALE{"zh_CN.GB18030", "zh_CN", "GB18030"};
constexpr TestLocale BIG5_LOCALE{"zh_TW.BIG5", "zh_TW", "BIG5"};
constexpr TestLocale SJIS_LOCALE{"ja_JP.SJIS", "ja_JP", "SHIFT_JIS"};
constexpr TestLocale UTF8_LOCALE{"C.UTF-8", nullptr, nullptr};
