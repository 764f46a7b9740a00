// The oversampling table: the factor an up-sampling setting gives at a host
// rate, by the band the host rate falls in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/tables/ResamplerKernels.h"

namespace Tolmer {

// The rate below which the amp's post stage and the cabinet run: an
// oversampled rate at or above it is brought below it after the amp.
inline constexpr int32_t kInternalRateCeiling = 65536;

// The up-samplers of the resampler table (kOversample2..kOversample8, factors
// 2, 4, 8): up-sampling setting s (its list index, "Off" 0) asks for factor
// 2^s in the lowest band of host rates; each band of host rates above it,
// up to twice the last, takes one doubling less.
static_assert(kOversample2 == 0 && kOversample8 + 1 == kInternal16, "the up-samplers come first");
inline constexpr int32_t kNumOversamplingBands = kOversample8 + 1;

// The highest host rate that the chain up-samples; above it the amp runs at
// the host rate.
inline constexpr int32_t kTopOversampledHostRate = kInternalRateCeiling << (kNumOversamplingBands - 1);

// The band of a host rate that the chain up-samples: the first whose top is
// not below it.
inline int32_t oversamplingBand(int32_t hostRate) {
    int32_t band = 0;
    while (band < kNumOversamplingBands - 1 && (kInternalRateCeiling << band) < hostRate) ++band;
    return band;
}

// Top of the host rate's band of the oversampling table.
inline int32_t oversamplingBandTop(int32_t hostRate) { return kInternalRateCeiling << oversamplingBand(hostRate); }

// Oversampling factor for the up-sampling setting s (list index) at a host rate.
inline int32_t oversamplingFactorFor(int32_t hostRate, double s) {
    if (hostRate > kTopOversampledHostRate) return 1;
    int32_t exponent = 0;
    for (int32_t k = 1; k <= kNumOversamplingBands; ++k)
        if (s == static_cast<double>(k)) exponent = k;
    exponent -= oversamplingBand(hostRate);
    return exponent > 0 ? (1 << exponent) : 1;
}

// The type of the resampler table that changes the rate by `factor`: among
// the up-samplers (kOversample2..kOversample8) or the internal ones
// (kInternal16..kInternal2); false where the table has none.
inline bool resamplerTypeOf(int32_t factor, bool internal, ResamplerType* type) {
    for (int32_t t = 0; t < kNumResamplerTypes; ++t) {
        const bool isInternal = t > kOversample8;
        if (isInternal == internal && kResamplerTypes[static_cast<size_t>(t)].factor == factor) {
            *type = static_cast<ResamplerType>(t);
            return true;
        }
    }
    return false;
}

// The up-sampler's kernel for an oversampling factor; false for a factor
// that runs no up-sampler.
inline bool oversamplerType(int32_t factor, ResamplerType* type) { return resamplerTypeOf(factor, false, type); }

// The kernel that divides a rate by `ratio` (the internal down-sampler and
// the output stage); false for a ratio without one.
inline bool internalType(int32_t ratio, ResamplerType* type) { return resamplerTypeOf(ratio, true, type); }

// The internal down-sampling factor after the amp at an oversampled rate: 1
// below the ceiling or with the cabinet off (the down-sampler then mirrors
// the up-sampler), else the factor of the internal resamplers that brings the
// rate below the ceiling (their largest at most).
inline int32_t internalDownFactor(int32_t overRate, bool cabinetOn) {
    if (overRate < kInternalRateCeiling || !cabinetOn) return 1;
    int32_t factor = 2;
    ResamplerType type;
    while (overRate / factor >= kInternalRateCeiling && internalType(factor * 2, &type)) factor *= 2;
    return factor;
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

// The latency counted exactly, in eighths of a host sample: each stage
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
