// The parameter updaters: each amp parameter id reaches the circuit through
// updateParam. Most ids only apply their row (updateFromRow): the value
// through the id's knob table into the row's part, then the row's redesign
// step. The others have an updater, which turns the knob position into a
// component value, a taper or a mode, stores it and calls the designers that
// depend on it, in a fixed order, so that every designer sees the parts as
// they now stand. The designers write targets; the sections glide to them
// over the domain's ramp.
#include <algorithm>
#include <cmath>

#include "amp/Amp1987X.h"
#include "amp/AmpParamTable.h"
#include "params/KnobTables.h"
#include "amp/ChannelModes.h"
#include "amp/FiniteLoads.h"
#include "dsp/DspMath.h"
#include "amp/design/ChannelNetworks.h"
#include "amp/design/DriveLimit.h"
#include "amp/design/ShelfDesign.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {


template <typename T>
double C1987X<T>::paramValue(int paramId) const {
    const AmpParamRow<T>* row = ampParamRow<T>(paramId);
    const int pos = row ? row->position : -1;
    if (pos >= 0 && static_cast<std::size_t>(pos) < this->params.size() && this->params[static_cast<std::size_t>(pos)])
        return *this->params[static_cast<std::size_t>(pos)];
    if (paramId >= 0 && paramId < kNumParameters) return parameterDefinitions[static_cast<std::size_t>(paramId)].defaultValue;
    return 0.0;
}

template <typename T>
template <typename U>
U C1987X<T>::knobValue(int paramId) const {
    return knobTableValue<U>(knobTableOf(paramId), paramValue(paramId), presenceType);
}

template <typename T>
void C1987X<T>::updateParam(int paramId, int domain) {
    const AmpParamRow<T>* row = ampParamRow<T>(paramId);
    if (!row || (domain != kDomainAll && domain != row->domain)) return;
    if (row->update)
        (this->*row->update)();
    else if (row->redesign)
        updateFromRow(paramId);
    else
        return;  // the ids without a parameter
    // The circuit runs once the parameters of the oversampled domain have
    // come in, which the engine does after every change of that rate.
    if (domain == kDomainOversampled) circuitDesigned = true;
}

template <typename T>
void C1987X<T>::updateFromRow(int paramId) {
    const AmpParamRow<T>* row = ampParamRow<T>(paramId);
    if (!row || !row->redesign) return;
    if (row->part) this->*row->part = knobValue<T>(paramId);
    if (row->fadeIn) fadeInPending = true;
    (this->*row->redesign)();
}

template <typename T>
void C1987X<T>::updateAttenuatorType() {
    const int type = listIndex(paramValue(kParamAttenuator));
    // Not a number or far out of range: no table row (silent).
    attenuatorType = type < 0 ? kAttenuatorNone : type;
    updateAttenuator();
}

template <typename T>
void C1987X<T>::updatePowerNetworks() {
    designPowerNetworkA(static_cast<T>(this->rate(getParamDomain(kParamPresence))));
    designPowerNetworkB(static_cast<T>(this->rate(getParamDomain(kParamPresence))));
}

// --- The output side ---------------------------------------------------------------
// PI, then both power networks, each with the oversampled rate looked up anew.

template <typename T>
void C1987X<T>::redesignPhaseInverter() {
    designPhaseInverter(static_cast<T>(this->rate(getParamDomain(kParamPresence))));
}

template <typename T>
void C1987X<T>::redesignOutputSide() {
    redesignPhaseInverter();
    designPowerNetworkA(static_cast<T>(this->rate(getParamDomain(kParamPresence))));
    designPowerNetworkB(static_cast<T>(this->rate(getParamDomain(kParamPresence))));
}

template <typename T>
void C1987X<T>::redesignOutputSideAndGrids() {
    redesignOutputSide();
    updatePowerStageGridA();
    updatePowerStageGridB();
}

template <typename T>
void C1987X<T>::updatePresenceType() {
    const int type = listIndex(paramValue(kParamPresenceType));
    presenceType = std::clamp(type, 0, 1);
    partVR8 = knobValue<T>(kParamVR8);
    redesignOutputSideAndGrids();
    redesignPhaseInverter();
}

// --- Tone stack and drive limit ------------------------------------------------------

template <typename T>
void C1987X<T>::updateToneStack() {
    designToneStack(knobValue<T>(kParamBass), middleTaper, knobValue<T>(kParamTreble));
}

template <typename T>
void C1987X<T>::updateDriveLimit() {
    const design::DriveLimit d =
        design::designDriveLimit(static_cast<double>(middleTaper), static_cast<double>(partVR6),
                                 static_cast<double>(partR13), static_cast<double>(partR12));
    const T values[5] = {static_cast<T>(d.driveLimitKneeLow), static_cast<T>(d.driveLimitKneeHigh),
                         static_cast<T>(d.driveLimitLevel), static_cast<T>(d.driveLimitCurve),
                         static_cast<T>(d.driveLimitWidth)};
    for (T v : values)
        if (!std::isfinite(v)) return;
    driveLimitKneeLow = values[0];
    driveLimitKneeHigh = values[1];
    driveLimitLevel = values[2];
    driveLimitCurve = values[3];
    driveLimitWidth = values[4];
}

