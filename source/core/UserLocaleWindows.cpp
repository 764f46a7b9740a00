/*
 * Reads the Windows user default locale name and tests it for Japanese.
 */
#include <windows.h>

#include "core/UserLocale.h"

namespace Tolmer {

bool userLocaleIsJapanese() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return false;
    return isJapaneseLocaleName(name);
}

}  // namespace Tolmer
