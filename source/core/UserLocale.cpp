/*
 * POSIX names match on their "ja_JP" prefix. Windows names must be "ja" alone or "ja-" plus more,
 * so "jam" fails.
 */
#include "core/UserLocale.h"

#include <cstring>
#include <cwchar>

namespace Tolmer {

bool isJapaneseLocaleName(const char* name) { return name != nullptr && std::strncmp(name, "ja_JP", 5) == 0; }

bool isJapaneseLocaleName(const wchar_t* name) {
    return name != nullptr && std::wcsncmp(name, L"ja", 2) == 0 && (name[2] == L'\0' || name[2] == L'-');
}

}  // namespace Tolmer
