// The noise gate: the first stage of the chain, in place at the host rate. It
// lowers the signal, or the parts of its spectrum, that stay below the
// threshold. Three modes:
//   0: one full-band gain;
//   1: cascaded gated low-pass sections whose pass-through keeps the phase;
//   2: a three-band split (below 500 Hz, 500 to 1450 Hz, above 1450 Hz) with a
//      gain per band; a band opens when it or a higher band is above threshold.
#pragma once

#include <cstdint>

#include "dsp/FilterSections.h"
#include "dsp/IdleTracker.h"
#include "dsp/RampedCoefs.h"

namespace Tolmer {

// Values of the list setting "Gate Type".
enum GateType : int32_t {
    kGateTypeOff = 0,        // "Off"
    kGateTypePhKeep = 1,     // "Ph Keep": mode 1
    kGateTypeXover = 2,      // "Xover": mode 2
    kGateTypeAttenuate = 3,  // "Attenuate": mode 0
};

// The gate's modes, named after the type that selects them.
enum GateMode : int32_t {
    kGateModeAttenuate = 0,
    kGateModePhKeep = 1,
    kGateModeXover = 2,
};

template <typename T>
class CNoiseGate {
public:
    static constexpr int kLanes = 4;

    CNoiseGate();

    // Rate set-up of the host domain: redesigns the current mode's network,
    // the detectors' smoothing and the amount ramp; a running gate turns idle
    // and is cleared.
    void setSampleRate(double rate);
    // Designs the three-band split at rate; tail trunc(rate x 0.006) samples.
    void designBandSplit(double rate);

    // Applies a gate type (GateType) at the host rate: "Off" only switches the
    // gate off; any other type selects its mode, on and cleared. Values
    // outside the list count as "Off".
    void applyType(int gateType, double rate);
    // Selects mode 0, 1 or 2 with its detector scales and switches the gate on.
    void setMode(int newMode, double rate);

    // Threshold in dB (plain value of the threshold parameter); only while on.
    void setThresholdDb(double db);
    // Threshold as a linear amplitude; only while on.
    void setThreshold(T t);
    // Amount 0..1: while on it ramps over 2 ms, while off it is set at once.
    void setAmount(T a);
    // Stops the amount ramp where it stands (the target stays).
    void holdAmount() { amount.hold(); }
    // Puts the amount on its target, running or not.
    void finishAmount() { amount.finish(); }

    // Filters buf in place and returns the outgoing silence flag.
    bool process(T* buf, int n, bool silentIn);
    // A silent block of n samples that the idle gate skips: counted, so that
    // the envelopes have decayed by it when the gate wakes, and the amount
    // moved on over it.
    void passSilence(int n) {
        if (on && tracker.idle && n > 0) {
            tracker.countIdle(n);
            amount.advance(n);
        }
    }

    // Idle, with the filter states of the current mode's network zeroed
    // (the detector envelopes keep their values).
    void makeIdleAndClear() {
        tracker.makeIdle();
        clear();
    }
    void clear();
    // At rest: idle, every filter state and detector envelope 0, the amount
    // on its target; where a reset leaves the gate, and where silence keeps it.
    void rest();

    bool isOn() const { return on; }
    bool isIdle() const { return tracker.idle; }
    int32_t getTailSamples() const { return tracker.tailSamples; }

private:
    struct Lane {
        T scale = T(1600);
        T envelope = T(0);
        T threshold = T(0);
        T coef = T(0);
        T scaledThreshold = T(0);
    };
    struct VectorFirstOrder {
        T b0[kLanes] = {}, b1[kLanes] = {}, c[kLanes] = {}, s[kLanes] = {};
    };
    struct VectorSecondOrder {
        T b0[kLanes] = {}, b1[kLanes] = {}, b2[kLanes] = {}, c1[kLanes] = {}, c2[kLanes] = {};
        T s1[kLanes] = {}, s2[kLanes] = {};
    };

    static T envelopeStep(T& e, T u, T k);
    void designPhaseKeep(double rate);
    void runAttenuate(T* buf, int n);
    void runPhKeep(T* buf, int n);
    void runXover(T* buf, int n);
    void recoverIfNotFinite();
    // True when every filter state of the current mode's network is within level.
    bool statesWithin(T level) const;
    // On waking: the envelopes decayed over the silent samples skipped while
    // idle, as running them would have left them.
    void relaxWhileIdle();
    void clearBandSplit();
    void clearPhaseKeep();

    T envelopeRate = T(96);
    T amountRampTime = T(0.002);
    bool on = false;
    int32_t mode = 0;
    CRampedValue<T> amount;
    Lane lanes[3];

    // Detector of mode 2: one lane per band, lane 3 carries 0.
    T bandEnvelope[kLanes] = {};
    T bandScale[kLanes] = {T(1600), T(1600), T(1600), T(0)};
    T bandCoef[kLanes] = {};
    T bandOffset[kLanes] = {};
    T bandLaneScale[3] = {T(1600), T(1600), T(1600)};

    // Network of mode 1.
    FirstOrderSection<T> lowPass2k[8];
    FirstOrderSection<T> lowPass500[2];
    FirstOrderSection<T> highPass500;
    BiquadSection<T> highPass2k;

    // Network of mode 2: stages A, B, C first order, D to G second order.
    VectorFirstOrder firstOrder[3];
    VectorSecondOrder secondOrder[4];

    IdleTracker tracker;
    bool wideVectors = false;  // the 256-bit path of mode 2 may run
};

extern template class CNoiseGate<float>;
extern template class CNoiseGate<double>;

}  // namespace Tolmer
