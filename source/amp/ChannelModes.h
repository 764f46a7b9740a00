// The wiring of each channel mode, one row per mode: which loop runs it,
// which ramped sets that loop runs, in what order its input sections, triode
// stages and channel sections follow one another, and what the stages share.
// The circuit loop, its ramp check, the updaters, the settle and the curve
// choice read this table; the mode's input and channel networks come from its
// designers (design/InputNetworks.cpp, design/ChannelNetworks.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "amp/AmpSets.h"
#include "params/ListValues.h"

namespace Tolmer {

// What triode stage 3 sees as its source resistance (updateChannelNetwork).
enum class Stage3Source : uint8_t {
    kNone,            // no channel wiring
    kBothVolumes,     // the two volume networks in parallel
    kVolume1,         // the channel-1 volume network (LOUDNESS1, VR4, R9)
    kResistorR10,     // R10 alone
};

// Input-stage resistors read by a mode's channel designer.
enum ChannelReads : uint32_t {
    kReadsR2 = 1u << 0,
    kReadsR7 = 1u << 1,
    kReadsR8 = 1u << 2,
};

struct ChannelModeRow {
    // The mode whose loop it runs: a "Low" input differs from its "High" one
    // only in the designed input network.
    int32_t loop;
    // The ramped sets of the input side that the loop runs; every mode also
    // runs kSetsEveryMode. With both stage 1 and stage 2 the two run paired
    // in the lanes of one vector, and so do their channel networks.
    uint32_t sets;
    // The section after the first stage that runs alone, and the one after
    // stage 4 (0: none).
    uint32_t afterFirstStage;
    uint32_t afterStage4;
    // The stage whose cathode parts stage 4 shares: 0 (R1, C1), 1 (R2, C2),
    // or -1 where stage 4 does not run.
    int32_t stage4SharesWith;
    Stage3Source stage3Source;
    // The input-stage resistors that the mode's channel designer reads
    // besides the input networks (ChannelReads bits): their updaters then
    // redesign the channel networks too.
    uint32_t channelReads;
    // Stages 1 and 2 run on the curves of the "Jump" wiring, and their
    // resting biases are kept apart from the other modes'.
    bool jumpCurves;
};

// The sets that every mode's loop runs.
inline constexpr uint32_t kSetsEveryMode =
    kSetStage3 | kSetToneStack | kSetPhaseInverter | kSetsPower | kSetPowerTube | kSetAttenuator;

inline constexpr std::array<ChannelModeRow, kNumChannelModes> kChannelModes = {{
    // "1 High", "1 Low": input network 1, stage 1, channel network 1.
    {kChMode1High, kSetInputNetwork1 | kSetStage1 | kSetChannelNetwork1, kSetChannelNetwork1, 0, -1,
     Stage3Source::kBothVolumes, 0, false},
    {kChMode1High, kSetInputNetwork1 | kSetStage1 | kSetChannelNetwork1, kSetChannelNetwork1, 0, -1,
     Stage3Source::kBothVolumes, 0, false},
    // "2 High", "2 Low": input network 2, stage 2, channel network 2.
    {kChMode2High, kSetInputNetwork2 | kSetStage2 | kSetChannelNetwork2, kSetChannelNetwork2, 0, -1,
     Stage3Source::kBothVolumes, 0, false},
    {kChMode2High, kSetInputNetwork2 | kSetStage2 | kSetChannelNetwork2, kSetChannelNetwork2, 0, -1,
     Stage3Source::kBothVolumes, 0, false},
    // "Jump": the Jump network feeds stages 1 and 2, paired, then channel
    // network 1 and the second Jump network.
    {kChModeJump, kSetJumpNetwork | kSetStage1 | kSetStage2 | kSetChannelNetwork1 | kSetJumpNetwork2, 0, 0, -1,
     Stage3Source::kBothVolumes, 0, true},
    // "Parallel": input networks 1 and 2, stages 1 and 2, channel networks 1
    // and 2, all paired.
    {kChModeParallel,
     kSetInputNetwork1 | kSetInputNetwork2 | kSetStage1 | kSetStage2 | kSetChannelNetwork1 | kSetChannelNetwork2, 0,
     0, -1, Stage3Source::kBothVolumes, 0, false},
    // "Cascade": input network 2, stage 2, the coupling, stage 4 (R1, C1),
    // the cascade's high section.
    {kChModeCascade, kSetInputNetwork2 | kSetStage2 | kSetCascadeCoupling | kSetStage4 | kSetCascadeHigh,
     kSetCascadeCoupling, kSetCascadeHigh, 0, Stage3Source::kVolume1, kReadsR2 | kReadsR7,
     false},
    // "High": input network 1, stage 1, the cascade's high section, stage 4
    // (R2, C2), the high/low section.
    {kChModeHigh, kSetInputNetwork1 | kSetStage1 | kSetCascadeHigh | kSetStage4 | kSetHighLow, kSetCascadeHigh,
     kSetHighLow, 1, Stage3Source::kResistorR10, kReadsR2 | kReadsR8, false},
    // "Low": the low input section, stage 2, the high/low section.
    {kChModeLow, kSetLowInput | kSetStage2 | kSetHighLow, kSetHighLow, 0, -1, Stage3Source::kResistorR10,
     kReadsR2 | kReadsR8, false},
}};

// The row of a mode; a mode outside the list has none.
constexpr const ChannelModeRow* channelModeRow(int32_t mode) {
    return mode >= 0 && mode < kNumChannelModes ? &kChannelModes[static_cast<std::size_t>(mode)] : nullptr;
}

// The row of a mode, or of no wiring for a mode outside the list.
constexpr ChannelModeRow channelModeRowOf(int32_t mode) {
    const ChannelModeRow* row = channelModeRow(mode);
    return row != nullptr ? *row : ChannelModeRow{mode, 0, 0, 0, -1, Stage3Source::kNone, 0, false};
}

namespace detail {

constexpr bool channelModesAreWellFormed() {
    for (const ChannelModeRow& m : kChannelModes) {
        // A loop is a mode that runs its own loop.
        if (kChannelModes[static_cast<std::size_t>(m.loop)].loop != m.loop) return false;
        const bool paired = (m.sets & kSetStage1) && (m.sets & kSetStage2);
        if (paired != (m.afterFirstStage == 0)) return false;
        if (m.afterFirstStage && !(m.sets & m.afterFirstStage)) return false;
        if (((m.sets & kSetStage4) != 0) != (m.afterStage4 != 0)) return false;
        if (((m.sets & kSetStage4) != 0) != (m.stage4SharesWith >= 0)) return false;
        if (m.sets & kSetsEveryMode) return false;
    }
    return true;
}

}  // namespace detail

static_assert(detail::channelModesAreWellFormed());

}  // namespace Tolmer
