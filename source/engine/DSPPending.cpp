// Deferred settings: applied together at the bottom of the change fade (or while the chain is silent).
#include "engine/DSP.h"

#include <algorithm>

#include "dsp/DspMath.h"
#include "engine/Oversampling.h"

namespace Tolmer {

namespace {

// True when a deferred setting waits with a value other than the one in use.
bool waiting(const PendingSlot& slot) { return differs(slot.target, slot.applied); }

// How many direct ids a block of n samples brings in while settings are
// staged: a redesign of every amp part costs some ten blocks of 32 samples
// of playing, so such blocks take it in ten shares, blocks of 64 in seven,
// and blocks of 400 samples or more at once; the settle that follows takes
// a block of its own.
int32_t directIdsPerBlock(int n) { return std::max(8, n / 5); }

// Puts a waiting value in use; true when there was one.
bool take(PendingSlot& slot) {
    if (!waiting(slot)) return false;
    slot.applied = slot.target;
    return true;
}

}  // namespace

template <typename T>
bool CDSP<T>::applyPendingSettings() {
    // Nothing is designed from an unknown rate: the settings wait for it.
    if (!(flags & kDspRateSet)) return false;
    // Called outside the staged blocks (a silent block, a reset): what is
    // staged goes in at once and the fade, resting at its bottom, rises.
    if (stagedDirectId > 0) {
        finishStagedSettings();
        fade.rise();
    }

    const bool bypassChanged = (flags & kDspSettingsPending) && applyWaitingSettings();
    // The amp settles last, on every value it now has: the direct values held
    // back while settings waited (a "Presence Type" or an "R18" among them)
    // move the operating point as much as the wiring does.
    if (flags & kDspSettleRequested) {
        flags &= ~kDspSettleRequested;
        amp.settle();
    }
    return bypassChanged;
}

template <typename T>
bool CDSP<T>::stageSettings(int n) {
    // A new wiring redesigns every amp part (applyTopology, then every
    // direct value): the heavy case, and the one staged.
    if (!(flags & kDspRateSet) || !(flags & kDspSettingsPending) || pending[kPendingTopology].target != 1.0) return false;
    if (directIdsPerBlock(n) > kLastAmpParam || waiting(pending[kPendingBypass])) return false;
    applyWaitingSettings(true);
    return true;
}

template <typename T>
bool CDSP<T>::continueStagedSettings(int n, bool* flipped) {
    if (stagedDirectId <= kLastAmpParam) {
        const int32_t next = std::min(stagedDirectId + directIdsPerBlock(n), kLastAmpParam + 1);
        applyDirectParameters(stagedDirectId, next);
        stagedDirectId = next;
        return false;
    }
    // The last share, a block of its own: the amp settles on every value and
    // whatever was asked for meanwhile goes in too.
    finishStagedSettings();
    amp.flags &= ~kFxUnstable;
    *flipped = applyPendingSettings();
    return true;
}

template <typename T>
void CDSP<T>::finishStagedSettings() {
    if (stagedDirectId <= 0) return;
    applyDirectParameters(stagedDirectId);
    stagedDirectId = 0;
    gains.finishAll();
}

template <typename T>
bool CDSP<T>::applyWaitingSettings(bool stageDirect) {
    flags &= ~kDspSettingsPending;

    const float latencyBefore = reportedLatencySeconds();
    // The up-sampling, the SRC phase, the bypass and the input source are put
    // in use at once; the cabinet and the gate type once the stages are known.
    bool setupStages = takeUpSampling();
    const bool cabinetChanged = waiting(pending[kPendingCabinet]);
    const bool gateChanged = waiting(pending[kPendingGateType]);
    setupStages = take(pending[kPendingSrcPhase]) || cabinetChanged || setupStages;
    const bool bypassChanged = take(pending[kPendingBypass]);
    take(pending[kPendingInputSource]);

    if (cabinetChanged) applyCabinet();
    if (setupStages) setupResamplerStages();
    if (gateChanged) {
        applyGateType();
        onParameterChanged(kParamGateThreshold);
    }
    restOutputEffects();
    applyTopology();

    reconfigureDomain(kDomainInternal);
    reconfigureDomain(kDomainOversampled);
    if (stageDirect) {
        stagedDirectId = 1;
    } else {
        applyDirectParameters();
        gains.finishAll();
    }

    if (!(flags & kDspLatencyChanged) && reportedLatencySeconds() != latencyBefore) flags |= kDspLatencyChanged;
    return bypassChanged;
}

template <typename T>
float CDSP<T>::reportedLatencySeconds() const {
    return pending[kPendingBypass].applied != 0.0 ? 0.0f : latencySeconds;
}

template <typename T>
bool CDSP<T>::takeUpSampling() {
    PendingSlot& up = pending[kPendingUpSampling];
    if (!take(up)) return false;
    const int32_t hostRate = domainRates[kDomainHost].rate;
    oversamplingFactor = oversamplingFactorFor(hostRate, up.applied);
    if (hostRate > kTopOversampledHostRate) return false;
    return oversamplingFactor > 1 || domainRates[kDomainOversampled].rate > oversamplingBandTop(hostRate);
}

template <typename T>
void CDSP<T>::applyCabinet() {
    // Without an internal rate the cabinet waits for the rate set-up.
    if (domainRates[kDomainInternal].rate <= 0) return;
    PendingSlot& cab = pending[kPendingCabinet];
    cab.applied = cab.target;
    setCab(listIndex(cab.applied));
}

template <typename T>
void CDSP<T>::setupResamplerStages() {
    latencySeconds = 0.0f;
    setupUpsampler();
    setupDownsampler();
    setupOutputResampler();
}

template <typename T>
void CDSP<T>::restOutputEffects() {
    gate.finishAmount();
    if (!stereoizer.isIdle()) stereoizer.makeIdleAndClear();
    if (!ambience.isIdle()) ambience.makeIdleAndClear();
    ambience.finishLevel();
}

template <typename T>
void CDSP<T>::applyTopology() {
    PendingSlot& topology = pending[kPendingTopology];
    if (topology.target != 1.0) return;
    for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id)
        if (parameterDefinitions[id].route == kRouteDeferred) amp.updateParam(id, kDomainAll);
    flags |= kDspSettleRequested;
    topology.target = -1.0;
}

#define TOLMER_INSTANTIATE(T) \
    template bool CDSP<T>::applyPendingSettings(); \
    template bool CDSP<T>::applyWaitingSettings(bool); \
    template bool CDSP<T>::stageSettings(int); \
    template bool CDSP<T>::continueStagedSettings(int, bool*); \
    template void CDSP<T>::finishStagedSettings(); \
    template float CDSP<T>::reportedLatencySeconds() const; \
    template bool CDSP<T>::takeUpSampling(); \
    template void CDSP<T>::applyCabinet(); \
    template void CDSP<T>::setupResamplerStages(); \
    template void CDSP<T>::restOutputEffects(); \
    template void CDSP<T>::applyTopology();
TOLMER_INSTANTIATE(float)
TOLMER_INSTANTIATE(double)
#undef TOLMER_INSTANTIATE

}  // namespace Tolmer
