// The oversampling table: the factor an up-sampling setting gives at a host
// rate, by the band the host rate falls in.
#pragma once

#include <cstdint>

#include "dsp/tables/ResamplerKernels.h"

namespace Tolmer {

// Top of the host rate's band of the oversampling table.
inline int32_t oversamplingBandTop(int32_t hostRate) {
    if (hostRate <= 65536) return 65536;
    if (hostRate <= 131072) return 131072;
    return 262144;
}

// Oversampling factor for the up-sampling setting s (list index) at a host rate.
inline int32_t oversamplingFactorFor(int32_t hostRate, double s) {
    int32_t band;
    if (hostRate <= 65536)
        band = 0;
    else if (hostRate <= 131072)
        band = 1;
    else if (hostRate <= 262144)
        band = 2;
    else
        return 1;
    int32_t exponent;
    if (s == 1.0)
        exponent = 1;
    else if (s == 2.0)
        exponent = 2;
    else if (s == 3.0)
        exponent = 3;
    else
        return 1;
    exponent -= band;
    return exponent > 0 ? (1 << exponent) : 1;
}

// The chain's latency in seconds at a host rate for an up-sampling setting, an
// SRC phase (0 minimum phase) and the cabinet on or off: the sum that the
// engine's stage set-ups form, in their order and precision. It is known as
// soon as the settings are asked for, before they are applied.
inline float chainLatencySeconds(int32_t hostRate, double upSampling, double srcPhase, bool cabinetOn) {
    if (hostRate <= 0) return 0.0f;
    const bool minimumPhase = srcPhase == 0.0;
    auto delay = [minimumPhase](ResamplerType type) {
        const ResamplerTypeInfo& info = kResamplerTypes[static_cast<size_t>(type)];
        return static_cast<float>(minimumPhase ? info.latencyMinimum : info.latencyLinear);
    };
    float seconds = 0.0f;
    const int32_t factor = oversamplingFactorFor(hostRate, upSampling);
    const int32_t overRate = hostRate * factor;
    switch (factor) {
        case 2: seconds += delay(kOversample2) / static_cast<float>(overRate); break;
        case 4: seconds += delay(kOversample4) / static_cast<float>(overRate); break;
        case 8: seconds += delay(kOversample8) / static_cast<float>(overRate); break;
        default: break;
    }
    int32_t internalRate = hostRate;
    if (overRate >= 65536 && cabinetOn) {
        ResamplerType type = kInternal16;
        int32_t down = 16;
        if (overRate < 131072) {
            type = kInternal2;
            down = 2;
        } else if (overRate < 262144) {
            type = kInternal4;
            down = 4;
        } else if (overRate < 524288) {
            type = kInternal8;
            down = 8;
        }
        internalRate = overRate / down;
        seconds += delay(type) / static_cast<float>(overRate);
    } else {
        // The down-sampler mirrors the up-sampler.
        seconds *= 2.0f;
    }
    switch (hostRate / internalRate) {
        case 2: seconds += delay(kInternal2) / static_cast<float>(hostRate); break;
        case 4: seconds += delay(kInternal4) / static_cast<float>(hostRate); break;
        case 8: seconds += delay(kInternal8) / static_cast<float>(hostRate); break;
        case 16: seconds += delay(kInternal16) / static_cast<float>(hostRate); break;
        default: break;
    }
    return seconds;
}

// The same latency counted exactly, in eighths of a host sample: each stage
// runs at the host rate times 1, 2, 4 or 8, so its delay in host samples is
// a whole number of eighths. The report in host samples is formed from this
// count, so that a sum that is whole in exact arithmetic stays whole (the
// float product of rate and seconds can fall just below it).
inline int64_t chainLatencyEighths(int32_t hostRate, double upSampling, double srcPhase, bool cabinetOn) {
    if (hostRate <= 0) return 0;
    const bool minimumPhase = srcPhase == 0.0;
    auto delay = [minimumPhase](ResamplerType type) -> int64_t {
        const ResamplerTypeInfo& info = kResamplerTypes[static_cast<size_t>(type)];
        return minimumPhase ? info.latencyMinimum : info.latencyLinear;
    };
    const int32_t factor = oversamplingFactorFor(hostRate, upSampling);
    const int64_t perOverSample = 8 / factor;  // eighths of a host sample per oversampled sample
    const int32_t overRate = hostRate * factor;
    int64_t eighths = 0;
    switch (factor) {
        case 2: eighths += delay(kOversample2) * perOverSample; break;
        case 4: eighths += delay(kOversample4) * perOverSample; break;
        case 8: eighths += delay(kOversample8) * perOverSample; break;
        default: break;
    }
    int32_t internalRate = hostRate;
    if (overRate >= 65536 && cabinetOn) {
        ResamplerType type = kInternal16;
        int32_t down = 16;
        if (overRate < 131072) {
            type = kInternal2;
            down = 2;
        } else if (overRate < 262144) {
            type = kInternal4;
            down = 4;
        } else if (overRate < 524288) {
            type = kInternal8;
            down = 8;
        }
        internalRate = overRate / down;
        eighths += delay(type) * perOverSample;
    } else {
        eighths *= 2;
    }
    switch (hostRate / internalRate) {
        case 2: eighths += delay(kInternal2) * 8; break;
        case 4: eighths += delay(kInternal4) * 8; break;
        case 8: eighths += delay(kInternal8) * 8; break;
        case 16: eighths += delay(kInternal16) * 8; break;
        default: break;
    }
    return eighths;
}

// The latency reported to the host, in host samples: with minimum-phase
// resamplers the whole samples of the delay (their delays are those of the
// kernels' peaks, the fraction is not yet heard), with linear-phase ones the
// nearest whole number, halves up.
inline uint32_t chainLatencyReportSamples(int32_t hostRate, double upSampling, double srcPhase, bool cabinetOn) {
    const int64_t eighths = chainLatencyEighths(hostRate, upSampling, srcPhase, cabinetOn);
    if (eighths <= 0) return 0;
    const int64_t samples = srcPhase == 0.0 ? eighths / 8 : (eighths + 4) / 8;
    return samples > 0xffffffffLL ? 0u : static_cast<uint32_t>(samples);
}

}  // namespace Tolmer
