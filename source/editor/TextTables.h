// The editor's fixed texts in English and Japanese: the right-click menu's
// titles (kept with the parameters, see params/MenuTitles.h) and item labels,
// and the tooltips that are stored as {English, Japanese} pairs.
//
// All texts are UTF-8 and null-terminated (data() is a C string); the tables
// are constant data, so any thread may read them at any time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "params/MenuTitles.h"

namespace Tolmer {

// The editor's language index: entry 0 of a pair is English, entry 1 Japanese.
enum EditorLanguage : int32_t {
    kLanguageEnglish = 0,
    kLanguageJapanese = 1,
};

// The language index of a normalized value of kParamLanguage: its integer
// part, held to 0 or 1 (a value of 1 or more is Japanese, anything else,
// NaN included, English), so that it always indexes a pair.
constexpr int32_t editorLanguage(double normalized) {
    return normalized >= 1.0 ? kLanguageJapanese : kLanguageEnglish;
}

using TextPair = std::array<std::string_view, 2>;

// Entry language of a pair; any language but Japanese reads English.
constexpr std::string_view inLanguage(const TextPair& pair, int32_t language) {
    return pair[language == kLanguageJapanese ? 1 : 0];
}

// The menu titles of a language; any language but Japanese reads English.
inline const std::array<std::string_view, kNumMenuEntries>& menuTitles(int32_t language) {
    return language == kLanguageJapanese ? menuTitlesJapanese : menuTitlesEnglish;
}

// Item labels of the right-click menu. These two keep their labels in both
// languages: the Language submenu ("English", "日本語") and the on/off
// submenus of Shows Tooltips, Shows Parts Value, Latency Notification and
// Cyclic Clear Caches ("Off", "On").
extern const TextPair menuLanguageNames;
extern const TextPair menuSwitchNames;
// The Japanese labels of the Knob Mode and SRC Phase submenus, by plain
// value: the English name (knobModeNames, srcPhaseNames), ": " and the
// Japanese term. In English those submenus show the English names alone.
extern const TextPair knobModeNamesJapanese;
extern const TextPair srcPhaseNamesJapanese;

// Tooltips, {English, Japanese}; "\n" breaks a line.
extern const TextPair tooltipBypass;           // the bypass switch
extern const TextPair tooltipInputSource;      // the input-source menu (stereo input)
extern const TextPair tooltipInputSourceMono;  // the "Mono" label in its place (mono input)
extern const TextPair tooltipBoost;            // Boost and its value field
extern const TextPair tooltipGateThreshold;    // Gate Threshold and its value field
extern const TextPair tooltipAmbience;         // Ambience and its value field

}  // namespace Tolmer
