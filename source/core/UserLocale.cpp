#include "core/UserLocale.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace Tolmer {

bool isJapaneseLocaleName(const char* name) { return name != nullptr && std::strncmp(name, "ja_JP", 5) == 0; }

bool userLocaleIsJapanese() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return isJapaneseLocaleName(value);
    }
    return false;
}

}  // namespace Tolmer
