// The designer wrappers of the circuit: each gathers the parts as they stand,
// runs the designer of design/ in double and loads the targets it returns into
// the circuit's sections in T. A set with a target that is not finite in T (a
// double beyond the float range included) is not loaded at all: the section
// keeps gliding to its previous targets.
#include <array>
#include <cmath>

#include "amp/Amp1987X.h"
#include "amp/FiniteLoads.h"
#include "amp/design/ChannelNetworks.h"
#include "amp/design/InputNetworks.h"
#include "amp/design/PhaseInverterDesign.h"
#include "amp/design/PowerNetworkDesign.h"
#include "amp/design/SectionTargets.h"
#include "amp/design/ToneStackDesign.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

// Gathers the input-network parts in double and designs them at the rate of the domain of the
// "Loudness 1" parameter. It then loads the two input networks and the jump network, each of which
// takes its targets only when they are finite in T.
template <typename T>
void C1987X<T>::designInputNetwork() {
    design::InputNetworkParts p;
    p.channelMode = channelMode;
    p.loudness1Taper = static_cast<double>(loudness1Taper);
    p.partR1 = static_cast<double>(partR1);
    p.partR2 = static_cast<double>(partR2);
    p.partR7 = static_cast<double>(partR7);
    p.partR8 = static_cast<double>(partR8);
    const design::InputNetworkDesign d =
        design::designInputNetwork(p, static_cast<double>(this->rate(getParamDomain(kParamLoudness1))));
    // The channel gains change only when the design reports that it wrote them. Otherwise
    // channel1Gain and channel2Gain keep whatever an earlier design stored, for instance
    // designChannelNetwork, which writes them under its own flags.
    if (d.gainsWritten) {
        storeFinite(channel1Gain, d.channel1Gain);
        storeFinite(channel2Gain, d.channel2Gain);
    }
    loadSection(inputNetwork1.coefs, d.inputNetwork1);
    loadSection(inputNetwork2.coefs, d.inputNetwork2);
    loadSection(jumpNetwork.coefs, d.jumpNetwork);
}

// Designs the channel networks from the parts and x, both in double, at the same rate as the input
// networks. It stores the gains the design gives and loads all seven sections it returns, each on
// its own, so one non-finite section does not hold back the others.
template <typename T>
void C1987X<T>::designChannelNetwork(T x) {
    design::ChannelNetworkParts p;
    p.channelMode = channelMode;
    p.loudness1Taper = static_cast<double>(loudness1Taper);
    p.loudness2Taper = static_cast<double>(loudness2Taper);
    p.partVR3 = static_cast<double>(partVR3);
    p.partVR4 = static_cast<double>(partVR4);
    p.partR2 = static_cast<double>(partR2);
    p.partR7 = static_cast<double>(partR7);
    p.partR8 = static_cast<double>(partR8);
    p.partR9 = static_cast<double>(partR9);
    p.partR10 = static_cast<double>(partR10);
    p.partR11 = static_cast<double>(partR11);
    // These parts are read through knobValue in double from their parameters, not from members
    // already held in T.
    p.partR44 = knobValue<double>(kParamR44);
    p.partR46 = knobValue<double>(kParamR46);
    p.partC3 = knobValue<double>(kParamC3);
    p.partC4 = knobValue<double>(kParamC4);
    p.partC5 = knobValue<double>(kParamC5);
    p.partC6 = knobValue<double>(kParamC6);
    p.partC26 = knobValue<double>(kParamC26);
    p.partC27 = knobValue<double>(kParamC27);
    const design::ChannelNetworkDesign d = design::designChannelNetworks(
        p, static_cast<double>(x), static_cast<double>(this->rate(getParamDomain(kParamLoudness1))));
    // channelGain is stored whenever it is finite in T, while the two channel gains below change
    // only when their flags are set.
    storeFinite(channelGain, d.channelGain);
    if (d.channel1GainWritten) storeFinite(channel1Gain, d.channel1Gain);
    if (d.channel2GainWritten) storeFinite(channel2Gain, d.channel2Gain);
    loadSection(channelNetwork1.coefs, d.channelNetwork1);
    loadSection(jumpNetwork2.coefs, d.jumpNetwork2);
    loadSection(channelNetwork2.coefs, d.channelNetwork2);
    loadSection(cascadeCoupling.coefs, d.cascadeCoupling);
    loadSection(lowInputSection.coefs, d.lowInputSection);
    loadSection(highLowSection.coefs, d.highLowSection);
    loadSection(cascadeHighSection.coefs, d.cascadeHighSection);
}

