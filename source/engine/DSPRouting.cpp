// Parameter routing: each id's change goes to its block, its ramp or its deferred slot.
#include "engine/DSP.h"

#include <algorithm>
#include <cmath>

#include "dsp/DspMath.h"

namespace Tolmer {

// Out-of-range ids are ignored, and setting ids act only when deferred. While settings wait,
// direct actions are skipped: applyWaitingSettings applies them all later through
// applyDirectParameters.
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
            // The ramp target is always updated. While settings wait, the gain, the room level or
            // the gate amount is also held, and the waiting settings finish it later.
            if (flags & kDspSettingsPending) {
                if (id == kParamInput || id == kParamOutput)
                    gains.hold(def.routeSlot);
                else if (id == kParamAmbience)
                    ambience.holdLevel();
                else if (id == kParamNoiseGate)
                    gate.holdAmount();
            }
            break;
        // Setting ids read their value from settings, others from values. Sub-slot 0 of the
        // topology slot stores the marker 1.0, which applyTopology tests and then sets to -1. A
        // fade is requested only when the target differs from the applied value.
        case kRouteDeferred: {
            const int slot = def.routeSlot;
            if (slot < 0 || slot >= kNumPendingSettings) return;
            const double plain = id >= kFirstSetting ? settings[id - kFirstSetting] : values[id];
            const double v = (slot == kPendingTopology && def.routeSubSlot == 0) ? 1.0 : plain;
            pending[slot].target = v;
            if (differs(v, pending[slot].applied)) {
                fade.request();
                flags |= kDspSettingsPending;
            }
            break;
        }
        // The settle is requested even while settings wait, so the amp settles once they are
        // applied.
        case kRouteDirectSettle:
            if (!held) applyDirectAction(id);
            flags |= kDspSettleRequested;
            break;
        default:
            break;
    }
}

// Gains are converted from dB by raising two to the value times kDbToLog2. Room level and gate
// amount are the value divided by the range width.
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

// Amp ids are designed for every domain only once a rate is set. The stereoizer turns on for any
// value not at or below 0.5, NaN included.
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
    gate.setThresholdDb(values[kParamGateThreshold]);
}

// The new type is marked applied before the host-rate check, so without a rate the gate is not
// changed.
template <typename T>
void CDSP<T>::applyGateType() {
    PendingSlot& slot = pending[kPendingGateType];
    if (!differs(slot.target, slot.applied)) return;
    slot.applied = slot.target;
    const int32_t hostRate = domainRates[kDomainHost].rate;
    if (hostRate <= 0) return;
    gate.applyType(listIndex(slot.applied), static_cast<double>(hostRate));
}

// Covers ids from max(from, 1) up to both to and kLastAmpParam; only direct and direct-settle
// routes act, which lets staged blocks apply ids in shares.
template <typename T>
void CDSP<T>::applyDirectParameters(int from, int to) {
    for (int id = std::max(from, 1); id < to && id <= kLastAmpParam; ++id) {
        const int32_t route = parameterDefinitions[id].route;
        if (route == kRouteDirect || route == kRouteDirectSettle)
            applyDirectAction(id);
    }
}

#define TOLMER_INSTANTIATE(T) \
    template void CDSP<T>::onParameterChanged(int); \
    template void CDSP<T>::onRampedParameterChanged(int); \
    template void CDSP<T>::applyDirectAction(int); \
    template void CDSP<T>::applyGateThreshold(); \
    template void CDSP<T>::applyGateType(); \
    template void CDSP<T>::applyDirectParameters(int, int);
TOLMER_INSTANTIATE(float)
TOLMER_INSTANTIATE(double)
#undef TOLMER_INSTANTIATE

}  // namespace Tolmer
