// The per-sample circuit: the input gain at the host rate, the tube circuit at
// the oversampled rate and the post shelves with the output fade at the
// internal rate.
#include <algorithm>
#include <cmath>

#include "amp/Amp1987X.h"

namespace Tolmer {

namespace {

// A filter section runs away when its first state leaves the range below
// kMaxSectionState (NaN included), the phase inverter's second output or the
// attenuator's output when it swings beyond kMaxStableSwing: from then on the
// circuit bypasses its filter sections until the engine has faded out and
// settled it.
constexpr double kMaxSectionState = 1000.0;
constexpr double kMaxStableSwing = 10.0;

template <typename T>
inline bool holds(T firstState) {
    return firstState <= T(kMaxSectionState);
}

// The drive envelope follows the output magnitude times its scale, up to
// kEnvelopeCeiling; the fizz term sounds by the envelope's excess over
// kFizzThreshold.
constexpr double kEnvelopeCeiling = 1.7;
constexpr double kFizzThreshold = 1.2;

// The supply sags by kSagPerOutput times the output magnitude, at most by
// kSagMaxDrop, where it rests at kSagFloor (1 - kSagMaxDrop as written).
constexpr double kSagPerOutput = 50.0;
constexpr double kSagMaxDrop = 0.14;
constexpr double kSagFloor = 0.86;

}  // namespace


template <typename T>
void C1987X<T>::processPre(T* buf, int n) {
    if (!circuitDesigned) return;
    for (int i = 0; i < n; ++i) buf[i] *= inputGain.tick();
}

template <typename T>
void C1987X<T>::processMain(T* buf, int n) {
    if (n < 1 || !circuitDesigned) return;
    // The channel mode changes only between blocks: one choice per block.
    switch (channelMode) {
        case kChMode1High:
        case kChMode1Low: runMain<kChMode1High>(buf, n); break;
        case kChMode2High:
        case kChMode2Low: runMain<kChMode2High>(buf, n); break;
        case kChModeJump: runMain<kChModeJump>(buf, n); break;
        case kChModeParallel: runMain<kChModeParallel>(buf, n); break;
        case kChModeCascade: runMain<kChModeCascade>(buf, n); break;
        case kChModeHigh: runMain<kChModeHigh>(buf, n); break;
        case kChModeLow: runMain<kChModeLow>(buf, n); break;
        default: runMain<-1>(buf, n); break;
    }
}

namespace {

// The coefficients of a ramped set for this sample: ticked while ramps run,
// read as they stand otherwise.
template <bool Ramping, typename Set>
TOLMER_ALWAYS_INLINE const auto* coefsFor(Set& set) {
    if constexpr (Ramping) set.tick();
    return set.current;
}

template <bool Ramping, typename T, int N, int M>
TOLMER_ALWAYS_INLINE T runSection(CRampedFilter<T, N, M>& f, T x) {
    return CRampedFilter<T, N, M>::run(coefsFor<Ramping>(f.coefs), f.state, x);
}

template <bool Ramping, typename T>
TOLMER_ALWAYS_INLINE T runSection(CInputNetwork<T>& f, T x) {
    return f.run(coefsFor<Ramping>(f.coefs), x);
}

// A triode stage without its output offset.
template <bool Ramping, typename T>
TOLMER_ALWAYS_INLINE T runStageRaw(CTriodeStage<T>& s, T x) {
    return s.run(coefsFor<Ramping>(s.network), x);
}

// A stage's output raw + offset into the section after it while the circuit
// is stable (the offset joins the section's early sums); the stage's output
// as it is otherwise.
template <bool Ramping, typename T, int N, int M>
TOLMER_ALWAYS_INLINE T runAfterStage(CRampedFilter<T, N, M>& f, T raw, T offset, bool& stable) {
    if (!stable) return raw + offset;
    const T y = CRampedFilter<T, N, M>::run(coefsFor<Ramping>(f.coefs), f.state, raw, offset);
    stable = holds(f.state[0]);
    return y;
}

}  // namespace

template <typename T>
template <int Mode>
bool C1987X<T>::modeRampsRunning() const {
    uint32_t r = triodeStages[2].network.running | toneStack.coefs.running | phaseInverter.coefs.running |
                 powerNetworkA.coefs.running | powerNetworkB.coefs.running | powerTubeCurve.coefs.running |
                 attenuatorNetwork.coefs.running;
    if constexpr (Mode == kChMode1High) {
        r |= inputNetwork1.coefs.running | triodeStages[0].network.running | channelNetwork1.coefs.running;
    } else if constexpr (Mode == kChMode2High) {
        r |= inputNetwork2.coefs.running | triodeStages[1].network.running | channelNetwork2.coefs.running;
    } else if constexpr (Mode == kChModeJump) {
        r |= jumpNetwork.coefs.running | triodeStages[0].network.running | triodeStages[1].network.running |
             channelNetwork1.coefs.running | jumpNetwork2.coefs.running;
    } else if constexpr (Mode == kChModeParallel) {
        r |= inputNetwork1.coefs.running | inputNetwork2.coefs.running | triodeStages[0].network.running |
             triodeStages[1].network.running | channelNetwork1.coefs.running | channelNetwork2.coefs.running;
    } else if constexpr (Mode == kChModeCascade) {
        r |= inputNetwork2.coefs.running | triodeStages[1].network.running | cascadeCoupling.coefs.running |
             triodeStages[3].network.running | cascadeHighSection.coefs.running;
    } else if constexpr (Mode == kChModeHigh) {
        r |= inputNetwork1.coefs.running | triodeStages[0].network.running | cascadeHighSection.coefs.running |
             triodeStages[3].network.running | highLowSection.coefs.running;
    } else if constexpr (Mode == kChModeLow) {
        r |= lowInputSection.coefs.running | triodeStages[1].network.running | highLowSection.coefs.running;
    }
    return r != 0;
}

template <typename T>
template <int Mode>
void C1987X<T>::runMain(T* buf, int n) {
    // The followers of the loop, carried from span to span and block to
    // block. The input is divided by the sag of the previous sample through a
    // running reciprocal, one Newton step per sample: the sag moves by less
    // than 2e-6 of itself per sample, so the reciprocal stays within 1e-11 of
    // the quotient. It is carried across blocks, so that the output does not
    // depend on how the host cuts its blocks; a sag set from outside (a
    // clear, a settle) restarts it from the quotient.
    //
    // The step r' = r (2 - s' r) with s' = s + (target - s) k is formed as
    // r' = (2 r - r r s + s k r r) - target (k r r): all but the last product
    // and difference are known before the sample's output, so the next input
    // waits for few operations after it.
    MainCarry carry;
    carry.stable = !(this->flags & kFxUnstable);
    carry.sag = sagLevel;
    carry.recip = sagRecip;
    if (!(std::abs(carry.sag * carry.recip - T(1)) < T(1e-4))) carry.recip = T(1) / carry.sag;
    carry.envelope = driveEnvelope;

    // While a ramp of the mode's sets runs, the sets are ticked sample by
    // sample; once every one sits on its target, the rest of the block runs
    // the same arithmetic without the ticks. Only the sets the mode runs are
    // asked: the others are not ticked in this mode and keep their ramps for
    // later.
    int i = 0;
    while (i < n && modeRampsRunning<Mode>()) i += runSpan<Mode, true>(carry, buf + i, n - i);
    if (i < n) runSpan<Mode, false>(carry, buf + i, n - i);

    driveEnvelope = carry.envelope;
    sagLevel = carry.sag;
    sagRecip = carry.recip;
    if (!carry.stable) {
        this->flags |= kFxUnstable;
        recoveryPending = true;
    }
}

template <typename T>
template <int Mode, bool Ramping>
int C1987X<T>::runSpan(MainCarry& carry, T* buf, int n) {
    T* __restrict io = buf;
    // The followers and the constants of the loop live in registers.
    bool stable = carry.stable;
    T sag = carry.sag;
    T recip = carry.recip;
    T envelope = carry.envelope;
    const T envelopeScale = driveEnvelopeScale;
    const T envelopeCoef = driveEnvelopeCoef;
    const T sagK = sagCoef;
    const T limitLow = driveLimitKneeLow;
    const T limitHigh = driveLimitKneeHigh;
    const T limitLevel = driveLimitLevel;
    const T limitCurve = driveLimitCurve;
    const T limitCentre = driveLimitKneeLow + driveLimitWidth;

    CTriodeStage<T>& stage1 = triodeStages[0];
    CTriodeStage<T>& stage2 = triodeStages[1];
    CTriodeStage<T>& stage3 = triodeStages[2];
    CTriodeStage<T>& stage4 = triodeStages[3];

    int i = 0;
    for (; i < n; ++i) {
        const T x = io[i] * recip;
        // The parts of the next reciprocal that do not wait for the output.
        const T recipSquared = recip * recip;
        const T recipSlope = sagK * recipSquared;
        const T recipRest = (T(2) * recip - recipSquared * sag) + sag * recipSlope;

        // Input wiring of the channel mode. The input networks and the Jump
        // network run whatever the stability; every other filter section
        // runs only while the circuit is stable.
        T r;
        if constexpr (Mode == kChMode1High) {
            const T s1 = runStageRaw<Ramping>(stage1, runSection<Ramping>(inputNetwork1, x));
            r = runAfterStage<Ramping>(channelNetwork1, s1, stage1.offset, stable);
        } else if constexpr (Mode == kChMode2High) {
            const T s2 = runStageRaw<Ramping>(stage2, runSection<Ramping>(inputNetwork2, x));
            r = runAfterStage<Ramping>(channelNetwork2, s2, stage2.offset, stable);
        } else if constexpr (Mode == kChModeJump) {
            T a, b;
            runJumpNetwork(coefsFor<Ramping>(jumpNetwork.coefs), jumpNetwork.state, x, a, b);
            const T s1 = runStageRaw<Ramping>(stage1, a);
            const T s2 = runStageRaw<Ramping>(stage2, b);
            // A runaway in channel 1 leaves the second network alone.
            const T r1 = runAfterStage<Ramping>(channelNetwork1, s1, stage1.offset, stable);
            const T r2 = runAfterStage<Ramping>(jumpNetwork2, s2, stage2.offset, stable);
            r = r1 + r2;
        } else if constexpr (Mode == kChModeParallel) {
            const T s1 = runStageRaw<Ramping>(stage1, runSection<Ramping>(inputNetwork1, x));
            const T s2 = runStageRaw<Ramping>(stage2, runSection<Ramping>(inputNetwork2, x));
            const T r1 = runAfterStage<Ramping>(channelNetwork1, s1, stage1.offset, stable);
            const T r2 = runAfterStage<Ramping>(channelNetwork2, s2, stage2.offset, stable);
            r = r1 + r2;
        } else if constexpr (Mode == kChModeCascade) {
            const T s2 = runStageRaw<Ramping>(stage2, runSection<Ramping>(inputNetwork2, x));
            r = runAfterStage<Ramping>(cascadeCoupling, s2, stage2.offset, stable);
            const T s4 = runStageRaw<Ramping>(stage4, r);
            r = runAfterStage<Ramping>(cascadeHighSection, s4, stage4.offset, stable);
        } else if constexpr (Mode == kChModeHigh) {
            const T s1 = runStageRaw<Ramping>(stage1, runSection<Ramping>(inputNetwork1, x));
            r = runAfterStage<Ramping>(cascadeHighSection, s1, stage1.offset, stable);
            const T s4 = runStageRaw<Ramping>(stage4, r);
            r = runAfterStage<Ramping>(highLowSection, s4, stage4.offset, stable);
        } else if constexpr (Mode == kChModeLow) {
            r = stable ? runSection<Ramping>(lowInputSection, x) : x;
            const T s2 = runStageRaw<Ramping>(stage2, r);
            r = runAfterStage<Ramping>(highLowSection, s2, stage2.offset, stable);
        } else {
            r = x;
        }

        // Triode stage 3 and the limit of its negative excursion. Below the
        // knee the stage's offset joins the tone stack's early sums.
        const T s3 = runStageRaw<Ramping>(stage3, r);
        T z = s3 + stage3.offset;
        T toneIn = s3;
        T toneOffset = stage3.offset;
        const T d = -z;
        if (d > limitLow) {
            if (d >= limitHigh) {
                z = -limitLevel;
            } else {
                const T e = d - limitCentre;
                z = -(limitLevel - limitCurve * (e * e));
            }
            toneIn = z;
            toneOffset = T(0);
        }

        const T t = runAfterStage<Ramping>(toneStack, toneIn, toneOffset, stable);

        // Phase inverter; while unstable a plain split of the drive.
        T pi[2];
        if (stable) {
            phaseInverter.run(coefsFor<Ramping>(phaseInverter.coefs), pi, t);
            stable = std::abs(pi[1]) <= T(kMaxStableSwing);
        } else {
            pi[0] = T(-0.5) * t;
            pi[1] = T(0);
        }

        // Push-pull halves and their networks; the halves' offsets join the
        // networks' early sums.
        const T yA = powerStageA.processRaw(t, pi[0]);
        const T yB = powerStageB.processRaw(pi[1], -pi[0]);
        // Both run or neither: a runaway in one half does not stop the other.
        bool stableA = stable;
        bool stableB = stable;
        const T fA = runAfterStage<Ramping>(powerNetworkA, yA, powerStageA.offset, stableA);
        const T fB = runAfterStage<Ramping>(powerNetworkB, -yB, -powerStageB.offset, stableB);
        stable = stableA && stableB;

        // Output transformer: the difference of the two halves through one
        // curve; its offsets cancel and are left out.
        if constexpr (Ramping) powerTubeCurve.coefs.tick();
        T y = powerTubeCurve.curveAt(fA) - powerTubeCurve.curveAt(fB);

        if (stable) {
            y = runSection<Ramping>(attenuatorNetwork, y);
            stable = std::abs(y) <= T(kMaxStableSwing);
        }

        // Output clipper.
        if (y >= T(0)) {
            if (y > outputClipPositive.base) y = outputClipPositive(y);
        } else {
            const T m = -y;
            if (!(m <= outputClipNegative.base)) y = -outputClipNegative(m);
        }

        y = dcBlocker.process(y) * sag;
        const T fizz = fizzHighPass.process(y) - fizzLowPass.process(y);
        io[i] = y + fizz * std::max(envelope - T(kFizzThreshold), T(0));

        // Drive envelope and supply sag follow the output.
        const T a = std::abs(y);
        envelope += (std::min(a * envelopeScale, T(kEnvelopeCeiling)) - envelope) * envelopeCoef;
        const T drop = T(kSagPerOutput) * a;
        const T sagTarget = drop > T(kSagMaxDrop) ? T(kSagFloor) : T(1) - drop;
        recip = recipRest - sagTarget * recipSlope;
        sag += (sagTarget - sag) * sagK;

        if constexpr (Ramping) {
            if (!modeRampsRunning<Mode>()) {
                ++i;
                break;
            }
        }
    }

    carry.stable = stable;
    carry.sag = sag;
    carry.recip = recip;
    carry.envelope = envelope;
    return i;
}

template <typename T>
void C1987X<T>::processPost(T* buf, int n) {
    if (!circuitDesigned) return;
    // While the fade or a shelf ramps, sample by sample with the ticks; the
    // rest of the block with the same arithmetic and no ticks.
    int i = 0;
    while (i < n && (outputFade.running || postLowShelf.coefs.running || postHighShelf.coefs.running))
        i += runPost<true>(buf + i, n - i);
    if (i < n) runPost<false>(buf + i, n - i);
}

// The two post shelves are written out here rather than run through
// CRampedFilter::run: their designs (ShelfDesign) are not the general chain.
// The low shelf is a two-state integrator pair whose first integrator is fed
// the input's difference from the previous input (state 2) less the second
// state: it passes the input and adds the two weighted states (c2, c3). The
// high shelf subtracts its chain from the input (u) and adds the weighted
// first state (c3) and u (c2). Both keep their states in locals for the run
// and store them once at its end.
template <typename T>
template <bool Ramping>
int C1987X<T>::runPost(T* buf, int n) {
    T* __restrict io = buf;
    CRampedFilter<T, 4, 3>& low = postLowShelf;
    CRampedFilter<T, 4, 2>& high = postHighShelf;
    // The states in registers for the run.
    T ls0 = low.state[0];
    T ls1 = low.state[1];
    T ls2 = low.state[2];
    T hs0 = high.state[0];
    T hs1 = high.state[1];
    int i = 0;
    for (; i < n; ++i) {
        const T g = Ramping ? outputFade.tick() : outputFade.current;
        const T x = io[i];

        const T* c = coefsFor<Ramping>(low.coefs);
        const T s0 = ls0;
        const T s1 = ls1 + c[0] * s0;
        ls0 = s0 + c[0] * (x + ls2 - s1 - c[1] * s0);
        ls1 = s1;
        ls2 = x;
        T y = x + c[2] * s1 + c[3] * ls0;

        const T* h = coefsFor<Ramping>(high.coefs);
        const T h0 = hs0;
        const T h1 = hs1 + h[0] * h0;
        const T u = y - h1 - h[1] * h0;
        hs0 = h0 + h[0] * u;
        hs1 = h1;
        y = y + h[3] * hs0 + h[2] * u;

        io[i] = y * g;
        if constexpr (Ramping) {
            if (!outputFade.running && !low.coefs.running && !high.coefs.running) {
                ++i;
                break;
            }
        }
    }
    low.state[0] = ls0;
    low.state[1] = ls1;
    low.state[2] = ls2;
    high.state[0] = hs0;
    high.state[1] = hs1;
    return i;
}

template void C1987X<float>::processPre(float*, int);
template void C1987X<double>::processPre(double*, int);
template void C1987X<float>::processMain(float*, int);
template void C1987X<double>::processMain(double*, int);
template void C1987X<float>::processPost(float*, int);
template void C1987X<double>::processPost(double*, int);

}  // namespace Tolmer
