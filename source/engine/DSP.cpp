#include "dsp/DSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "dsp/DspMath.h"
#include "dsp/FirConvolver.h"

namespace Tolmer {

namespace {

// 10^(v / 20) as a power of two.
constexpr double kDbToLog2 = 0.16609640474436813;

// Ordered and different; a NaN on either side counts as equal.
inline bool differs(double a, double b) { return a < b || a > b; }

// Integer part of an applied list value, safe for any double.
inline int listIndex(double v) {
    if (!(v > -1000.0 && v < 1000.0)) return -1;
    return static_cast<int>(v);
}

// Top of the host rate's band of the oversampling table.
inline int32_t bandTop(int32_t hostRate) {
    if (hostRate <= 65536) return 65536;
    if (hostRate <= 131072) return 131072;
    return 262144;
}

// Oversampling factor for the up-sampling setting s (list index) at a host rate.
inline int32_t factorFor(int32_t hostRate, double s) {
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

// Multiplies buf by one entry of a ramped set, ticking it per sample while it runs.
template <typename T>
void applyRampedGain(CRampedCoefs<T, 2>& set, int index, T* buf, int n) {
    int i = 0;
    for (; i < n && set.isRunning(index); ++i) buf[i] *= set.tickOne(index);
    const T g = set.current[index];
    for (; i < n; ++i) buf[i] *= g;
}

}  // namespace

template <typename T>
CDSP<T>::CDSP(const double* values_, const double* settings_, ParamList ampParams)
    : values(values_),
      settings(settings_),
      amp({&domainRates[kDomainHost].rate, &domainRates[kDomainOversampled].rate,
           &domainRates[kDomainInternal].rate},
          std::move(ampParams)),
      ambience(kAmbienceDescriptor, T(0.5)) {}

template <typename T>
CDSP<T>::~CDSP() = default;

template <typename T>
bool CDSP<T>::processCab(T*, int, bool silentIn) {
    return silentIn;
}

template <typename T>
void CDSP<T>::setCab(int) {
    cabinet.disable();
}

// --- Rates and buffers --------------------------------------------------------

template <typename T>
void CDSP<T>::setSampleRate(int hostRate) {
    // Only the listed rates are served; anything else would design filters
    // from a meaningless rate.
    if (!isSupportedSampleRate(hostRate)) return;
    if (hostRate == domainRates[kDomainHost].rate) return;
    domainRates[kDomainHost].rate = hostRate;

    if (!(flags & kDspRateSet)) {
        for (int id = 1; id < kNumParameters; ++id) onParameterChanged(id);
        if (domainRates[kDomainOversampled].rate == -1) domainRates[kDomainOversampled].rate = hostRate;
        if (domainRates[kDomainInternal].rate == -1) domainRates[kDomainInternal].rate = hostRate;
    }
    flags |= kDspRateSet;
    reconfigureDomain(kDomainHost);

    PendingSlot& up = pending[kPendingUpSampling];
    if (differs(up.target, up.applied)) up.applied = up.target;
    oversamplingFactor = factorFor(hostRate, up.applied);

    latencySeconds = 0.0f;
    setupUpsampler();
    setupDownsampler();
    setupOutputResampler();

    if (domainRates[kDomainOversampled].rate != domainRates[kDomainOversampled].appliedRate)
        reconfigureDomain(kDomainOversampled);
    if (domainRates[kDomainInternal].rate != domainRates[kDomainInternal].appliedRate)
        reconfigureDomain(kDomainInternal);

    // Buffers held from an activation at another rate would no longer hold
    // the oversampled block: they are sized again for the new rate.
    if (blockCapacity > 0) allocateBuffers(blockCapacity);
}

template <typename T>
void CDSP<T>::setupUpsampler() {
    const int32_t hostRate = domainRates[kDomainHost].rate;
    domainRates[kDomainOversampled].rate = hostRate;
    if (hostRate > 262144 && !upsampler.isEnabled()) return;
    domainRates[kDomainOversampled].rate = hostRate * oversamplingFactor;

    const bool minimumPhase = pending[kPendingSrcPhase].applied == 0.0;
    ResamplerType type;
    switch (oversamplingFactor) {
        case 2: type = kOversample2; break;
        case 4: type = kOversample4; break;
        case 8: type = kOversample8; break;
        default: upsampler.disable(); return;
    }
    float latency = 0.0f;
    upsampler.setup(type, minimumPhase, &latency, hostRate, 0);
    latencySeconds += latency / static_cast<float>(domainRates[kDomainOversampled].rate);
}

template <typename T>
void CDSP<T>::setupDownsampler() {
    const int32_t overRate = domainRates[kDomainOversampled].rate;
    const bool cabinetOn = pending[kPendingCabinet].applied != 0.0;
    if (overRate >= 65536 && cabinetOn) {
        ResamplerType type;
        int32_t factor;
        if (overRate < 131072) {
            type = kInternal2;
            factor = 2;
        } else if (overRate < 262144) {
            type = kInternal4;
            factor = 4;
        } else if (overRate < 524288) {
            type = kInternal8;
            factor = 8;
        } else {
            type = kInternal16;
            factor = 16;
        }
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

template <typename T>
void CDSP<T>::setupOutputResampler() {
    const int32_t hostRate = domainRates[kDomainHost].rate;
    const int32_t internalRate = domainRates[kDomainInternal].rate;
    if (internalRate <= 0) return;
    ResamplerType type;
    switch (hostRate / internalRate) {
        case 1: outputResampler.disable(); return;
        case 2: type = kInternal2; break;
        case 4: type = kInternal4; break;
        case 8: type = kInternal8; break;
        case 16: type = kInternal16; break;
        default: return;
    }
    const bool minimumPhase = pending[kPendingSrcPhase].applied == 0.0;
    float latency = 0.0f;
    outputResampler.setup(type, minimumPhase, &latency, hostRate, 0);
    latencySeconds += latency / static_cast<float>(hostRate);
}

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
        gains.setLength(RampLength<T>::fromSamples(static_cast<T>(roundHalfAway(rate * kGainRampSeconds))));
        gate.setSampleRate(rate);
        stereoizer.setSampleRate(rate);
        ambience.setSampleRate(rate);
        fade.setLength(RampLength<T>::fromSamples(static_cast<T>(roundHalfAway(rate * kChangeFadeSeconds))));
    }
    if (domain != kDomainInternal) d.appliedRate = d.rate;
    reconfigureAmpDomain(domain);
}

template <typename T>
void CDSP<T>::reconfigureAmpDomain(int domain) {
    for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
        amp.updateParam(id, domain);
        amp.snapParam(id, domain);
    }
    amp.setupRamps(domain);
    amp.setupFixedFilters(domain);
    if (domain == kDomainHost) {
        const T k = static_cast<T>(domainRates[kDomainHost].rate) * T(0.021507424742148017);
        const T c = k / (k + T(1));
        amp.outputDcBlocker.b0 = c;
        amp.outputDcBlocker.b1 = -c;
        amp.outputDcBlocker.a1 = -c;
    }
    amp.snapRamps(domain);
    amp.makeDomainIdle(domain);
}

template <typename T>
void CDSP<T>::allocateBuffers(int maxBlock) {
    if (!(flags & kDspRateSet) || maxBlock < 0) return;
    const int32_t hostRate = domainRates[kDomainHost].rate;
    const int32_t perSample = hostRate > 262144 ? 1 : 384000 / hostRate;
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
    // Samples per call: the output count of an interpolating stage, the
    // output count of the down-sampler.
    upsampler.prepare(maxBlock * upsampler.factor);
    downsampler.prepare(maxBlock / downsampler.factor);
    outputResampler.prepare(maxBlock * outputResampler.factor);

    int32_t cabinetBlock = maxBlock;
    if (outputResampler.isEnabled()) {
        const int32_t f = outputResampler.factor;
        cabinetBlock = (maxBlock + f - 1) / f;
    }
    cabinet.setBlockSize(cabinetBlock);
}

template <typename T>
void CDSP<T>::freeBuffers() {
    workBuffer.reset();
    workBufferSize = 0;
    blockCapacity = 0;
    upsampler.freeBuffers();
    downsampler.freeBuffers();
    outputResampler.freeBuffers();
    cabinet.freeBlocks();
}

// --- Parameters -----------------------------------------------------------------

template <typename T>
void CDSP<T>::onParameterChanged(int id) {
    if (id < 0 || id >= kNumParameters) return;
    const ParameterDefinition& def = parameterDefinitions[id];
    if (id >= kFirstSetting) {
        if (def.route != kRouteDeferred) return;
    }
    const bool held = (flags & kDspSettingsPending) != 0;
    switch (def.route) {
        case kRouteDirect:
            if (!held) applyDirectAction(id);
            break;
        case kRouteRamped:
            onRampedParameterChanged(id);
            if (flags & kDspSettingsPending) {
                if (id == kParamInput || id == kParamOutput)
                    gains.hold(def.routeSlot);
                else if (id == kParamAmbience)
                    ambience.holdLevel();
                else if (id == kParamNoiseGate)
                    gate.holdAmount();
            }
            break;
        case kRouteDeferred: {
            const int slot = def.routeSlot;
            if (slot < 0 || slot >= kNumPendingSettings) return;
            const double plain = id >= kFirstSetting ? settings[id - kFirstSetting] : values[id];
            const double v = (slot == kPendingTopology && def.routeSubSlot == 0) ? 1.0 : plain;
            pending[slot].target = v;
            if (differs(v, pending[slot].applied)) {
                fadeFlags |= kFadeRequested;
                flags |= kDspSettingsPending;
            }
            break;
        }
        case kRouteDirectPrepare:
            if (!held) applyDirectAction(id);
            flags |= kDspSettingsPending;
            break;
        case kRouteDirectSettle:
            if (!held) applyDirectAction(id);
            flags |= kDspSettleRequested;
            break;
        default:
            break;
    }
}

template <typename T>
void CDSP<T>::onRampedParameterChanged(int id) {
    const ParameterDefinition& def = parameterDefinitions[id];
    const double v = values[id];
    switch (id) {
        case kParamInput:
        case kParamOutput: {
            const T g = static_cast<T>(std::exp2(static_cast<T>(v) * static_cast<T>(kDbToLog2)));
            gains.setTarget(def.routeSlot, g);
            break;
        }
        case kParamAmbience:
            ambience.setLevel(static_cast<T>(v / (def.maxValue - def.minValue)));
            break;
        case kParamNoiseGate:
            gate.setAmount(static_cast<T>(v / (def.maxValue - def.minValue)));
            break;
        default:
            break;
    }
}

template <typename T>
void CDSP<T>::applyDirectAction(int id) {
    if (id >= kFirstAmpParam && id <= kLastAmpParam) {
        // The amp model designs from the domain rates; before the first rate
        // the rate set-up brings every id in.
        if (flags & kDspRateSet) amp.updateParam(id, kDomainAll);
        return;
    }
    if (id == kParamStereoizer) {
        const double v = values[id];
        stereoizer.setOn(!(v <= 0.5));
    } else if (id == kParamGateThreshold) {
        applyGateThreshold();
    }
}

template <typename T>
void CDSP<T>::applyGateThreshold() {
    if (!gate.isOn()) return;
    const T t = static_cast<T>(
        std::exp2(static_cast<T>(values[kParamGateThreshold]) * static_cast<T>(kDbToLog2)));
    gate.setThreshold(t);
}

template <typename T>
void CDSP<T>::applyGateType() {
    PendingSlot& slot = pending[kPendingGateType];
    if (!differs(slot.target, slot.applied)) return;
    slot.applied = slot.target;
    const int32_t hostRate = domainRates[kDomainHost].rate;
    if (hostRate <= 0) return;
    gate.applyType(listIndex(slot.applied), static_cast<double>(hostRate));
}

template <typename T>
bool CDSP<T>::applyPendingSettings() {
    // Nothing is designed from an unknown rate: the settings wait for it.
    if (!(flags & kDspRateSet)) return false;

    if (flags & kDspSettleRequested) {
        flags &= ~kDspSettleRequested;
        amp.settle();
    }
    if (!(flags & kDspSettingsPending)) return false;
    flags &= ~kDspSettingsPending;

    const float latencyBefore = pending[kPendingBypass].applied != 0.0 ? 0.0f : latencySeconds;
    const int32_t hostRate = domainRates[kDomainHost].rate;
    bool setupStages = false;

    PendingSlot& up = pending[kPendingUpSampling];
    if (differs(up.target, up.applied)) {
        up.applied = up.target;
        oversamplingFactor = factorFor(hostRate, up.applied);
        if (hostRate <= 262144) {
            if (oversamplingFactor > 1 || domainRates[kDomainOversampled].rate > bandTop(hostRate))
                setupStages = true;
        }
    }

    bool cabinetChanged = false;
    bool gateChanged = false;
    bool bypassChanged = false;
    PendingSlot& cab = pending[kPendingCabinet];
    if (differs(cab.target, cab.applied)) {
        setupStages = true;
        cabinetChanged = true;
    }
    if (differs(pending[kPendingGateType].target, pending[kPendingGateType].applied)) gateChanged = true;
    PendingSlot& src = pending[kPendingSrcPhase];
    if (differs(src.target, src.applied)) {
        src.applied = src.target;
        setupStages = true;
    }
    PendingSlot& bypass = pending[kPendingBypass];
    if (differs(bypass.target, bypass.applied)) {
        bypass.applied = bypass.target;
        bypassChanged = true;
    }
    PendingSlot& input = pending[kPendingInputSource];
    if (differs(input.target, input.applied)) input.applied = input.target;

    if (cabinetChanged && domainRates[kDomainInternal].rate > 0) {
        cab.applied = cab.target;
        setCab(listIndex(cab.applied));
    }
    if (setupStages) {
        latencySeconds = 0.0f;
        setupUpsampler();
        setupDownsampler();
        setupOutputResampler();
    }
    if (gateChanged) {
        applyGateType();
        onParameterChanged(kParamGateThreshold);
    }
    gate.finishAmount();
    if (!stereoizer.isIdle()) stereoizer.makeIdleAndClear();
    if (!ambience.isIdle()) ambience.makeIdleAndClear();
    ambience.finishLevel();

    PendingSlot& topology = pending[kPendingTopology];
    if (topology.target == 1.0) {
        for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id)
            if (parameterDefinitions[id].route == kRouteDeferred) amp.updateParam(id, kDomainAll);
        amp.settle();
        topology.target = -1.0;
    }

