// Operating points of the tube stages. Each stage's bias follows its own
// output, so before audio flows (and after any change that moves it) every
// stage is iterated at zero input until its bias stops moving; its zero-input
// output then goes into its offset, so that silence in gives silence out.
#include "amp/Amp1987X.h"

namespace Tolmer {

namespace {

template <typename T>
T zeroInputOutput(CTriodeStage<T>& stage) {
    return stage.process(T(0));
}

template <typename T>
T zeroInputOutput(CPowerStage<T>& stage) {
    return stage.process(T(0), T(0));
}

// Rests a triode stage on its previous bias with its network at rest.
template <typename T>
void restTriode(CTriodeStage<T>& stage) {
    stage.bias = stage.prevBias;
    stage.networkState = T(0);
    stage.network.snap();
}

}  // namespace

template <typename T>
template <typename Stage>
void C1987X<T>::settleStage(Stage& stage) {
    stage.offset -= zeroInputOutput(stage);
    // Exact comparison: the iteration ends when a pass leaves the bias
    // bit-for-bit where it was, when the bias is not a number, or at the pass
    // limit (a bias that alternates in its last bit).
    for (int32_t pass = 0; pass < kSettleMaxPasses; ++pass) {
        if (!(stage.bias < stage.prevBias || stage.bias > stage.prevBias)) break;
        stage.prevBias = stage.bias;
        stage.offset -= zeroInputOutput(stage);
    }
}

template <typename T>
void C1987X<T>::settle() {
    const int j = channelMode == kChModeJump ? 1 : 0;

    // Stages 1 and 2 begin from the bias last found for this wiring.
    CTriodeStage<T>& stage1 = triodeStages[0];
    CTriodeStage<T>& stage2 = triodeStages[1];
    stage1.bias = stage1.prevBias = storedStageBias[j];
    stage2.bias = stage2.prevBias = storedStageBias[2 + j];

    stage1.networkState = T(0);
    stage1.network.snap();
    settleStage(stage1);

    settleStage2();

    powerStageA.bias = powerStageA.prevBias;
    settleStage(powerStageA);
    powerStageB.bias = powerStageB.prevBias;
    settleStage(powerStageB);

    storedStageBias[j] = stage1.bias;
    storedStageBias[2 + j] = stage2.bias;

    // Every filter section comes to rest on its targets.
    inputNetwork1.clearState();
    inputNetwork1.coefs.snap();
    inputNetwork2.clearState();
    inputNetwork2.coefs.snap();
    auto rest = [](auto& section) {
        section.clearState();
        section.coefs.snap();
    };
    rest(jumpNetwork);
    rest(cascadeCoupling);
    rest(lowInputSection);
    rest(highLowSection);
    rest(cascadeHighSection);
    rest(channelNetwork1);
    rest(jumpNetwork2);
    rest(channelNetwork2);
    rest(toneStack);
    rest(phaseInverter);
    rest(powerNetworkA);
    rest(powerNetworkB);
    rest(attenuatorNetwork);
    rest(postLowShelf);
    rest(postHighShelf);

    // After a run-away, whatever the run-away reached outside the sections
    // comes to rest too: a NaN or a runaway value in the sag, the drive
    // envelope or the fixed sections would otherwise stay for good.
    if (recoveryPending) {
        recoveryPending = false;
        sagLevel = sagRest;
        driveEnvelope = driveEnvelopeRest;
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
    }
}

template <typename T>
void C1987X<T>::settleStage2() {
    CTriodeStage<T>& stage2 = triodeStages[1];
    restTriode(stage2);
    settleStage(stage2);
    // Stages 3 and 4 keep the offset and resting bias of the last rate set-up.
    restTriode(triodeStages[2]);
    restTriode(triodeStages[3]);
}

template void C1987X<float>::settle();
template void C1987X<double>::settle();
template void C1987X<float>::settleStage2();
template void C1987X<double>::settleStage2();
template void C1987X<float>::settleStage(CTriodeStage<float>&);
template void C1987X<double>::settleStage(CTriodeStage<double>&);
template void C1987X<float>::settleStage(CPowerStage<float>&);
template void C1987X<double>::settleStage(CPowerStage<double>&);

}  // namespace Tolmer
