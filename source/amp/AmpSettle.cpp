// Operating points of the tube stages. Each stage's bias follows its own
// output, so before audio flows (and after any change that moves it) every
// stage is brought to the bias at which, with no input, the follower stays
// put; its output there goes into its offset, so that silence in gives
// silence out.
#include <cmath>

#include "amp/Amp1987X.h"

namespace Tolmer {

namespace {

// The bias at which a stage rests: the root of h(b) = restTarget(b) - b, the
// point the bias follower comes to from b0. From b0 the search steps towards
// the target, doubling the step, until h changes sign; then regula falsi
// (the Illinois form, with a halving every third step) narrows the bracket to
// neighbouring values of T. It ends there, at an exact root, or at the pass
// limit, and returns the end of the bracket nearer to a root: within a unit
// in the last place of the root, in float as in double, after some 30 to 150
// evaluations (kSettleMaxPasses bounds them). A bias that is not a number,
// or a target that is not one, leaves b0 as it is.
template <typename T, typename Stage>
T restingBias(const Stage& stage, T b0) {
    auto h = [&stage](T b) { return stage.restTarget(b) - b; };
    T lo = b0;
    T hLo = h(lo);
    if (!std::isfinite(hLo) || hLo == T(0)) return b0;
    const bool rising = hLo > T(0);
    T step = hLo;
    T hi = lo, hHi = hLo;
    int32_t passes = 0;
    for (;; ++passes) {
        if (passes == kSettleMaxPasses) return lo;
        hi = lo + step;
        hHi = h(hi);
        if (!std::isfinite(hHi)) return lo;
        if (hHi == T(0)) return hi;
        if ((hHi > T(0)) != rising) break;
        lo = hi;
        hLo = hHi;
        step += step;
    }
    int side = 0;  // which end moved last: -1 lo, 1 hi
    for (int32_t k = 0; passes < kSettleMaxPasses; ++passes, ++k) {
        T mid = k % 3 == 2 ? lo + (hi - lo) / T(2) : hi - hHi * ((hi - lo) / (hHi - hLo));
        if (!((mid > lo && mid < hi) || (mid < lo && mid > hi))) mid = lo + (hi - lo) / T(2);
        if (mid == lo || mid == hi) break;
        const T hMid = h(mid);
        if (!std::isfinite(hMid)) break;
        if (hMid == T(0)) return mid;
        if ((hMid > T(0)) == rising) {
            lo = mid;
            hLo = hMid;
            if (side == -1) hHi /= T(2);
            side = -1;
        } else {
            hi = mid;
            hHi = hMid;
            if (side == 1) hLo /= T(2);
            side = 1;
        }
    }
    return std::abs(h(lo)) <= std::abs(h(hi)) ? lo : hi;
}

template <typename T>
T restOutput(CTriodeStage<T> stage) {
    return stage.processRaw(T(0));
}

template <typename T>
T restOutput(CPowerStage<T> stage) {
    return stage.processRaw(T(0), T(0));
}

}  // namespace

template <typename T>
template <typename Stage>
void C1987X<T>::settleStage(Stage& stage) {
    stage.bias = restingBias(stage, stage.bias);
    stage.biasCarry = T(0);
    stage.prevBias = stage.bias;
    stage.offset = -restOutput(stage);
}

template <typename T>
void C1987X<T>::settle() {
    const int j = channelModeRowOf(channelMode).jumpCurves ? 1 : 0;

    // Stages 1 and 2 begin from the bias last found for this wiring.
    TriodeStage& stage1 = triodeStages[0];
    TriodeStage& stage2 = triodeStages[1];
    stage1.prevBias = storedStageBias[j];
    stage2.prevBias = storedStageBias[2 + j];

    stage1.rest();
    settleStage(stage1);

    settleStage2();

    powerStageA.rest();
    settleStage(powerStageA);
    powerStageB.rest();
    settleStage(powerStageB);

    storedStageBias[j] = stage1.bias;
    storedStageBias[2 + j] = stage2.bias;

    // Every filter section comes to rest on its targets.
    forEachSet(kSetsFilterStates | kSetsInternal, [](auto& section) {
        if constexpr (requires { section.clearState(); }) {
            section.clearState();
            rampOf(section).snap();
        }
    });

    // After a run-away, whatever the run-away reached outside the sections
    // comes to rest too: a NaN or a runaway value in the sag, the drive
    // envelope or the fixed sections would otherwise stay for good.
    if (recoveryPending) {
        recoveryPending = false;
        sagLevel = sagRest;
        sagCarry = T(0);
        driveEnvelope = driveEnvelopeRest;
        driveEnvelopeCarry = T(0);
        dcBlocker.reset();
        fizzHighPass.reset();
        fizzLowPass.reset();
    }

    if (fadeInPending) {
        fadeInPending = false;
        outputFade.current = T(0);
        outputFade.target = T(1.5);
        outputFade.count = 0;
        outputFade.step = outputFade.recip * T(1.5);
        outputFade.running = true;
        // An idle post stage passes only silence: the fade would run its
        // course before anything is heard, so it ends here.
        if (this->trackers[kDomainInternal].idle) outputFade.snap();
    }
}

template <typename T>
void C1987X<T>::settleStage2() {
    // Stages 3 and 4 follow stage 2 in every wiring that uses them, and
    // their operating point moves with the same parts.
    for (int i = 1; i < 4; ++i) {
        triodeStages[i].rest();
        settleStage(triodeStages[i]);
    }
}

template void C1987X<float>::settle();
template void C1987X<double>::settle();
template void C1987X<float>::settleStage2();
template void C1987X<double>::settleStage2();
template void C1987X<float>::settleStage(CTriodeStage<double>&);
template void C1987X<double>::settleStage(CTriodeStage<double>&);
template void C1987X<float>::settleStage(CPowerStage<float>&);
template void C1987X<double>::settleStage(CPowerStage<double>&);

}  // namespace Tolmer
