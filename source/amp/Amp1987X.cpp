/*
 * Builds the tube-amp circuit model and prepares its fixed curves. The constructor seeds the
 * stored stage biases and puts every triode and power stage on its rest bias, with the previous
 * bias equal to it. It loads the curves of triode stages 3 and 4 and both push-pull halves, marks
 * the module as having pre and post processing, and then prepares the output curves.
 * initOutputCurves derives the power-tube offset from the bias target, and getParamDomain maps
 * each parameter id through its table row.
 */
#include "amp/Amp1987X.h"

#include <utility>

#include "amp/AmpCurves.h"
#include "amp/AmpParamTable.h"

namespace Tolmer {

template <typename T>
C1987X<T>::C1987X(RatePointers rates, ParamList params)
    : CFX<T>(rates, std::move(params)) {
    for (int i = 0; i < 4; ++i) storedStageBias[i] = AmpCurves::kStoredStageBias[i];

    // Stages 3 and 4 share one rest bias.
    const double restBias[4] = {AmpCurves::kStage1RestBias, AmpCurves::kStage2RestBias,
                                AmpCurves::kStage34RestBias, AmpCurves::kStage34RestBias};
    for (int i = 0; i < 4; ++i) triodeStages[i].bias = triodeStages[i].prevBias = restBias[i];
    // Stages 1 and 2 get their curves from the channel mode (selectTriodeCurves).
    for (int i = 2; i < 4; ++i) {
        triodeStages[i].curvePos.load(AmpCurves::kStage34Pos);
        triodeStages[i].curveNeg.load(AmpCurves::kStage34Neg);
    }

    powerStageA.bias = powerStageA.prevBias = T(AmpCurves::kPowerARestBias);
    powerStageB.bias = powerStageB.prevBias = T(AmpCurves::kPowerBRestBias);
    powerStageA.curvePos.load(AmpCurves::kPowerAPos);
    powerStageA.curveNeg.load(AmpCurves::kPowerANeg);
    powerStageB.curvePos.load(AmpCurves::kPowerBPos);
    powerStageB.curveNeg.load(AmpCurves::kPowerBNeg);

    this->flags |= kFxHasPre | kFxHasPost;
    initOutputCurves();
}

template <typename T>
C1987X<T>::~C1987X() = default;

template <typename T>
void C1987X<T>::initOutputCurves() {
    powerTubeCurve.curve.load(AmpCurves::kPowerTube);

    // The offset cancels the curve at the bias, so that no drive gives no output.
    CRampedCoefs<T, 2>& c = powerTubeCurve.coefs;
    const T offset = -powerTubeCurve.curve(-c.target[0]);
    c.target[1] = offset;
    c.count[1] = 0;
    // If the offset moved or coefficient 0 is still gliding, every ramp is finished on its target.
    // Otherwise the offset already equals its current value, so only ramp 1 is stopped: its step
    // is zeroed and bit value 2 of running is cleared.
    if (offset != c.current[1] || c.isRunning(0)) {
        c.finishAll();
    } else {
        c.step[1] = T(0);
        c.running &= ~uint32_t(2);
    }

    outputClipPositive.load(AmpCurves::kClipPositive);
    outputClipNegative.load(AmpCurves::kClipNegative);
}

template <typename T>
int C1987X<T>::getParamDomain(int paramId) {
    const AmpParamRow<T>* row = ampParamRow<T>(paramId);
    // An id without a table row falls in the oversampled domain.
    return row ? row->domain : kDomainOversampled;
}

// updateParam and the parameter updaters: AmpUpdaters.cpp.

template class C1987X<float>;
template class C1987X<double>;

}  // namespace Tolmer