    reconfigureDomain(kDomainInternal);
    reconfigureDomain(kDomainOversampled);
    applyDirectParameters();
    gains.finishAll();

    if (!(flags & kDspLatencyChanged)) {
        const float latencyAfter = bypass.applied != 0.0 ? 0.0f : latencySeconds;
        if (latencyAfter != latencyBefore) flags |= kDspLatencyChanged;
    }
    return bypassChanged;
}

template <typename T>
void CDSP<T>::applyDirectParameters() {
    for (int id = 1; id <= kLastAmpParam; ++id) {
        const int32_t route = parameterDefinitions[id].route;
        if (route == kRouteDirect || route == kRouteDirectPrepare || route == kRouteDirectSettle)
            applyDirectAction(id);
    }
}

// --- Block path -----------------------------------------------------------------

template <typename T>
void CDSP<T>::mixInput(T* dst, T* const* in, int n, bool stereoIn) {
    if (n <= 0 || dst == nullptr || in == nullptr || in[0] == nullptr) return;
    const T* a = in[0];
    const T* b = stereoIn ? in[1] : nullptr;
    const int source = listIndex(pending[kPendingInputSource].applied);
    if (b == nullptr || source == 0) {
        if (dst != a) std::memmove(dst, a, static_cast<size_t>(n) * sizeof(T));
    } else if (source == 1) {
        if (dst != b) std::memmove(dst, b, static_cast<size_t>(n) * sizeof(T));
    } else if (source == 2) {
        for (int i = 0; i < n; ++i) dst[i] = (a[i] + b[i]) * T(0.5);
    } else {
        for (int i = 0; i < n; ++i) dst[i] = a[i] + b[i];
    }
    // A non-finite sample becomes 0 and an absurdly large one is limited, so
    // that no filter state downstream can be poisoned.
    for (int i = 0; i < n; ++i) {
        const T x = dst[i];
        if (!(std::fabs(x) <= kInputLimit)) dst[i] = std::isfinite(x) ? std::copysign(kInputLimit, x) : T(0);
    }
    applyRampedGain(gains, 0, dst, n);
}

