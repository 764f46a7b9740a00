// The parameter table: one record per parameter id, read by the processor,
// the controller, the DSP engine and the editor.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "params/KnobTable.h"
#include "params/ListValues.h"

namespace Tolmer {

enum ParameterId : int32_t {
    kParamFactoryPreset = 0,
    kParamBypass,
    kParamStereoizer,
    kParamInputSource,
    kParamUpSampling,
    kParamCabinetSim,
    kParamInput,
    kParamOutput,
    kParamGateType,
    kParamNoiseGate,
    kParamGateThreshold,  // 10
    kParamAmbience,
    kParamChMode,
    kParamAttenuator,
    kParamPresence,
    kParamBass,
    kParamMiddle,
    kParamTreble,
    kParamLoudness1,
    kParamLoudness2,
    kParamMaster,  // 20
    kParamPpiVolume,
    kParamLow,
    kParamHigh,
    kParamBoost,
    kParamPTubeBias,
    kParamPresenceType,
    kParamBypassMaster,
    kParamDumpingFactor,
    kParamR1,
    kParamR2,  // 30
    kParamR3,
    kParamR4,
    kParamR5,
    kParamR6,
    kParamR7,
    kParamR8,
    kParamR9,
    kParamR10,
    kParamR11,
    kParamR12,  // 40
    kParamR13,
    kParamR16,
    kParamR17,
    kParamR18,
    kParamR19,
    kParamR20,
    kParamR21,
    kParamR22,
    kParamR23,
    kParamR24,  // 50
    kParamR25,
    kParamR34,
    kParamR35,
    kParamR44,
    kParamR45,
    kParamR46,
    kParamVR3,
    kParamVR4,
    kParamVR4Master,
    kParamVR5,  // 60
    kParamVR6,
    kParamVR7,
    kParamVR8,
    kParamC1,
    kParamC2,
    kParamC3,
    kParamC4,
    kParamC5,
    kParamC6,
    kParamC7,  // 70
    kParamC8,
    kParamC9,
    kParamC10,
    kParamC26,
    kParamC12,
    kParamC27,
    kParamC14,
    kParamC15,
    kParamC16,
    kParamLanguage,  // 80
    kParamShowsTooltips,
    kParamZoom,
    kParamShowsPartsValue,
    kParamKnobMode,
    kParamSrcPhase,
    kParamLatencyNotification,
    kParamCyclicClearCaches,  // 87
    kNumParameters
};

// The amp's ids: from "Ch.Mode" to the last id before the settings.
inline constexpr int32_t kFirstAmpParam = kParamChMode;
inline constexpr int32_t kLastAmpParam = kParamLanguage - 1;
// A preset holds every id before the settings.
inline constexpr int32_t kNumPresetColumns = kParamLanguage;
inline constexpr int32_t kFirstSetting = kParamLanguage;
inline constexpr int32_t kNumSettings = kNumParameters - kFirstSetting;

// Four-character ids, first character in the most significant byte.
inline constexpr uint32_t kFactoryPresetListId = 0x70727374;  // 'prst'
inline constexpr uint32_t kResetParamId = 0x72657374;         // 'rest'

enum ParameterKind : int32_t {
    kParamKindPreset = 0,
    kParamKindSwitch = 1,
    kParamKindList = 2,
    kParamKindRange = 3,
};

enum ParamRoute : int32_t {
    kRouteDirect = 0,
    kRouteRamped = 1,
    kRouteDeferred = 2,
    kRouteDirectSettle = 4,
};

// The deferred-setting slots (route slot of the deferred ids).
enum PendingSetting : int32_t {
    kPendingBypass = 0,
    kPendingInputSource,
    kPendingUpSampling,
    kPendingCabinet,
    kPendingGateType,
    kPendingSrcPhase,
    kPendingTopology,
    kNumPendingSettings
};

// List-name tables; entry k names plain value k, the last entry the
// parameter's maximum.
inline constexpr auto inputSourceNames = std::to_array<std::string_view>({"Left", "Right", "Avg L+R", "Sum L+R"});
inline constexpr auto upSamplingNames =
    std::to_array<std::string_view>({"Off", "88.2/96kHz", "176.4/192kHz", "352.8/384kHz"});
inline constexpr auto cabinetSimNames =
    std::to_array<std::string_view>({"Off", "1960BX", "Empty", "Empty", "Empty", "Empty", "Empty", "Empty"});
inline constexpr auto gateTypeNames = std::to_array<std::string_view>({"Off", "Ph Keep", "Xover", "Attenuate"});
inline constexpr std::array<std::string_view, kNumChannelModes> chModeNames = {
    "Ch.1 High", "Ch.1 Low", "Ch.2 High", "Ch.2 Low", "Jump", "Parallel", "Cascade", "Ch.High", "Ch.Low"};
inline constexpr auto attenuatorNames =
    std::to_array<std::string_view>({"Bypass", "100%", "90%", "80%", "70%", "55%", "40%", "20%", "1%/5%"});
// "Attenuator" types by their list; kAttenuatorNone, past them, selects no
// load (the amp's type before its first update, or a value not a number).
inline constexpr int32_t kNumAttenuatorTypes = static_cast<int32_t>(attenuatorNames.size());
inline constexpr int32_t kAttenuatorNone = kNumAttenuatorTypes;
inline constexpr auto presenceTypeNames = std::to_array<std::string_view>({"1959/1987", "2203/2204"});
inline constexpr auto languageNames = std::to_array<std::string_view>({"English", "Japanese"});
inline constexpr auto zoomNames = std::to_array<std::string_view>({"100%", "125%", "150%", "175%", "200%"});
inline constexpr auto knobModeNames = std::to_array<std::string_view>({"Linear", "Circular"});
inline constexpr auto srcPhaseNames = std::to_array<std::string_view>({"Minimum Phase", "Linear Phase"});

struct ParameterDefinition {
    std::string_view name;
    int32_t kind;
    int32_t route;
    int32_t routeSlot;
    int32_t routeSubSlot;
    double maxValue;
    double minValue;
    double defaultValue;
    std::string_view unit;
    int32_t stepCount;
    bool notAvailable;
    double range;
    double rangeInverse;
    // The names of the values of a parameter the host sees as a list (entry
    // k names plain value k); empty for the others.
    std::span<const std::string_view> listNames;
    // The table an amp knob's plain value is read through; kNone for the
    // others (switches, lists, levels in dB and every id outside the amp).
    KnobTable knob = KnobTable::kNone;