// Designs the tone stack as one section at the rate of the domain of the "Bass" parameter. The
// knob positions and the master settings go in together, so a change to any of them redesigns the
// whole section.
template <typename T>
void C1987X<T>::designToneStack(T bass, T middle, T treble) {
    design::ToneStackParts p;
    p.bass = static_cast<double>(bass);
    p.middleTaper = static_cast<double>(middle);
    p.treble = static_cast<double>(treble);
    p.partVR5 = knobValue<double>(kParamVR5);
    p.partVR7 = knobValue<double>(kParamVR7);
    p.partVR6 = static_cast<double>(partVR6);
    p.partR13 = knobValue<double>(kParamR13);
    p.partC8 = knobValue<double>(kParamC8);
    p.partC9 = knobValue<double>(kParamC9);
    p.partC10 = knobValue<double>(kParamC10);
    p.masterTaper = knobValue<double>(kParamMaster);
    // Any non-zero value of the parameter counts as bypassed.
    p.bypassMaster = paramValue(kParamBypassMaster) != 0.0;
    p.partVR4Master = knobValue<double>(kParamVR4Master);
    loadSection(toneStack.coefs, design::designToneStack(p, static_cast<double>(this->rate(getParamDomain(kParamBass)))));
}

// Designs the phase inverter at the caller's rate. The drive envelope scale, the section and the
// two grid-cap factors are kept in step as described below.
template <typename T>
void C1987X<T>::designPhaseInverter(T rate) {
    design::PhaseInverterParts p;
    p.presenceType = presenceType;
    p.attenuatorType = attenuatorType;
    p.damping = static_cast<double>(damping);
    p.presenceTaper = static_cast<double>(presenceTaper);
    p.ppiVolumeTaper = static_cast<double>(ppiVolumeTaper);
    p.partR17 = static_cast<double>(partR17);
    p.partR18 = static_cast<double>(partR18);
    p.partR20 = static_cast<double>(partR20);
    p.partR21 = static_cast<double>(partR21);
    p.partR22 = static_cast<double>(partR22);
    p.partR23 = static_cast<double>(partR23);
    p.partR24 = static_cast<double>(partR24);
    p.partR25 = static_cast<double>(partR25);
    p.partC12 = knobValue<double>(kParamC12);
    p.partC14 = static_cast<double>(partC14);
    p.partC16 = static_cast<double>(partC16);
    p.partVR8 = static_cast<double>(partVR8);
    const design::PhaseInverterDesign d = design::designPhaseInverter(p, static_cast<double>(rate));
    // Stored before the loadable test, so a design whose section is refused still updates the
    // envelope scale.
    storeFinite(driveEnvelopeScale, d.driveEnvelopeScale);
    if (!d.loadable()) return;
    // The section and the grid factors go together: none of them when one is
    // not finite in T.
    const T fa = static_cast<T>(d.gridCapFactorA);
    const T fb = static_cast<T>(d.gridCapFactorB);
    if (!std::isfinite(fa) || !std::isfinite(fb)) return;
    // The factors are checked before the section is loaded, so a loaded section never goes without
    // its matching factors. loadTargets reports false when it refuses, and the old factors then
    // stay as well.
    if (!loadTargets(phaseInverter.coefs, d.phaseInverter.coefs)) return;
    // powerNetworkParts reads these factors, so power networks designed after this call use the
    // factors of the phase inverter that was actually loaded.
    gridCapFactorA = fa;
    gridCapFactorB = fb;
}

