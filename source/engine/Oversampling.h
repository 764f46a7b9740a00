// The oversampling table: the factor an up-sampling setting gives at a host
// rate, by the band the host rate falls in.
#pragma once

#include <cstdint>

#include "dsp/tables/ResamplerKernels.h"

namespace Tolmer {

// The highest host rate that the chain up-samples; above it the amp runs at
// the host rate.
inline constexpr int32_t kTopOversampledHostRate = 262144;

// Top of the host rate's band of the oversampling table.
inline int32_t oversamplingBandTop(int32_t hostRate) {
    if (hostRate <= 65536) return 65536;
    if (hostRate <= 131072) return 131072;
    return kTopOversampledHostRate;
}

// Oversampling factor for the up-sampling setting s (list index) at a host rate.
inline int32_t oversamplingFactorFor(int32_t hostRate, double s) {
    int32_t band;
    if (hostRate <= 65536)
        band = 0;
    else if (hostRate <= 131072)
        band = 1;
    else if (hostRate <= kTopOversampledHostRate)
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

// The up-sampler's kernel for an oversampling factor of 2, 4 or 8; false for
// a factor that runs no up-sampler.
inline bool oversamplerType(int32_t factor, ResamplerType* type) {
    switch (factor) {
        case 2: *type = kOversample2; return true;
        case 4: *type = kOversample4; return true;
        case 8: *type = kOversample8; return true;
        default: return false;
    }
}

// The kernel that divides a rate by 2, 4, 8 or 16 (the internal down-sampler
// and the output stage); false for any other ratio.
inline bool internalType(int32_t ratio, ResamplerType* type) {
    switch (ratio) {
        case 2: *type = kInternal2; return true;
        case 4: *type = kInternal4; return true;
        case 8: *type = kInternal8; return true;
        case 16: *type = kInternal16; return true;
        default: return false;
    }
}

// The internal down-sampling factor after the amp at an oversampled rate: 1
// below 65536 Hz or with the cabinet off (the down-sampler then mirrors the
// up-sampler), else the factor that brings the rate below 65536 Hz.
inline int32_t internalDownFactor(int32_t overRate, bool cabinetOn) {
    if (overRate < 65536 || !cabinetOn) return 1;
    if (overRate < 131072) return 2;
    if (overRate < 262144) return 4;
    if (overRate < 524288) return 8;
    return 16;
}

// The chain's latency at a host rate for an up-sampling setting, an SRC phase
// (0 minimum phase) and the cabinet on or off, summed stage by stage: each
// stage's kernel delay (in samples of the rate it runs at) goes to add(delay,
// rate in multiples of the host rate: 1, 2, 4 or 8); a down-sampler that
// mirrors the up-sampler goes to mirror().
template <typename Add, typename Mirror>
void forEachChainDelay(int32_t hostRate, double upSampling, double srcPhase, bool cabinetOn, Add add, Mirror mirror) {
    const bool minimumPhase = srcPhase == 0.0;
    auto delay = [minimumPhase](ResamplerType type) {
        const ResamplerTypeInfo& info = kResamplerTypes[static_cast<size_t>(type)];
        return minimumPhase ? info.latencyMinimum : info.latencyLinear;
    };
    const int32_t factor = oversamplingFactorFor(hostRate, upSampling);
    const int32_t overRate = hostRate * factor;
    ResamplerType type;
    if (oversamplerType(factor, &type)) add(delay(type), factor);
    int32_t internalRate = hostRate;
    const int32_t down = internalDownFactor(overRate, cabinetOn);
    if (down > 1 && internalType(down, &type)) {
        internalRate = overRate / down;
        add(delay(type), factor);
    } else {
        mirror();
    }
    if (internalType(hostRate / internalRate, &type)) add(delay(type), 1);
}

// The latency in seconds: the sum that the engine's stage set-ups form, in
// their order and precision. It depends on the settings alone, so the
// processor can answer the latency of settings it has received before the
// change fade applies them.
inline float chainLatencySeconds(int32_t hostRate, double upSampling, double srcPhase, bool cabinetOn) {
    if (hostRate <= 0) return 0.0f;
    float seconds = 0.0f;
    forEachChainDelay(
        hostRate, upSampling, srcPhase, cabinetOn,
        [&](auto delay, int32_t multiple) {
            seconds += static_cast<float>(delay) / static_cast<float>(hostRate * multiple);
        },
        [&] { seconds *= 2.0f; });
    return seconds;
}

// The same latency counted exactly, in eighths of a host sample: each stage
// runs at the host rate times 1, 2, 4 or 8, so its delay in host samples is
// a whole number of eighths. The report in host samples is formed from this
// count, so that a sum that is whole in exact arithmetic stays whole (the
// float product of rate and seconds can fall just below it).
inline int64_t chainLatencyEighths(int32_t hostRate, double upSampling, double srcPhase, bool cabinetOn) {
    if (hostRate <= 0) return 0;
    int64_t eighths = 0;
    forEachChainDelay(
        hostRate, upSampling, srcPhase, cabinetOn,
        [&](auto delay, int32_t multiple) { eighths += static_cast<int64_t>(delay) * (8 / multiple); },
        [&] { eighths *= 2; });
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
