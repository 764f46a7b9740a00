/*
 * Reads the user's language from the environment on non-Windows builds.
 */
#include <cstdlib>
#include <initializer_list>

#include "core/UserLocale.h"

namespace Tolmer {

bool userLocaleIsJapanese() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, so LC_ALL="" falls through to LC_MESSAGES.
        if (value && *value) return isJapaneseLocaleName(value);
    }
    return false;
}

}  // namespace Tolmer
