// The user's language as the system names it. The names are read by one
// implementation per platform, chosen at build time: the POSIX locale
// variables (UserLocalePosix.cpp) or the Windows user default locale
// (UserLocaleWindows.cpp).
#pragma once

namespace Tolmer {

// True for a POSIX locale name of Japan's Japanese ("ja_JP", "ja_JP.UTF-8", ...).
bool isJapaneseLocaleName(const char* name);

// True for a Windows locale name of the Japanese language ("ja-JP", "ja").
bool isJapaneseLocaleName(const wchar_t* name);

// True when the user's locale is Japanese: on Windows the user default locale
// name (GetUserDefaultLocaleName; false when the call fails); elsewhere the
// message locale (LC_ALL, then LC_MESSAGES, then LANG; the first one that is
// set and not empty).
bool userLocaleIsJapanese();

}  // namespace Tolmer
