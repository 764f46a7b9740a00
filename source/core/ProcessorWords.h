// Small shared enums and constants used across the plug-in core and the signal chain.
#pragma once

#include <array>
#include <cstdint>

namespace Tolmer {

// The rate domains of the signal chain.
enum RateDomain : int32_t {
    kDomainHost = 0,         // the host rate
    kDomainOversampled = 1,  // host rate x oversampling factor (1, 2, 4 or 8)
    kDomainInternal = 2,     // rate of the post stage and the cabinet
    kDomainAll = 3,          // all domains
};

// Bits with which the processor and the chain pass silence along.
enum SilenceBits : int32_t {
    kSilentInput0 = 1,
    kSilentInput1 = 2,
    kSilentStage = 4,
};

// Processor::status bits.
enum StatusBits : int32_t {
    kStatusSampleRateOk = 1,
};

// Processor::busFlags bits.
enum BusFlags : int32_t {
    kBusInputStereo = 1,
    kBusOutputStereo = 2,
};

// The host rates the chain runs at (integer part of the host's rate).
inline constexpr std::array<int32_t, 10> kSupportedSampleRates = {
    44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};

constexpr bool isSupportedSampleRate(int32_t rate) {
    for (int32_t r : kSupportedSampleRates)
        if (r == rate) return true;
    return false;
}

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
