// Deferred settings: applied together at the bottom of the change fade (or while the chain is silent).
#include "engine/DSP.h"

#include "dsp/DspMath.h"
#include "engine/Oversampling.h"

namespace Tolmer {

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
        oversamplingFactor = oversamplingFactorFor(hostRate, up.applied);
        if (hostRate <= 262144) {
            if (oversamplingFactor > 1 || domainRates[kDomainOversampled].rate > oversamplingBandTop(hostRate))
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

#define TOLMER_INSTANTIATE(T) \
    template bool CDSP<T>::applyPendingSettings();
TOLMER_INSTANTIATE(float)
TOLMER_INSTANTIATE(double)
#undef TOLMER_INSTANTIATE

}  // namespace Tolmer
