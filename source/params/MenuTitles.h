// The titles of the editor's right-click menu, in English and Japanese.
// The entries after the factory presets title the settings, in id order: the
// controller registers those settings with the host under their English
// titles, so the host shows the same names as the menu.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "params/ParameterDefinitions.h"

namespace Tolmer {

// The entries of the main right-click menu, in menu order.
enum MenuEntry : int32_t {
    kMenuFactoryPresets = 0,
    // Then one entry per setting, kParamLanguage to kParamCyclicClearCaches.
    kMenuFirstSetting,
    kMenuReset = kMenuFirstSetting + kNumSettings,
    kMenuAbout,
    kNumMenuEntries
};

// The menu entry of a setting id (kParamLanguage to kParamCyclicClearCaches).
constexpr int32_t settingMenuEntry(int32_t id) { return id - kFirstSetting + kMenuFirstSetting; }

// Indexed by MenuEntry. UTF-8, each text null-terminated (data() is a C string).
extern const std::array<std::string_view, kNumMenuEntries> menuTitlesEnglish;
extern const std::array<std::string_view, kNumMenuEntries> menuTitlesJapanese;

}  // namespace Tolmer
