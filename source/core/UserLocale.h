// The user's language as the POSIX locale names it.
#pragma once

namespace Tolmer {

// True for a locale name of Japan's Japanese ("ja_JP", "ja_JP.UTF-8", ...).
bool isJapaneseLocaleName(const char* name);

// True when the user's message locale (LC_ALL, then LC_MESSAGES, then LANG;
// the first one that is set and not empty) is Japanese.
bool userLocaleIsJapanese();

}  // namespace Tolmer