template <typename T>
void CDSP<T>::processChain(T* buf, int n, int32_t* silence) {
    if (n <= 0 || buf == nullptr || silence == nullptr) return;
    if (blockCapacity <= 0) {
        // No buffers: nothing can run, the block is silence.
        std::memset(buf, 0, static_cast<size_t>(n) * sizeof(T));
        *silence |= kSilentStage;
        return;
    }
    // A block longer than the activation size runs in pieces of that size; the
    // chain's output is silent only when every piece was.
    const int32_t inputBits = *silence & (kSilentInput0 | kSilentInput1);
    bool allSilent = true;
    for (int offset = 0; offset < n; offset += blockCapacity) {
        const int len = std::min<int>(blockCapacity, n - offset);
        *silence = (*silence & ~kSilentStage) | inputBits;
        runChainPiece(buf + offset, len, silence);
        allSilent = allSilent && (*silence & kSilentStage) != 0;
    }
    *silence = allSilent ? (*silence | kSilentStage) : (*silence & ~kSilentStage);
}

template <typename T>
void CDSP<T>::runChainPiece(T* buf, int n, int32_t* silence) {
    bool silent = (*silence & kSilentInput0) && (*silence & kSilentInput1);

    silent = gate.process(buf, n, silent);
    silent = amp.runStage(kDomainHost, buf, n, silent);

    const bool upEnabled = upsampler.isEnabled();
    T* over = upEnabled ? workBuffer.get() : buf;
    int m = n;
    silent = upsampler.process(over, buf, n, silent, &m, upEnabled, false);
    silent = amp.runStage(kDomainOversampled, over, m, silent);
    int k = m;
    silent = downsampler.process(buf, over, m, silent, &k, upEnabled, false);
    silent = amp.runStage(kDomainInternal, buf, k, silent);
    silent = processCab(buf, k, silent);
    int count = n;
    silent = outputResampler.process(buf, buf, n, silent, &count, true, true);
    silent = amp.runOutputSections(buf, n, silent);

    *silence = silent ? (*silence | kSilentStage) : (*silence & ~kSilentStage);

    if (amp.flags & kFxUnstable) {
        if (fadeFlags & kFadeAtBottom) {
            fade.setTarget(T(1));
            fadeFlags &= ~kFadeFalling;
            flags |= kDspSettleRequested;
        } else if (!(fadeFlags & kFadeFalling)) {
            fadeFlags |= kFadeRequested;
            flags |= kDspSettleRequested;
        }
    }
}

