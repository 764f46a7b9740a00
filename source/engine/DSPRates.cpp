// Rates and buffers: the domain rates, the resamplers' set-up and the block buffers.
#include "engine/DSP.h"

#include <new>

#include "dsp/DspMath.h"
#include "engine/Oversampling.h"

namespace Tolmer {

// Returns early on an unsupported rate or on the rate already in use. Otherwise it stores the
// rate, builds the three resamplers and the rate domains from it, and sizes the buffers again if
// an activation already holds them.
template <typename T>
void CDSP<T>::setSampleRate(int hostRate) {
    // Only the listed rates are served; anything else would design filters
    // from a meaningless rate.
    if (!isSupportedSampleRate(hostRate)) return;
    if (hostRate == domainRates[kDomainHost].rate) return;
    domainRates[kDomainHost].rate = hostRate;

    // On the first supported rate, every id from 1 is replayed through onParameterChanged so that
    // deferred slots get their targets. Oversampled and internal rates still at -1 start equal to
    // the host rate.
    if (!(flags & kDspRateSet)) {
        for (int id = 1; id < kNumParameters; ++id) onParameterChanged(id);
        if (domainRates[kDomainOversampled].rate == -1) domainRates[kDomainOversampled].rate = hostRate;
        if (domainRates[kDomainInternal].rate == -1) domainRates[kDomainInternal].rate = hostRate;
    }
    flags |= kDspRateSet;
    reconfigureDomain(kDomainHost);

    // The up-sampling choice is taken at once rather than waiting for the change fade, because the
    // resamplers are rebuilt right here.
    PendingSlot& up = pending[kPendingUpSampling];
    if (differs(up.target, up.applied)) up.applied = up.target;
    oversamplingFactor = oversamplingFactorFor(hostRate, up.applied);

    // Each setup call adds its own delay in seconds, so the sum is zeroed first; the
    // down-sampler's mirror case relies on it holding only the up-sampler's share.
    latencySeconds = 0.0f;
    setupUpsampler();
    setupDownsampler();
    setupOutputResampler();

    // The setup calls may have moved these two rates. Only a domain whose rate differs from its
    // applied one is reconfigured.
    if (domainRates[kDomainOversampled].rate != domainRates[kDomainOversampled].appliedRate)
        reconfigureDomain(kDomainOversampled);
    if (domainRates[kDomainInternal].rate != domainRates[kDomainInternal].appliedRate)
        reconfigureDomain(kDomainInternal);

    // Buffers held from an activation at another rate would no longer hold
    // the oversampled block: they are sized again for the new rate.
    if (blockCapacity > 0) allocateBuffers(blockCapacity);
}

// The oversampled rate is the host rate times the factor, e.g. 48000 × 4 = 192000. Above
// kTopOversampledHostRate, with the up-sampler off, it stays at the host rate.
template <typename T>
void CDSP<T>::setupUpsampler() {
    const int32_t hostRate = domainRates[kDomainHost].rate;
    domainRates[kDomainOversampled].rate = hostRate;
    if (hostRate > kTopOversampledHostRate && !upsampler.isEnabled()) return;
    domainRates[kDomainOversampled].rate = hostRate * oversamplingFactor;

    // An applied SRC phase of 0 selects minimum phase, as in the other two setups.
    const bool minimumPhase = pending[kPendingSrcPhase].applied == 0.0;
    ResamplerType type;
    if (!oversamplerType(oversamplingFactor, &type)) {
        upsampler.disable();
        return;
    }
    float latency = 0.0f;
    upsampler.setup(type, minimumPhase, &latency, hostRate, 0);
    // The delay comes in samples at the oversampled rate; dividing by that rate turns it into
    // seconds.
    latencySeconds += latency / static_cast<float>(domainRates[kDomainOversampled].rate);
}

// With a type for the down factor, the internal rate is the oversampled rate divided by it.
// Without one, the internal rate falls back to the host rate.
template <typename T>
void CDSP<T>::setupDownsampler() {
    const int32_t overRate = domainRates[kDomainOversampled].rate;
    const bool cabinetOn = pending[kPendingCabinet].applied != 0.0;
    const int32_t factor = internalDownFactor(overRate, cabinetOn);
    ResamplerType type;
    if (internalType(factor, &type)) {
        domainRates[kDomainInternal].rate = overRate / factor;
        const bool minimumPhase = pending[kPendingSrcPhase].applied == 0.0;
        float latency = 0.0f;
        downsampler.setup(type, minimumPhase, &latency, overRate, 0);
        latencySeconds += latency / static_cast<float>(overRate);
        return;
    }
    // The down-sampler mirrors the up-sampler and doubles its delay.
    domainRates[kDomainInternal].rate = domainRates[kDomainHost].rate;
    latencySeconds *= 2.0f;
    downsampler.mirrorOf(upsampler);
}

// The ratio uses integer division, e.g. host 96000 over internal 48000 gives 2. A ratio of 1 turns
// the stage off, and a ratio with no type leaves the stage as it was.
template <typename T>
void CDSP<T>::setupOutputResampler() {
    const int32_t hostRate = domainRates[kDomainHost].rate;
    const int32_t internalRate = domainRates[kDomainInternal].rate;
    if (internalRate <= 0) return;
    if (hostRate / internalRate == 1) {
        outputResampler.disable();
        return;
    }
    ResamplerType type;
    if (!internalType(hostRate / internalRate, &type)) return;
    const bool minimumPhase = pending[kPendingSrcPhase].applied == 0.0;
    float latency = 0.0f;
    outputResampler.setup(type, minimumPhase, &latency, hostRate, 0);
    latencySeconds += latency / static_cast<float>(hostRate);
}

// Does nothing when the domain's applied rate already matches. The amp is told of every domain
// that changes.
template <typename T>
void CDSP<T>::reconfigureDomain(int domain) {
    DomainRate& d = domainRates[domain];
    if (d.appliedRate == d.rate) return;
    if (domain == kDomainInternal) {
        d.appliedRate = d.rate;
        setCab(listIndex(pending[kPendingCabinet].applied));
        cabinet.setSampleRate(static_cast<double>(d.rate));
    } else if (domain == kDomainHost) {
        const double rate = static_cast<double>(d.rate);
        // Ramp lengths are seconds times the rate, rounded half away from zero; e.g. 0.02 s at
        // 48000 would give 960 samples.
        gains.setLength(RampLength<T>::fromSamples(static_cast<T>(roundHalfAway(rate * kGainRampSeconds))));
        gate.setSampleRate(rate);
        stereoizer.setSampleRate(rate);
        ambience.setSampleRate(rate);
        fade.setLength(RampLength<T>::fromSamples(static_cast<T>(roundHalfAway(rate * kChangeFadeSeconds))));
    }
    if (domain != kDomainInternal) d.appliedRate = d.rate;
    amp.reconfigure(domain);
}

// The work buffer holds maxBlock × 384000 / hostRate samples, e.g. 512 × 8 = 4096 at 48000, or one
// per sample above the top oversampled rate. It is reallocated only when that size changes. A
// failed or zero-size allocation leaves blockCapacity at 0, which the block path turns into
// silence.
template <typename T>
void CDSP<T>::allocateBuffers(int maxBlock) {
    if (!(flags & kDspRateSet) || maxBlock < 0) return;
    const int32_t hostRate = domainRates[kDomainHost].rate;
    const int32_t perSample = hostRate > kTopOversampledHostRate ? 1 : 384000 / hostRate;
    const int32_t size = maxBlock * perSample;
    if (size != workBufferSize || !workBuffer) {
        workBuffer.reset();
        workBufferSize = 0;
        if (size > 0) {
            workBuffer.reset(new (std::nothrow) T[static_cast<size_t>(size)]());
            if (workBuffer) workBufferSize = size;
        }
    }
    blockCapacity = workBuffer ? maxBlock : 0;

    // The stages' memory is reserved for every kernel they may be given, so
    // that settings applied at the bottom of the change fade allocate nothing.
    upsampler.reserve();
    downsampler.reserve();
    outputResampler.reserve();
    upsampler.prepare();
    downsampler.prepare();
    outputResampler.prepare();

    // With the output resampler on, the cabinet runs at the lower rate, so its block is rounded
    // up: 513 with factor 2 gives 257.
    int32_t cabinetBlock = maxBlock;
    if (outputResampler.isEnabled()) {
        const int32_t f = outputResampler.factor;
        cabinetBlock = (maxBlock + f - 1) / f;
    }
    cabinet.setBlockSize(cabinetBlock);
}

// A blockCapacity of 0 makes processChain and processOutput emit zeros until buffers are allocated
// again.
template <typename T>
void CDSP<T>::freeBuffers() {
    workBuffer.reset();
    workBufferSize = 0;
    blockCapacity = 0;
    cabinet.freeBlocks();
}

#define TOLMER_INSTANTIATE(T) \
    template void CDSP<T>::setSampleRate(int); \
    template void CDSP<T>::setupUpsampler(); \
    template void CDSP<T>::setupDownsampler(); \
    template void CDSP<T>::setupOutputResampler(); \
    template void CDSP<T>::reconfigureDomain(int); \
    template void CDSP<T>::allocateBuffers(int); \
    template void CDSP<T>::freeBuffers();
TOLMER_INSTANTIATE(float)
TOLMER_INSTANTIATE(double)
#undef TOLMER_INSTANTIATE

}  // namespace Tolmer