template <typename T>
void C1987X<T>::redesignToneStackAndDriveLimit() {
    updateToneStack();
    updateDriveLimit();
}

// --- Post shelves and the host-rate gain ---------------------------------------------

namespace {

template <typename T, int N, int M>
void loadShelf(CRampedFilter<T, N, M>& f, const design::SectionTargets<4>& c) {
    if (!c.loadable()) return;
    T v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = static_cast<T>(c.coefs[static_cast<std::size_t>(i)]);
        if (!std::isfinite(v[i])) return;
    }
    f.coefs.setTargets(v);
}

constexpr double kShelfQ = 0.7071067811865476;

}  // namespace

template <typename T>
void C1987X<T>::updateLow() {
    const double gainDb = std::fma(2.0, paramValue(kParamLow), -7.0);
    loadShelf(postLowShelf, design::designLowShelf(400.0, kShelfQ, gainDb,
                                                   static_cast<double>(this->rate(getParamDomain(kParamLow)))));
}

template <typename T>
void C1987X<T>::updateHigh() {
    const double gainDb = std::fma(2.0, paramValue(kParamHigh), -20.0);
    loadShelf(postHighShelf, design::designHighShelf(1000.0, kShelfQ, gainDb,
                                                     static_cast<double>(this->rate(getParamDomain(kParamHigh)))));
}

template <typename T>
void C1987X<T>::updateBoost() {
    const T g = static_cast<T>(std::exp2(paramValue(kParamBoost) * kDbToLog2));
    if (std::isfinite(g)) inputGain.setTarget(g);
}

namespace {
// The power tubes' grid bias in volts to the input of their curve: the
// design's scale, which puts the default -34.5 V at -0.207.
constexpr double kPTubeBiasPerVolt = 0.006002118115912975;
}  // namespace

template <typename T>
void C1987X<T>::updatePTubeBias() {
    const T b = static_cast<T>(paramValue(kParamPTubeBias) * kPTubeBiasPerVolt);
    if (!std::isfinite(b)) return;
    CRampedCoefs<T, 2>& c = powerTubeCurve.coefs;
    // The bias moves at once; the offset that cancels the curve there glides.
    c.current[0] = b;
    c.target[0] = b;
    c.hold(0);
    c.setTarget(1, -powerTubeCurve.curve(-b));
}

// --- Input stages -------------------------------------------------------------------

namespace {

// Stage 1 (R1, C1) or 2 (R2, C2), and stage 4 where that resistor also sets it.
template <typename T>
void updateInputStage(C1987X<T>& amp, int stage, T r, T c, bool alsoStage4) {
    auto& s = amp.triodeStages[stage];
    s.cathodeResistance = r;
    amp.designStageNetwork(stage, c);
    s.biasGain = r * static_cast<T>(kInputStageBiasPerOhm);
    s.negGain = T(1);
    s.negFloor = T(-30);
    if (alsoStage4) {
        auto& s4 = amp.triodeStages[3];
        s4.cathodeResistance = r;
        amp.designStageNetwork(3, c);
        s4.biasGain = r * static_cast<T>(kChainStageBiasPerOhm);
        storeFinite(s4.negGain, (static_cast<double>(amp.loudness2Taper) * static_cast<double>(amp.partVR3) +
                                 static_cast<double>(amp.partR10)) * kNegGainPerOhm);
        s4.negFloor = T(-30);
    }
}

}  // namespace

template <typename T>
void C1987X<T>::updateR1() {
    partR1 = knobValue<T>(kParamR1);
    fadeInPending = true;
    updateInputStage(*this, 0, partR1, partC1, stage4SharesWith() == 0);
    designInputNetwork();
}

template <typename T>
void C1987X<T>::updateR2() {
    partR2 = knobValue<T>(kParamR2);
    fadeInPending = true;
    updateInputStage(*this, 1, partR2, partC2, stage4SharesWith() == 1);
    designInputNetwork();
    if (channelModeRowOf(channelMode).channelReads & kReadsR2) updateChannelNetwork();
}

template <typename T>
void C1987X<T>::updateC1() {
    partC1 = knobValue<T>(kParamC1);
    designStageNetwork(0, partC1);
    if (stage4SharesWith() == 0) designStageNetwork(3, partC1);
}

template <typename T>
void C1987X<T>::updateC2() {
    partC2 = knobValue<T>(kParamC2);
    designStageNetwork(1, partC2);
    if (stage4SharesWith() == 1) designStageNetwork(3, partC2);
}

template <typename T>
void C1987X<T>::updateC7() {
    partC7 = knobValue<T>(kParamC7);
    designStageNetwork(2, partC7);
}

template <typename T>
void C1987X<T>::updateR11() {
    partR11 = knobValue<T>(kParamR11);
    fadeInPending = true;
    triodeStages[2].cathodeResistance = partR11;
    designStageNetwork(2, partC7);
    // The stage-3 constants come with the channel networks.
    updateChannelNetwork();
}

