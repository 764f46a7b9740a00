// Designers of the tube stages' constants: the grid side of the push-pull
// halves, the curve sets of triode stages 1 and 2 per wiring, and the cathode
// network of a triode stage.
#include <algorithm>
#include <array>
#include <cmath>

#include "amp/Amp1987X.h"
#include "amp/AmpCurves.h"
#include "amp/FiniteLoads.h"
#include "params/TaperTable.h"
#include "dsp/DspMath.h"

namespace Tolmer {

namespace {

// Knee of the soft limit on a push-pull half's bias drive, over R21 (ohm).
constexpr double kGridKneeKnots[9] = {0, 10000, 22000, 47000, 100000, 220000, 470000, 1000000, 1000000000};
constexpr double kGridKneeValues[9] = {0.24, 0.24, 0.39, 0.63, 1.0, 1.39, 1.68, 1.85, 1.85};
template <typename T>
inline constexpr TaperTable<T, 9> kPowerGridKneeTable = makeTaperTable<T>(kGridKneeKnots, kGridKneeValues);

template <typename T>
void designPowerStageGrid(CPowerStage<T>& stage, int32_t presenceType, T r17, T r18, T r20, T r21, T vr8) {
    // The resistance the grid sees: R17 and R20 in series with R21 in
    // parallel with the presence pot (1959/1987) or with R18 (2203/2204).
    T rg = T(0);
    if (presenceType == kPresenceTypeA)
        rg = r17 + r20 + r21 * vr8 / (r21 + vr8);
    else if (presenceType == kPresenceTypeB)
        rg = r17 + r20 + r21 * r18 / (r21 + r18);
    stage.biasGain = T(8.5e-6) * rg;
    stage.negGain = T(26.0);

    // The drive passes up to limitBegin, bends on a parabola (slope 1 to 0)
    // up to limitEnd and holds at limitLevel beyond.
    const T knee = kPowerGridKneeTable<T>.lookup(r21);
    const T top = knee * T(0.5);
    const T qc = std::max(T(0.5) / knee, T(0.02));
    const T wc = T(0.5) / qc;
    stage.limitLevel = top;
    stage.limitCurve = qc;
    stage.limitWidth = wc;
    stage.limitBegin = top - T(0.5) * wc;
    stage.limitEnd = stage.limitBegin + wc;
}

}  // namespace

template <typename T>
void C1987X<T>::updatePowerStageGridA() {
    designPowerStageGrid(powerStageA, presenceType, partR17, partR18, partR20, partR21, partVR8);
}

template <typename T>
void C1987X<T>::updatePowerStageGridB() {
    designPowerStageGrid(powerStageB, presenceType, partR17, partR18, partR20, partR21, partVR8);
}

template <typename T>
void C1987X<T>::selectTriodeCurves() {
    const bool jump = channelModeRowOf(channelMode).jumpCurves;
    TriodeStage& stage1 = triodeStages[0];
    TriodeStage& stage2 = triodeStages[1];
    stage1.curvePos.load(jump ? AmpCurves::kStage1PosJump : AmpCurves::kStage1Pos);
    stage1.curveNeg.load(AmpCurves::kStage1Neg);
    stage2.curvePos.load(jump ? AmpCurves::kStage2PosJump : AmpCurves::kStage2Pos);
    stage2.curveNeg.load(jump ? AmpCurves::kStage2NegJump : AmpCurves::kStage2Neg);
}

template <typename T>
void CTriodeStage<T>::designCathodeNetwork(T capacitance, T gain) {
    // No rate yet: nothing to design against.
    if (!(rate > T(0))) return;
    const double ra = static_cast<double>(resistanceA);
    const double rb = static_cast<double>(cathodeResistance);
    const double fs = static_cast<double>(rate);
    const double theta = std::min((ra + rb) / (fs * static_cast<double>(capacitance) * ra * rb), kMaxDigitalAngle);
    const double t = std::sin(theta) / (1.0 + std::cos(theta));
    const double r = rb / (ra + rb);
    const double g = static_cast<double>(gain);
    loadTargets(network, std::array<double, 3>{-2.0 * t / (1.0 + t), g * r * t / (1.0 + t), g * r});
}

template void C1987X<float>::updatePowerStageGridA();
template void C1987X<double>::updatePowerStageGridA();
template void C1987X<float>::updatePowerStageGridB();
template void C1987X<double>::updatePowerStageGridB();
template void C1987X<float>::selectTriodeCurves();
template void C1987X<double>::selectTriodeCurves();
template struct CTriodeStage<float>;
template struct CTriodeStage<double>;

}  // namespace Tolmer
