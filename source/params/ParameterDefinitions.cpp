/*
 * Holds one record per parameter id, in id order, and maps a host's normalized value onto a
 * record's plain value. Each record gives the name the host shows, a kind (switch, list or range),
 * a route and, for deferred routes, a pending slot, the limits and default, a unit, a flag for
 * parameters marked "(N/A)" and, for lists, the value names. Range knobs that stand for components
 * or tapers also name, through readThrough, the knob table their plain value is read through. The
 * settings from kParamLanguage on carry empty names here, since the controller registers them
 * under the menu's English titles. Because the array is constinit, it is built before any dynamic
 * initialization runs, so code in other files (knobTableOf, for one) can read it at any time.
 */
#include "params/ParameterDefinitions.h"

#include <cmath>

namespace Tolmer {

namespace {
using K = KnobTable;
}  // namespace

// clang-format off
constinit const std::array<ParameterDefinition, kNumParameters> parameterDefinitions = {{
    ParameterDefinition("Factory Preset", kParamKindPreset, kRouteDirect, -1, -1, 1.0, 0.0, 0.0, "", false),  // 0 kParamFactoryPreset
    ParameterDefinition("Bypass", kParamKindSwitch, kRouteDeferred, kPendingBypass, 0, 1.0, 0.0, 0.0, "", false),  // 1 kParamBypass
    ParameterDefinition("Stereoizer (N/A)", kParamKindSwitch, kRouteDirect, 0, 0, 1.0, 0.0, 1.0, "", true),  // 2 kParamStereoizer
    ParameterDefinition("Input Source", kParamKindList, kRouteDeferred, kPendingInputSource, 0, lastListValue(inputSourceNames), 0.0, 0.0, "", false, inputSourceNames),  // 3 kParamInputSource
    ParameterDefinition("Up Sampling", kParamKindList, kRouteDeferred, kPendingUpSampling, 0, lastListValue(upSamplingNames), 0.0, 2.0, "", false, upSamplingNames),  // 4 kParamUpSampling
    ParameterDefinition("Cabinet Sim (N/A)", kParamKindList, kRouteDeferred, kPendingCabinet, 0, lastListValue(cabinetSimNames), 0.0, 1.0, "", true, cabinetSimNames),  // 5 kParamCabinetSim
    ParameterDefinition("Input", kParamKindRange, kRouteRamped, 0, 0, 25.0, -25.0, 0.0, "dB", false),  // 6 kParamInput
    ParameterDefinition("Output", kParamKindRange, kRouteRamped, 1, 0, 25.0, -25.0, 0.0, "dB", false),  // 7 kParamOutput
    ParameterDefinition("Gate Type (N/A)", kParamKindList, kRouteDeferred, kPendingGateType, 0, lastListValue(gateTypeNames), 0.0, 2.0, "", true, gateTypeNames),  // 8 kParamGateType
    ParameterDefinition("Noise Gate (N/A)", kParamKindRange, kRouteRamped, 0, 0, 1.0, 0.0, 1.0, "", true),  // 9 kParamNoiseGate
    ParameterDefinition("Gate Threshold", kParamKindRange, kRouteDirect, 0, 0, -80.0, -130.0, -105.0, "dB", false),  // 10 kParamGateThreshold
    ParameterDefinition("Ambience", kParamKindRange, kRouteRamped, 0, 0, 10.0, 0.0, 2.0, "", false),  // 11 kParamAmbience
    ParameterDefinition("Ch.Mode", kParamKindList, kRouteDeferred, kPendingTopology, 0, lastListValue(chModeNames), 0.0, 4.0, "", false, chModeNames),  // 12 kParamChMode
    ParameterDefinition("Attenuator", kParamKindList, kRouteDirect, 0, 0, lastListValue(attenuatorNames), 0.0, 7.0, "", false, attenuatorNames),  // 13 kParamAttenuator
    ParameterDefinition("PRESENCE", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kPresenceTaper),  // 14 kParamPresence
    ParameterDefinition("BASS", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 2.0, "", false).readThrough(K::kBassTaper),  // 15 kParamBass
    ParameterDefinition("MIDDLE", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 4.0, "", false).readThrough(K::kMiddleTaper),  // 16 kParamMiddle
    ParameterDefinition("TREBLE", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 7.0, "", false).readThrough(K::kTrebleTaper),  // 17 kParamTreble
    ParameterDefinition("LOUDNESS1", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 10.0, "", false).readThrough(K::kLoudness1Taper),  // 18 kParamLoudness1
    ParameterDefinition("LOUDNESS2", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 0.0, "", false).readThrough(K::kLoudness2Taper),  // 19 kParamLoudness2
    ParameterDefinition("Master", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 10.0, "", false).readThrough(K::kVolumeTaper),  // 20 kParamMaster
    ParameterDefinition("PPI Volume", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 10.0, "", false).readThrough(K::kVolumeTaper),  // 21 kParamPpiVolume
    ParameterDefinition("Low", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.0, "", false),  // 22 kParamLow
    ParameterDefinition("High", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 7.0, "", false),  // 23 kParamHigh
    ParameterDefinition("Boost", kParamKindRange, kRouteDirect, 0, 0, 20.0, 0.0, 0.0, "dB", false),  // 24 kParamBoost
    ParameterDefinition("P.Tube Bias", kParamKindRange, kRouteDirect, 0, 0, -20.0, -50.0, -34.5, "V", false),  // 25 kParamPTubeBias
    ParameterDefinition("Presence Type", kParamKindList, kRouteDirectSettle, 0, 0, lastListValue(presenceTypeNames), 0.0, 0.0, "", false, presenceTypeNames),  // 26 kParamPresenceType
    ParameterDefinition("Bypass Master", kParamKindSwitch, kRouteDirect, 0, 0, 1.0, 0.0, 1.0, "", false),  // 27 kParamBypassMaster
    ParameterDefinition("Dumping Factor", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.0, "", false).readThrough(K::kDampingTable),  // 28 kParamDumpingFactor
    ParameterDefinition("R1", kParamKindRange, kRouteDeferred, kPendingTopology, 0, 10.0, 0.0, 2.75, "", false).readThrough(K::kResistorE12From100),  // 29 kParamR1
    ParameterDefinition("R2", kParamKindRange, kRouteDeferred, kPendingTopology, 0, 10.0, 0.0, 2.75, "", false).readThrough(K::kResistorE12From100),  // 30 kParamR2
    ParameterDefinition("R3 (N/A)", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.5, "", true).readThrough(K::kResistorE12From1k),  // 31 kParamR3
    ParameterDefinition("R4 (N/A)", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.5, "", true).readThrough(K::kResistorE12From1k),  // 32 kParamR4
    ParameterDefinition("R5 (N/A)", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.5, "", true).readThrough(K::kResistorE12From1k),  // 33 kParamR5
    ParameterDefinition("R6 (N/A)", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.5, "", true).readThrough(K::kResistorE12From1k),  // 34 kParamR6
    ParameterDefinition("R7", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 9.0, "", false).readThrough(K::kResistorE12From100),  // 35 kParamR7
    ParameterDefinition("R8", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 9.0, "", false).readThrough(K::kResistorE12From100),  // 36 kParamR8
    ParameterDefinition("R9", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 8.0, "", false).readThrough(K::kResistorE12From1k),  // 37 kParamR9
    ParameterDefinition("R10", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 8.0, "", false).readThrough(K::kResistorE12From1k),  // 38 kParamR10
    ParameterDefinition("R11", kParamKindRange, kRouteDeferred, kPendingTopology, 0, 10.0, 0.0, 2.75, "", false).readThrough(K::kResistorE12From100),  // 39 kParamR11
    ParameterDefinition("R12", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kResistorE12From1k),  // 40 kParamR12
    ParameterDefinition("R13", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 4.5, "", false).readThrough(K::kResistorE12From1k),  // 41 kParamR13
    ParameterDefinition("R16 (N/A)", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 9.0, "", true).readThrough(K::kResistorE12From1k),  // 42 kParamR16
    ParameterDefinition("R17", kParamKindRange, kRouteDeferred, kPendingTopology, 0, 10.0, 0.0, 5.0, "", false).readThrough(K::kResistorE12From10),  // 43 kParamR17
    ParameterDefinition("R18", kParamKindRange, kRouteDirectSettle, 0, 0, 10.0, 0.0, 5.0, "", false).readThrough(K::kResistorE12From100),  // 44 kParamR18
    ParameterDefinition("R19 (N/A)", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 9.0, "", true).readThrough(K::kResistorE12From1k),  // 45 kParamR19
    ParameterDefinition("R20", kParamKindRange, kRouteDeferred, kPendingTopology, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kResistorE12From100),  // 46 kParamR20
    ParameterDefinition("R21 (NFB)", kParamKindRange, kRouteDirectSettle, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kResistorR21),  // 47 kParamR21
    ParameterDefinition("R22", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 8.75, "", false).readThrough(K::kResistorE12From100),  // 48 kParamR22
    ParameterDefinition("R23", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 7.0, "", false).readThrough(K::kResistorE12From1k),  // 49 kParamR23
    ParameterDefinition("R24", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 7.0, "", false).readThrough(K::kResistorE12From1k),  // 50 kParamR24
    ParameterDefinition("R25", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 9.0, "", false).readThrough(K::kResistorE12From100),  // 51 kParamR25
    ParameterDefinition("R34", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 3.5, "", false).readThrough(K::kResistorE12From100OrNone),  // 52 kParamR34
    ParameterDefinition("R35", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 3.5, "", false).readThrough(K::kResistorE12From100OrNone),  // 53 kParamR35
    ParameterDefinition("R44", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 9.0, "", false).readThrough(K::kResistorE12From100),  // 54 kParamR44
    ParameterDefinition("R45 (N/A)", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 9.0, "", true).readThrough(K::kResistorE12From1k),  // 55 kParamR45
    ParameterDefinition("R46", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 9.0, "", false).readThrough(K::kResistorE12From1k),  // 56 kParamR46
    ParameterDefinition("VR3", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 10.0, "", false).readThrough(K::kPot),  // 57 kParamVR3
    ParameterDefinition("VR4", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 10.0, "", false).readThrough(K::kPot),  // 58 kParamVR4
    ParameterDefinition("VR4 Master", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 10.0, "", false).readThrough(K::kPot),  // 59 kParamVR4Master
    ParameterDefinition("VR5", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 8.0, "", false).readThrough(K::kPot),  // 60 kParamVR5
    ParameterDefinition("VR6", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 4.0, "", false).readThrough(K::kPot),  // 61 kParamVR6
    ParameterDefinition("VR7", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 10.0, "", false).readThrough(K::kPot),  // 62 kParamVR7
    ParameterDefinition("VR8", kParamKindRange, kRouteDirectSettle, 0, 0, 10.0, 0.0, 5.0, "", false).readThrough(K::kPresencePot),  // 63 kParamVR8
    ParameterDefinition("C1", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 2.0, "", false).readThrough(K::kCapacitorE12From150nOrNone),  // 64 kParamC1
    ParameterDefinition("C2", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 10.0, "", false).readThrough(K::kCapacitorE12From150nOrNone),  // 65 kParamC2
    ParameterDefinition("C3", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kCapacitorE12From220p),  // 66 kParamC3
    ParameterDefinition("C4", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kCapacitorE12From220p),  // 67 kParamC4
    ParameterDefinition("C5", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 4.0, "", false).readThrough(K::kCapacitorE12From220p),  // 68 kParamC5
    ParameterDefinition("C6", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.0, "", false).readThrough(K::kCapacitorE12From10p),  // 69 kParamC6
    ParameterDefinition("C7", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 0.0, "", false).readThrough(K::kCapacitorE12From150nOrNone),  // 70 kParamC7
    ParameterDefinition("C8", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.0, "", false).readThrough(K::kCapacitorE12From10p),  // 71 kParamC8
    ParameterDefinition("C9", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kCapacitorE12From220p),  // 72 kParamC9
    ParameterDefinition("C10", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kCapacitorE12From220p),  // 73 kParamC10
    ParameterDefinition("C26", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 5.0, "", false).readThrough(K::kCapacitorE12From10p),  // 74 kParamC26
    ParameterDefinition("C12", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 4.0, "", false).readThrough(K::kCapacitorE12From22n),  // 75 kParamC12
    ParameterDefinition("C27", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kCapacitorE12From10p),  // 76 kParamC27
    ParameterDefinition("C14", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kCapacitorE12From220p),  // 77 kParamC14
    ParameterDefinition("C15", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 2.0, "", false).readThrough(K::kCapacitorE12From10p),  // 78 kParamC15
    ParameterDefinition("C16", kParamKindRange, kRouteDirect, 0, 0, 10.0, 0.0, 6.0, "", false).readThrough(K::kCapacitorE12From220p),  // 79 kParamC16
    ParameterDefinition("", kParamKindSwitch, kRouteDirect, -1, -1, 1.0, 0.0, 0.0, "", false, languageNames),  // 80 kParamLanguage
    ParameterDefinition("", kParamKindSwitch, kRouteDirect, 0, 0, 1.0, 0.0, 1.0, "", false),  // 81 kParamShowsTooltips
    ParameterDefinition("", kParamKindList, kRouteDirect, 0, 0, lastListValue(zoomNames), 0.0, 0.0, "", false, zoomNames),  // 82 kParamZoom
    ParameterDefinition("", kParamKindSwitch, kRouteDirect, 0, 0, 1.0, 0.0, 1.0, "", false),  // 83 kParamShowsPartsValue
    ParameterDefinition("", kParamKindList, kRouteDirect, 0, 0, lastListValue(knobModeNames), 0.0, 0.0, "", false, knobModeNames),  // 84 kParamKnobMode
    ParameterDefinition("", kParamKindSwitch, kRouteDeferred, kPendingSrcPhase, 0, 1.0, 0.0, 0.0, "", false, srcPhaseNames),  // 85 kParamSrcPhase
    ParameterDefinition("", kParamKindSwitch, kRouteDirect, 0, 0, 1.0, 0.0, 1.0, "", false),  // 86 kParamLatencyNotification
    ParameterDefinition("", kParamKindSwitch, kRouteDirect, 0, 0, 1.0, 0.0, 0.0, "", false),  // 87 kParamCyclicClearCaches
}};
// clang-format on

double normalizedToPlain(const ParameterDefinition& def, double x) {
    // A parameter marked not available ignores what the host sends: its value is replaced by the
    // record's normalized default before the mapping below, so it always resolves like its
    // default.
    if (def.notAvailable) x = def.normalizedDefault();
    // A host may send values outside 0..1; they are held to the range so that
    // a list index never leaves its table.
    if (x < 0.0) x = 0.0;
    // NaN fails both comparisons and passes through unclamped. The switch case then gives 0 for
    // it, and the list case tests for it on its own.
    if (x > 1.0) x = 1.0;
    // The kind picks the mapping. A kind outside the three named here falls back to the record's
    // default plain value.
    switch (def.kind) {
        case kParamKindSwitch:
            // The two halves of 0..1 map to off and on. Exactly 0.5 counts as off.
            return x > 0.5 ? 1.0 : 0.0;
        case kParamKindList:
            // ceil(0) - 1 would give -1, so 0 returns the first item here, and NaN is caught here
            // because it would survive ceil.
            if (x == 0.0 || std::isnan(x)) return 0.0;
            // The range (0, 1] is cut into stepCount + 1 equal slices, each closed at its top,
            // giving indices 0..stepCount. With stepCount 3: x = 0.25 gives ceil(1.0) - 1 = 0, x =
            // 0.26 gives ceil(1.04) - 1 = 1, and x = 1 gives 4 - 1 = 3. The clamp above keeps the
            // index at or below stepCount.
            return std::ceil(x * (def.stepCount + 1)) - 1.0;
        case kParamKindRange:
            // Linear map from 0..1 onto minValue..minValue + range, with one rounding through fma.
            // With a range of 50 and a minimum of -130, x = 0.5 gives -105. A negative range runs
            // the map the other way.
            return std::fma(x, def.range, def.minValue);
        default:
            // Reached only for a kind none of the cases names.
            return def.defaultValue;
    }
}


}  // namespace Tolmer