namespace {

// Gathers one set of parts in double that both power-network designers share. It includes the
// grid-cap factors last accepted by designPhaseInverter, so halves A and B are designed from
// identical inputs.
template <typename T>
design::PowerNetworkParts powerNetworkParts(const C1987X<T>& amp) {
    design::PowerNetworkParts p;
    p.presenceType = amp.presenceType;
    p.ppiVolumeTaper = static_cast<double>(amp.ppiVolumeTaper);
    p.partR17 = static_cast<double>(amp.partR17);
    p.partR18 = static_cast<double>(amp.partR18);
    p.partR20 = static_cast<double>(amp.partR20);
    p.partR21 = static_cast<double>(amp.partR21);
    p.partR22 = static_cast<double>(amp.partR22);
    p.partR23 = static_cast<double>(amp.partR23);
    p.partR24 = static_cast<double>(amp.partR24);
    p.partR25 = static_cast<double>(amp.partR25);
    p.partC14 = static_cast<double>(amp.partC14);
    p.partC16 = static_cast<double>(amp.partC16);
    p.partVR8 = static_cast<double>(amp.partVR8);
    p.gridCapFactorA = static_cast<double>(amp.gridCapFactorA);
    p.gridCapFactorB = static_cast<double>(amp.gridCapFactorB);
    // A grid stopper at knob 0 is left out (0 ohm).
    p.partR34 = amp.template knobValue<double>(kParamR34);
    p.partR35 = amp.template knobValue<double>(kParamR35);
    p.partC15 = amp.template knobValue<double>(kParamC15);
    return p;
}

}  // namespace

// Both halves take the same parts; they differ only in the designer called and the section loaded.
template <typename T>
void C1987X<T>::designPowerNetworkA(T rate) {
    loadSection(powerNetworkA.coefs, design::designPowerNetworkA(powerNetworkParts(*this), static_cast<double>(rate)));
}

template <typename T>
void C1987X<T>::designPowerNetworkB(T rate) {
    loadSection(powerNetworkB.coefs, design::designPowerNetworkB(powerNetworkParts(*this), static_cast<double>(rate)));
}

// Redesigns the phase inverter at the rate of the "Presence" domain, then designs the attenuator
// network at that same rate.
template <typename T>
void C1987X<T>::updateAttenuator() {
    const T fs = static_cast<T>(this->rate(getParamDomain(kParamPresence)));
    designPhaseInverter(fs);
    const design::AttenuatorParts p{attenuatorType, static_cast<double>(damping)};
    // This replaces the scale the phase inverter design stored just before. If this value is not
    // finite in T, the phase inverter's scale stays.
    storeFinite(driveEnvelopeScale, design::driveEnvelopeScale(p));
    loadSection(attenuatorNetwork.coefs, design::designAttenuatorNetwork(p, static_cast<double>(fs)));
}

// Redesigns the cathode network of triode stage `stage` in place.
template <typename T>
void C1987X<T>::designStageNetwork(int stage, T capacitance) {
    TriodeStage& s = triodeStages[stage];
    // Only an exact 0 takes the flat branch; any non-zero capacitance, however small, designs the
    // RC network.
    if (capacitance != T(0)) {
        s.designCathodeNetwork(capacitance, T(0.67));
        return;
    }
    // No capacitor: the network passes the input flat.
    const double rk = static_cast<double>(s.cathodeResistance);
    const double ra = static_cast<double>(s.resistanceA);
    // For example, rk = 1500 and ra = 100000 give 0.67 * 1500 / 101500 ≈ 0.0099. When rk + ra is
    // 0, the quotient is not finite and the network keeps its previous targets.
    const double k2 = 0.67 * rk / (rk + ra);
    if (std::isfinite(k2)) s.network.setTargets(-1.0, 0.0, k2);
}

// Emits each designer for one T. A designer added to the class must be listed here, or this file
// emits no float or double code for it.
#define TOLMER_AMP_DESIGNERS(T)                                  \
    template void C1987X<T>::designInputNetwork();               \
    template void C1987X<T>::designChannelNetwork(T);            \
    template void C1987X<T>::designToneStack(T, T, T);           \
    template void C1987X<T>::designPhaseInverter(T);             \
    template void C1987X<T>::designPowerNetworkA(T);             \
    template void C1987X<T>::designPowerNetworkB(T);             \
    template void C1987X<T>::updateAttenuator();                 \
    template void C1987X<T>::designStageNetwork(int, T);
TOLMER_AMP_DESIGNERS(float)
TOLMER_AMP_DESIGNERS(double)
#undef TOLMER_AMP_DESIGNERS

}  // namespace Tolmer
