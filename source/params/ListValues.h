// Values of the list parameters that the engine and the amp model read by name.
#pragma once

#include <cstdint>

namespace Tolmer {

// Values of the list parameter "Input Source".
enum InputSource : int32_t {
    kInputLeft = 0,     // "Left"
    kInputRight = 1,    // "Right"
    kInputAverage = 2,  // "Avg L+R"
    kInputSum = 3,      // "Sum L+R"
};

// Values of the list parameter "Ch.Mode".
enum ChannelMode : int32_t {
    kChMode1High = 0,
    kChMode1Low,
    kChMode2High,
    kChMode2Low,
    kChModeJump,
    kChModeParallel,
    kChModeCascade,
    kChModeHigh,
    kChModeLow,
};
inline constexpr int32_t kNumChannelModes = kChModeLow + 1;

// Values of the list parameter "Attenuator" (0 bypass, 1..8 the loads).
enum AttenuatorType : int32_t {
    kAttenuatorBypass = 0,
};

// Values of the list parameter "Presence Type".
enum PresenceType : int32_t {
    kPresenceTypeA = 0,  // "1959/1987"
    kPresenceTypeB = 1,  // "2203/2204"
};

}  // namespace Tolmer
