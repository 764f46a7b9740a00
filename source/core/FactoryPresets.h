// The factory presets: rows of plain values over the preset columns, and
// the names of the programs that the host sees in the program list 'prst'.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "params/ParameterDefinitions.h"

namespace Tolmer {

// The factory presets' names, one per row; row 0 "No Preset" loads nothing.
inline constexpr auto factoryPresetNames = std::to_array<std::string_view>(
    {"No Preset", "1987X", "JMP 1987", "1959SLP", "1959RR", "Bassman Tone Stack", "Custom", "JCM800 2203"});
inline constexpr int32_t kNumFactoryPresets = static_cast<int32_t>(factoryPresetNames.size());
inline constexpr int32_t kNumPrograms = 24;  // the factory presets, then "Empty" programs
inline constexpr std::string_view kEmptyProgramName = "Empty";

using FactoryPresetRow = std::array<double, kNumPresetColumns>;

// The rows of plain values, built when the module loads.
const std::array<FactoryPresetRow, kNumFactoryPresets>& factoryPresetTable();

// The name of program k (0..23) of the program list.
std::string_view programName(int32_t program);

// The preset index of a normalized program value: trunc(x * 24); -1 for a
// value that is not a number. Values outside 0..1 give indices outside 0..23.
int32_t presetIndexFromNormalized(double x);

// True for the rows that load something (1..7).
constexpr bool isLoadablePreset(int32_t index) { return index >= 1 && index < kNumFactoryPresets; }

// True for the ids a preset sets: 1..5 and 7..79.
constexpr bool isPresetLoadedId(int32_t id) {
    return id >= 1 && id < kNumPresetColumns && id != kParamInput;
}

}  // namespace Tolmer
