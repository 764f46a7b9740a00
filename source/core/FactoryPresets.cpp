/*
 * Builds the factory preset table once, when the module loads, and answers name and index lookups
 * for the program list. Each row holds plain values indexed by parameter id. Row 0 is all zeros.
 * Row 1 holds the parameter table's defaults. Each later row starts from those defaults and
 * overrides a few ids. presetIndexFromNormalized maps a host's normalized program value to a row
 * or program index, and programName names that index.
 */
#include "core/FactoryPresets.h"

#include <cmath>

namespace Tolmer {

namespace {

// One override for a preset row: a parameter id, used directly as the column index, and the plain
// value it gets.
struct Cell {
    int32_t id;
    double value;
};

// Gives columns 1 and up the parameter table's defaults; column 0 stays zero from the
// value-initialization. The preset and input columns are then forced to zero, so loading a row
// never carries a preset choice or an input setting.
FactoryPresetRow defaultRow() {
    FactoryPresetRow row{};
    for (int32_t id = 1; id < kNumPresetColumns; ++id)
        row[static_cast<size_t>(id)] = parameterDefinitions[static_cast<size_t>(id)].defaultValue;
    row[kParamFactoryPreset] = 0.0;
    row[kParamInput] = 0.0;
    return row;
}

// N is deduced from the braced list of cells. Cells are applied in order, so a repeated id keeps
// its last value.
template <size_t N>
FactoryPresetRow rowWith(const Cell (&cells)[N]) {
    FactoryPresetRow row = defaultRow();
    for (const Cell& c : cells) row[static_cast<size_t>(c.id)] = c.value;
    return row;
}

std::array<FactoryPresetRow, kNumFactoryPresets> buildTable() {
    std::array<FactoryPresetRow, kNumFactoryPresets> table{};
    // Row 0 is "No Preset"; its contents are never loaded, so zeros are enough.
    table[0].fill(0.0);
    table[1] = defaultRow();
    table[2] = rowWith({{kParamR1, 4.25}, {kParamR34, 0.0}, {kParamR35, 0.0}, {kParamC2, 9.95835},
                        {kParamC5, 4.082}, {kParamC6, 5.08333}, {kParamC8, 5.08333}});
    table[3] = rowWith({{kParamR21, 5.0}, {kParamC4, 3.0}, {kParamC7, 2.0}});
    table[4] = rowWith({{kParamChMode, kChModeCascade}, {kParamAttenuator, kAttenuatorBypass}, {kParamPresence, 5.0},
                        {kParamMiddle, 5.5}, {kParamTreble, 6.5}, {kParamLoudness1, 6.0},
                        {kParamLoudness2, 6.5}, {kParamPresenceType, kPresenceTypeB}, {kParamR1, 4.25},
                        {kParamR34, 5.25}, {kParamR35, 5.25}});
    table[5] = rowWith({{kParamR13, 5.25}, {kParamC8, 4.15}, {kParamC9, 5.875}, {kParamC10, 5.875}});
    table[6] = rowWith({{kParamChMode, kChModeCascade}, {kParamAttenuator, kAttenuatorBypass}, {kParamPresence, 5.0},
                        {kParamMiddle, 5.0}, {kParamTreble, 5.0}, {kParamLoudness1, 5.0},
                        {kParamLoudness2, 5.0}, {kParamR20, 5.5}, {kParamR21, 7.0}, {kParamVR6, 5.0},
                        {kParamC3, 3.0}, {kParamC7, 2.0}, {kParamC12, 9.0}});
    table[7] = rowWith({{kParamChMode, kChModeHigh}, {kParamPresenceType, kPresenceTypeB}, {kParamBypassMaster, 0.0},
                        {kParamR1, 4.25}, {kParamR2, 6.0}, {kParamR34, 5.25}, {kParamR35, 5.25},
                        {kParamR46, 8.0}, {kParamC2, 0.0}});
    return table;
}

// Built when the module loads, before any block can load a preset.
const std::array<FactoryPresetRow, kNumFactoryPresets> table = buildTable();

}  // namespace

const std::array<FactoryPresetRow, kNumFactoryPresets>& factoryPresetTable() { return table; }

std::string_view programName(int32_t program) {
    if (program >= 0 && program < kNumFactoryPresets) return factoryPresetNames[static_cast<size_t>(program)];
    return kEmptyProgramName;
}

int32_t presetIndexFromNormalized(double x) {
    if (std::isnan(x)) return -1;
    double scaled = std::trunc(x * kNumPrograms);
    if (scaled < -1.0) return -1;
    if (scaled > kNumPrograms) return kNumPrograms;
    return static_cast<int32_t>(scaled);
}

}  // namespace Tolmer
