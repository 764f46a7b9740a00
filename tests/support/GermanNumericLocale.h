// The process's numeric locale set to a German one (decimal comma) for a
// scope, and the one before restored when it ends. The name is the first of
// these that the C library knows: glibc's de_DE.UTF-8 (scripts/setup.sh
// generates it), or the Windows C runtime's de_DE (msvcrt knows no UTF-8
// code page, and holds its locales itself: under Wine too, nothing to
// generate). Where neither is known, name() is null and missing() says so.
#pragma once

#include <clocale>
#include <cstring>
#include <string>

namespace TestHost {

class GermanNumericLocale {
public:
    GermanNumericLocale() : previous(std::setlocale(LC_NUMERIC, nullptr)) {
        for (const char* candidate : {"de_DE.UTF-8", "de_DE"}) {
            if (std::setlocale(LC_NUMERIC, candidate) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                set = candidate;
                return;
            }
        }
        std::setlocale(LC_NUMERIC, previous.c_str());
    }
    ~GermanNumericLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    GermanNumericLocale(const GermanNumericLocale&) = delete;
    GermanNumericLocale& operator=(const GermanNumericLocale&) = delete;

    const char* name() const { return set; }
    static const char* missing() {
        return "no German numeric locale here: neither de_DE.UTF-8 (glibc; scripts/setup.sh generates it) nor "
               "de_DE (the Windows C runtime) is known";
    }

private:
    std::string previous;
    const char* set = nullptr;
};

}  // namespace TestHost
