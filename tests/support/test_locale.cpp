#include "support/test_locale.h"

#include "console/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

bool generateTestLocale(const TestLocale& locale, std::string* folder)
{
    folder->clear();
    if (locale.source == nullptr) {
        return true;
    }
#ifdef _WIN32
    return false; // no localedef, and no locales by character set to generate
#else
    *folder = testing::TempDir() + "crawlix_locales";
    const std::string target = *folder + "/" + locale.name;
    if (std::filesystem::exists(target + "/LC_CTYPE")) {
        return true;
    }
    // Made aside and moved in whole, so a test running at the same time never reads half of it.
    // localedef says so, failing, of a set that is not a superset of ASCII (Shift JIS) but
    // makes it all the same (-c): the files tell.
    const std::string aside = target + "." + std::to_string(::getpid());
    const std::string command = "mkdir -p " + *folder + " && localedef -c -i " + locale.source +
                                " -f " + locale.charmap + " " + aside + " >/dev/null 2>&1";
    [[maybe_unused]] int ignored = std::system(command.c_str());
    std::error_code error;
    if (!std::filesystem::exists(aside + "/LC_CTYPE")) {
        std::filesystem::remove_all(aside, error);
        return false;
    }
    std::filesystem::rename(aside, target, error);
    std::filesystem::remove_all(aside, error); // another test was first
    return std::filesystem::exists(target + "/LC_CTYPE");
#endif
}

bool switchToTestLocale(const TestLocale& locale)
{
    std::string folder;
    if (!generateTestLocale(locale, &folder)) {
        return false;
    }
#ifndef _WIN32
    // The C library looks for locales in LOCPATH when it is set, at each setlocale.
    if (!folder.empty()) {
        ::setenv("LOCPATH", folder.c_str(), 1);
    }
#endif
    const bool switched = std::setlocale(LC_CTYPE, locale.name) != nullptr;
#ifndef _WIN32
    ::unsetenv("LOCPATH");
#endif
    if (switched) {
        useLocaleCharacterSet();
    }
    return switched;
}

void switchBackFromTestLocale()
{
    std::setlocale(LC_CTYPE, "C");
    useUtf8CharacterSet();
}