template <typename T>
void CDSP<T>::processOutput(T* const* out, int n, bool stereoOut, int32_t* silence) {
    if (n <= 0 || out == nullptr || out[0] == nullptr || silence == nullptr) return;
    if (stereoOut && out[1] == nullptr) stereoOut = false;
    if (blockCapacity <= 0) {
        std::memset(out[0], 0, static_cast<size_t>(n) * sizeof(T));
        if (stereoOut) std::memset(out[1], 0, static_cast<size_t>(n) * sizeof(T));
        *silence |= kSilentStage;
        return;
    }
    const bool chainSilent = (*silence & kSilentStage) != 0;
    bool dropped = false;
    bool allSilent = true;
    for (int offset = 0; offset < n; offset += blockCapacity) {
        const int len = std::min<int>(blockCapacity, n - offset);
        T* ch0 = out[0] + offset;
        if (dropped) {
            std::memset(ch0, 0, static_cast<size_t>(len) * sizeof(T));
        } else {
            applyRampedGain(gains, 1, ch0, len);
            T* const fadeChannels[1] = {ch0};
            dropped = changeFade(fadeChannels, 1, len);
        }
        bool silent = chainSilent;
        if (stereoOut) {
            T* ch1 = out[1] + offset;
            T* dry = workBuffer.get();
            std::memcpy(dry, ch0, static_cast<size_t>(len) * sizeof(T));
            silent = stereoizer.process(ch1, ch0, len, chainSilent);
            if (!ambience.processStereo(ch0, ch1, dry, len, chainSilent)) silent = false;
        } else {
            silent = ambience.processMono(ch0, len, chainSilent);
        }
        allSilent = allSilent && silent;
    }
    *silence = allSilent ? (*silence | kSilentStage) : (*silence & ~kSilentStage);
}