template <typename T>
void C1987X<T>::updateChMode() {
    // A mode outside the list is taken as the nearest one: a mode without a
    // wiring would leave stage 3 without a source resistance.
    channelMode = design::clampChannelMode(paramValue(kParamChMode));
    updateR1();
    updateR2();
    updateC1();
    updateC2();
    designInputNetwork();
    updateChannelNetwork();
    selectTriodeCurves();
}

template <typename T>
void C1987X<T>::redesignInputAndChannelNetworks() {
    designInputNetwork();
    updateChannelNetwork();
}

template <typename T>
void C1987X<T>::updateR7() {
    partR7 = knobValue<T>(kParamR7);
    designInputNetwork();
    if (channelModeRowOf(channelMode).channelReads & kReadsR7) updateChannelNetwork();
}

template <typename T>
void C1987X<T>::updateR8() {
    partR8 = knobValue<T>(kParamR8);
    designInputNetwork();
    if (channelModeRowOf(channelMode).channelReads & kReadsR8) updateChannelNetwork();
}

template <typename T>
void C1987X<T>::updateVR3() {
    partVR3 = knobValue<T>(kParamVR3);
    partVR3Squared = partVR3 * partVR3;
    updateChannelNetwork();
}

template <typename T>
void C1987X<T>::updateVR4() {
    partVR4 = knobValue<T>(kParamVR4);
    partVR4Squared = partVR4 * partVR4;
    updateChannelNetwork();
}

template <typename T>
void C1987X<T>::updateChannelNetwork() {
    designChannelNetwork(kLoudness1NetworkTaper<T>.lookup(static_cast<T>(paramValue(kParamLoudness1))));

    // Stage 3 sees the volume networks of the wiring as its source.
    const double l1 = static_cast<double>(loudness1Taper);
    const double l2 = static_cast<double>(loudness2Taper);
    const double side2 = l2 * static_cast<double>(partVR3) + static_cast<double>(partR10);
    const double side1 = l1 * static_cast<double>(partVR4) + static_cast<double>(partR9);
    double source = 0.0;
    switch (channelModeRowOf(channelMode).stage3Source) {
        case Stage3Source::kBothVolumes: source = 1.0 / (1.0 / side2 + 1.0 / side1); break;
        case Stage3Source::kVolume1: source = side1; break;
        case Stage3Source::kResistorR10: source = static_cast<double>(partR10); break;
        case Stage3Source::kNone: break;
    }

    TriodeStage& s3 = triodeStages[2];
    storeFinite(s3.biasGain, static_cast<double>(partR11) * kChainStageBiasPerOhm);
    storeFinite(s3.negGain, source * kNegGainPerOhm);
    storeFinite(s3.negFloor, -30.0 * (l1 + l2));

    TriodeStage& s4 = triodeStages[3];
    const double r4 = static_cast<double>(stage4SharesWith() == 1 ? partR2 : partR1);
    storeFinite(s4.biasGain, r4 * kChainStageBiasPerOhm);
    storeFinite(s4.negGain, side2 * kNegGainPerOhm);
    s4.negFloor = T(-30);
}

#define TOLMER_AMP_UPDATERS(T)                                 \
    template double C1987X<T>::paramValue(int) const;          \
    template T C1987X<T>::knobValue<T>(int) const;             \
    template void C1987X<T>::updateFromRow(int);               \
    template void C1987X<T>::redesignPhaseInverter();          \
    template void C1987X<T>::redesignOutputSide();             \
    template void C1987X<T>::redesignOutputSideAndGrids();     \
    template void C1987X<T>::redesignToneStackAndDriveLimit(); \
    template void C1987X<T>::redesignInputAndChannelNetworks(); \
    template void C1987X<T>::updateParam(int, int);            \
    template void C1987X<T>::updateChMode();                   \
    template void C1987X<T>::updateAttenuatorType();           \
    template void C1987X<T>::updatePowerNetworks();            \
    template void C1987X<T>::updateToneStack();                \
    template void C1987X<T>::updateLow();                      \
    template void C1987X<T>::updateHigh();                     \
    template void C1987X<T>::updateBoost();                    \
    template void C1987X<T>::updatePTubeBias();                \
    template void C1987X<T>::updatePresenceType();             \
    template void C1987X<T>::updateR1();                       \
    template void C1987X<T>::updateR2();                       \
    template void C1987X<T>::updateR7();                       \
    template void C1987X<T>::updateR8();                       \
    template void C1987X<T>::updateR11();                      \
    template void C1987X<T>::updateChannelNetwork();           \
    template void C1987X<T>::updateVR3();                      \
    template void C1987X<T>::updateVR4();                      \
    template void C1987X<T>::updateC1();                       \
    template void C1987X<T>::updateC2();                       \
    template void C1987X<T>::updateC7();                       \
    template void C1987X<T>::updateDriveLimit();
TOLMER_AMP_UPDATERS(float)
TOLMER_AMP_UPDATERS(double)
#undef TOLMER_AMP_UPDATERS
// The designers read their knobs in double whatever the sample type.
template double C1987X<float>::knobValue<double>(int) const;

}  // namespace Tolmer