    // Maximum before minimum; step count, range and inverse range are derived.
    constexpr ParameterDefinition(std::string_view name_, int32_t kind_, int32_t route_,
                                  int32_t slot_, int32_t subSlot_, double max_, double min_,
                                  double default_, std::string_view unit_, bool notAvailable_,
                                  std::span<const std::string_view> listNames_ = {})
        : name(name_), kind(kind_), route(route_), routeSlot(slot_), routeSubSlot(subSlot_),
          maxValue(max_), minValue(min_), defaultValue(default_), unit(unit_),
          stepCount(static_cast<int32_t>(max_ - min_)), notAvailable(notAvailable_),
          range(max_ - min_), rangeInverse(1.0 / (max_ - min_)), listNames(listNames_) {}

    // The record with the knob table of an amp knob.
    constexpr ParameterDefinition readThrough(KnobTable table) const {
        ParameterDefinition d = *this;
        d.knob = table;
        return d;
    }

    // The default as a normalized value.
    constexpr double normalizedDefault() const { return (defaultValue - minValue) * rangeInverse; }
};

// The maximum plain value of a list: the index of its last name.
constexpr double lastListValue(std::span<const std::string_view> names) {
    return static_cast<double>(names.size()) - 1.0;
}

extern const std::array<ParameterDefinition, kNumParameters> parameterDefinitions;

// The processor's conversion of a normalized value to a plain value for the
// switch, list and range kinds. A not-available id yields its default. A NaN
// gives 0 for a switch or a list and NaN for a range (the caller keeps the
// previous value then). Preset records are not converted here.
double normalizedToPlain(const ParameterDefinition& def, double normalized);
// A plain value as the host's normalized one, computed as the controller's
// parameter objects compute it (the same double for the same plain value).
inline double plainToNormalized(const ParameterDefinition& def, double plain) {
    return (plain - def.minValue) / def.range;
}

// Integer part of an applied list value, safe for any double (-1 when it is
// not a number or lies beyond +-1000).
inline int listIndex(double v) {
    if (!(v > -1000.0 && v < 1000.0)) return -1;
    return static_cast<int>(v);
}


}  // namespace Tolmer