template <typename T>
void CDSP<T>::processChangeFade(T* const* ch, int n) {
    if (ch == nullptr || ch[0] == nullptr) return;
    changeFade(ch, ch[1] != nullptr ? 2 : 1, n);
}

template <typename T>
void CDSP<T>::processChangeFadeMono(T* const* ch, int n) {
    if (ch == nullptr || ch[0] == nullptr) return;
    changeFade(ch, 1, n);
}

template <typename T>
bool CDSP<T>::changeFade(T* const* ch, int channels, int n) {
    // The previous call ended on the fade's bottom: whatever was requested
    // since is applied now, while the output is still at 0, and the fade goes
    // on rising. Aiming it at 0 again from there would leave it stopped at 0
    // with the bottom flag stuck: the output would jump to full gain and every
    // later setting would switch without a fade.
    const bool atBottom = (fadeFlags & kFadeAtBottom) != 0;
    if (atBottom && applyPendingSettings()) {
        // The output mode flipped: this block was made in the old one.
        for (int c = 0; c < channels; ++c)
            if (n > 0) std::memset(ch[c], 0, static_cast<size_t>(n) * sizeof(T));
        fadeFlags &= ~kFadeRequested;
        return n > 0;
    }
    if (fadeFlags & kFadeRequested) {
        fadeFlags &= ~kFadeRequested;
        if (!(fadeFlags & kFadeFalling) && !atBottom) {
            fade.target = T(0);
            fade.count = 0;
            if (fade.current != T(0)) {
                fade.step = -fade.current * fade.recip;
                fade.running = true;
                fadeFlags |= kFadeFalling;
            } else {
                fade.step = T(0);
                fade.running = false;
            }
        }
    }
    if (n <= 0 || !fade.running) return false;

    for (int i = 0; i < n; ++i) {
        if (fade.running) {
            fade.current += fade.step;
            fade.count += 1;
            if (fade.count >= fade.length) {
                fade.current = fade.target;
                fade.step = T(0);
                fade.count = 0;
                fade.running = false;
                if (fadeFlags & kFadeFalling)
                    fadeFlags |= kFadeAtBottom;
                else
                    fadeFlags &= ~kFadeAtBottom;
            } else {
                fadeFlags &= ~kFadeAtBottom;
            }
        } else {
            fadeFlags &= ~kFadeAtBottom;
        }
        const T g = fade.current;
        for (int c = 0; c < channels; ++c) ch[c][i] *= g;

        if ((fadeFlags & kFadeAtBottom) && (fadeFlags & kFadeFalling)) {
            amp.flags &= ~kFxUnstable;
            fade.setTarget(T(1));
            fadeFlags &= ~kFadeFalling;
            if (applyPendingSettings()) {
                for (int c = 0; c < channels; ++c)
                    std::memset(ch[c] + i + 1, 0, static_cast<size_t>(n - i - 1) * sizeof(T));
                return true;
            }
        }
    }
    return false;
}

template <typename T>
void CDSP<T>::clearResampler(CResamplerStage<T>& stage) {
    stage.clear();
    // An idle stage keeps its place on its grid; all three start again from
    // position 0, so that the down-sampler's grid and the output resampler's
    // stay in step (an idle stage's history holds only silence).
    stage.engine.reset();
}

template <typename T>
void CDSP<T>::clearStages() {
    clearResampler(upsampler);
    clearResampler(downsampler);
    clearResampler(outputResampler);
    amp.snapRamps(kDomainHost);
    amp.snapRamps(kDomainOversampled);
    amp.snapRamps(kDomainInternal);
    amp.trackers[kFxOutputTracker].makeIdle();
    if (amp.flags & kFxUnstable) amp.outputLowPass.reset();
    if (!gate.isIdle()) gate.makeIdleAndClear();
    if (!cabinet.isIdle()) cabinet.makeIdleAndClear();
    if (!stereoizer.isIdle()) stereoizer.makeIdleAndClear();
    if (!ambience.isIdle()) ambience.makeIdleAndClear();
    if (ambience.getWetLevel().running) ambience.finishLevel();
}

template <typename T>
void CDSP<T>::resetState() {
    fade.current = T(1);
    fade.target = T(1);
    fade.step = T(0);
    fade.count = 0;
    fade.running = false;
    fadeFlags = 0;
    clearStages();
}

template class CDSP<float>;
template class CDSP<double>;

}  // namespace Tolmer
