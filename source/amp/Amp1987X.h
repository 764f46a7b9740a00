// The tube-amplifier circuit model, the effect module in the engine's amp slot.
//
// At the host rate it applies the input gain ("Boost"); at the oversampled
// rate it runs the whole circuit sample by sample: the input wiring of the
// channel mode, four triode stages, the drive limit, the tone stack, the phase
// inverter, the push-pull power stage with its networks, the output
// transformer curve, the attenuator, the output clipper, the DC blocker, the
// supply sag and the fizz term; at the internal rate the two post shelves and
// the output fade.
//
// Where things live:
//   Amp1987X.cpp         construction, output curves, parameter domains
//   AmpProcess.h         the per-sample circuit (processPre/Main/Post), built
//                        for each sample type by AmpProcess{Float,Double}.cpp
//   AmpSettle.cpp        the operating points of the tube stages
//   AmpHousekeeping.cpp  rate changes, idle domains, snapping the ramps
//   AmpParamTable.h      one row per parameter: position, domain, updater, sets
//   AmpUpdaters.cpp      updateParam and the parameter updaters
//   AmpDesigners.cpp     the designers' parts gathered, their targets loaded
//   AmpStages.h          the stage records and their per-sample operations
//   AmpCurves.h          the tube and clipper curves
//   design/              the coefficient designers and the knob tables
#pragma once

#include <cstdint>

#include "amp/AmpSets.h"
#include "amp/AmpStages.h"
#include "amp/ChannelModes.h"
#include "dsp/FilterSections.h"
#include "dsp/RampedCoefs.h"
#include "dsp/WideVectors.h"
#include "fx/FX.h"
#include "fx/RateDomain.h"
#include "params/ListValues.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

// The most evaluations of one operating-point search.
inline constexpr int32_t kSettleMaxPasses = 100001;

template <typename T>
class C1987X : public CFX<T> {
public:
    using typename CFX<T>::RatePointers;
    using typename CFX<T>::ParamList;

    // rates: the engine's host, oversampled and internal rate fields; params:
    // the parameter value pointers in the order of AmpParamTable.h.
    C1987X(RatePointers rates, ParamList params);
    ~C1987X() override;

    // --- The operations the engine drives --------------------------------------
    void settle() override;
    int getParamDomain(int paramId) override;
    void updateParam(int paramId, int domain) override;
    void setupRamps(int domain) override;
    void setupFixedFilters(int domain) override;
    void processPre(T* buf, int n) override;
    void processMain(T* buf, int n) override;
    void processPost(T* buf, int n) override;
    void clearState(int domain) override;
    void snapRamps(int domain) override;
    void passRamps(int domain, int n) override;

    // --- Set-up and settling ---------------------------------------------------
    // After the rate of a domain changed: every parameter brought in and
    // snapped in that domain, the ramp lengths and fixed filters set up, the
    // ramps finished and the domain made idle. The engine and the tests call
    // this one path.
    void reconfigure(int domain);
    // Hands the oversampled rate to the triode stages, whose cathode networks
    // are designed from it. The engine calls it after a rate change of the
    // oversampled domain, before it brings the parameters in; setupRamps
    // hands it over again.
    void setStageRates();
    // The output-transformer curve with its offset, and the clipper halves.
    void initOutputCurves();
    // The whole circuit at its rest for the settings it has, where a reset
    // leaves it and where silence keeps it: every domain idle with its
    // filter states 0 and its ramps on their targets, the stages on the
    // resting bias of their last settling, the drive envelope and the sag at
    // rest, the output sections cleared. With keepRecovery the drive
    // envelope and the sag are left recovering from what was played, with
    // the silence counted so far: a change made in a pause changes nothing
    // else about the next note (the resting bias, found with no input, does
    // not depend on them).
    void rest(bool keepRecovery = false);
    // Samples of silence the circuit loop runs in rest().
    static constexpr int kRestSamples = 16;
    // True while a ramped set of any domain, or the output fade, is still
    // on its way to its target.
    bool rampsRunning() const;
    // The drive envelope and the sag moved on by the given number of silent
    // oversampled samples, as the circuit would have moved them had it run
    // them (processMain calls it when it wakes from idle).
    void relaxWhileIdle(int32_t samples);

    // The circuit rings on after its input stops: it turns idle after 0.1 s
    // of silence once its output has stayed quiet (CFX::kRestLevel) for
    // kQuietSpanSeconds, and after kLongestTailSeconds at most. The span
    // holds a whole cycle of the slowest ring that still sounds, so that a
    // ring crossing zero does not pass for quiet.
    static constexpr double kLongestTailSeconds = 1.0;
    static constexpr double kQuietSpanSeconds = 0.02;
    // A circuit still not quiet then fades out over this long before it is
    // cleared (IdleTracker's rest fade).
    static constexpr double kRestFadeSeconds = 0.01;
    // Settles triode stages 2, 3 and 4.
    void settleStage2();
    // Moves a stage to its resting operating point: the bias at which its
    // follower stays put with no input (restingBias in AmpSettle.cpp), the
    // carry empty, and the output there folded into its offset, so that it
    // returns 0 for 0.
    template <typename Stage>
    static void settleStage(Stage& stage);

    // --- Stage designers -------------------------------------------------------
    // Grid-side constants of push-pull half A / B: bias feedback gain from the
    // grid resistance, and the soft limit of the bias drive from R21.
    void updatePowerStageGridA();
    void updatePowerStageGridB();
    // Curves of triode stages 1 and 2 for the wiring of the channel mode.
    void selectTriodeCurves();
    // The stage whose cathode parts stage 4 shares in the channel mode: 0
    // (R1, C1), 1 (R2, C2), or -1.
    int32_t stage4SharesWith() const { return channelModeRowOf(channelMode).stage4SharesWith; }

    // --- Parameter updaters (AmpUpdaters.cpp) -----------------------------------
    // updateParam brings each amp id in as its row in AmpParamTable.h says:
    // the part value through the row's knob table and the row's redesign
    // step, or the row's own updater, which reads its parameter's plain value,
    // stores the component value, taper or mode it gives and calls the
    // designers that depend on it. The designers compute in double and hand
    // the sections new targets in T, loading none of a set when one of them
    // is not finite (the section keeps its previous targets).

    // Plain value of amp parameter paramId through the parameter pointers;
    // the table default when the id has no pointer.
    double paramValue(int paramId) const;
    // Its value through the knob table of its row, looked up in U.
    template <typename U>
    U knobValue(int paramId) const;

    // Redesign steps that rows name.
    // The phase inverter at the oversampled rate.
    void redesignPhaseInverter();
    // The phase inverter, then both power networks.
    void redesignOutputSide();
    // The output side and the grid constants of both push-pull halves, which
    // depend on the feedback resistances and the presence network.
    void redesignOutputSideAndGrids();
    void redesignToneStackAndDriveLimit();
    void redesignInputAndChannelNetworks();

    // Brings in an id whose row says it all (no updater of its own): the
    // knob's value through its table into the row's part, the fade asked
    // for where the row says so, then the row's redesign step.
    void updateFromRow(int paramId);

    void updateChMode();
    // "Attenuator": the type, then the attenuator network.
    void updateAttenuatorType();
    // "R34", "R35", "C15": both power networks.
    void updatePowerNetworks();
    void updateToneStack();
    void updateLow();
    void updateHigh();
    void updateBoost();
    void updatePTubeBias();
    void updatePresenceType();
    void updateR1();
    void updateR2();
    void updateR7();
    void updateR8();
    void updateR11();
    void updateChannelNetwork();
    void updateVR3();
    void updateVR4();
    void updateC1();
    void updateC2();
    void updateC7();
    void updateAttenuator();
    void updateDriveLimit();

    // Designer wrappers: the parts as they stand, designed in double, loaded
    // as targets in T.
    void designInputNetwork();
    void designToneStack(T bass, T middle, T treble);
    void designPhaseInverter(T rate);
    void designPowerNetworkA(T rate);
    void designPowerNetworkB(T rate);
    // The channel networks of channelMode at the LOUDNESS1 network taper x.
    void designChannelNetwork(T x);
    // Cathode network of triode stage `stage` (0..3) with capacitance C; a
    // stage without a capacitor gets a flat network.
    void designStageNetwork(int stage, T capacitance);

    // --- State, in this order ----------------------------------------------------
    int32_t channelMode = 0;     // ChannelMode
    int32_t attenuatorType = kAttenuatorNone;  // AttenuatorType
    int32_t presenceType = 0;    // PresenceType

    T loudness1Taper = T(0);
    T loudness2Taper = T(0);
    T middleTaper = T(0);
    T presenceTaper = T(0);
    T ppiVolumeTaper = T(0);
    T partR21 = T(100000);
    T gridCapFactorA = T(0);
    T gridCapFactorB = T(0);
    T damping = T(0);
    T driveEnvelopeScale = T(0);
    T channel1Gain = T(0);
    T channel2Gain = T(0);
    T channelGain = T(0);

    // Component values, ohm and farad.
    T partR9 = T(470000);
    T partR10 = T(470000);
    T partR13 = T(33000);
    T partVR6 = T(25000);
    T partVR8 = T(5000);
    T partC1 = T(6.8e-07);
    T partC2 = T(0.00033);
    T partC7 = T(6.8e-07);
    T partR1 = T(820);
    T partR2 = T(820);
    T partR7 = T(100000);
    T partR8 = T(100000);
    T partR11 = T(820);
    T partR12 = T(100000);
    T partR17 = T(470);
    T partR18 = T(4700);
    T partR20 = T(10000);
    T partR22 = T(82000);
    T partR23 = T(220000);
    T partR24 = T(220000);
    T partR25 = T(100000);
    T partVR3 = T(1000000);
    T partVR4 = T(1000000);
    T partVR3Squared = T(1e12);
    T partVR4Squared = T(1e12);
    T partC14 = T(2.2e-08);
    T partC16 = T(2.2e-08);

    // Fixed sections of the oversampled domain (setupFixedFilters).
    FirstOrderSection<T> fizzHighPass;  // 11 kHz high-pass of the fizz term
    FirstOrderSection<T> fizzLowPass;   // 1.8 kHz leaky low-pass of the fizz term
    FirstOrderSection<T> dcBlocker;     // 7.4 Hz, the circuit output

    // Ramped sections. Internal rate:
    CRampedFilter<T, 4, 3> postLowShelf;   // "Low"; state[2] holds the previous input
    CRampedFilter<T, 4, 2> postHighShelf;  // "High"
    // Oversampled rate:
    CInputNetwork<T> inputNetwork1;
    CInputNetwork<T> inputNetwork2;
    CRampedFilter<T, 4, 2> cascadeCoupling;
    CRampedFilter<T, 7, 3> lowInputSection;
    CRampedFilter<T, 6, 3> highLowSection;
    CRampedFilter<T, 8, 4> cascadeHighSection;
    CRampedFilter<T, 9, 4> attenuatorNetwork;
    CRampedFilter<T, 10, 5> channelNetwork1;
    CRampedFilter<T, 10, 5> jumpNetwork2;
    CRampedFilter<T, 12, 6> channelNetwork2;
    CRampedFilter<T, 8, 4> toneStack;
    CRampedFilter<T, 10, 5> powerNetworkA;
    CRampedFilter<T, 10, 5> powerNetworkB;
    CRampedFilter<T, 8, 2> jumpNetwork;
    CPhaseInverter<T> phaseInverter;

    CRampedValue<T> inputGain;   // host rate
    CRampedValue<T> outputFade;  // internal rate; begun by settle

    T driveEnvelope = T(0);
    T driveEnvelopeRest = T(0);
    T driveEnvelopeCoef = T(0);
    T driveEnvelopeCarry = T(0);  // what the follower has yet to take (followBias)
    T sagLevel = T(1);
    T sagCarry = T(0);
    T sagRest = T(1);
    T sagCoef = T(0);
    // 1 / sagLevel, carried from sample to sample (see processMain).
    T sagRecip = T(1);

    // The triode stages work in double in either engine. Each one sits at an
    // operating point far from zero (a bias near -0.2, a curve output near
    // 0.05 that its offset cancels), so float would round its output to
    // about 4e-9 absolute whatever the signal: in a tail that noise, not the
    // signal, is what the stages after it amplify, and with the gain of four
    // stages in a row it held the tail near -70 dBFS and kept the circuit
    // ringing. In double the output less its rest is exact to the signal's
    // own precision.
    using TriodeStage = CTriodeStage<double>;
    TriodeStage triodeStages[4];
    CPowerStage<T> powerStageA;
    CPowerStage<T> powerStageB;
    CPowerTubeCurve<T> powerTubeCurve;
    QuadCurve<T, 2> outputClipPositive;
    QuadCurve<T, 2> outputClipNegative;

    // Limit of the negative excursion after triode stage 3.
    T driveLimitKneeLow = T(0);
    T driveLimitKneeHigh = T(0);
    T driveLimitLevel = T(0);
    T driveLimitCurve = T(1);
    T driveLimitWidth = T(0);

    // Last settled bias: stage 1 outside Jump, stage 1 in Jump, stage 2
    // outside Jump, stage 2 in Jump.
    typename TriodeStage::Sample storedStageBias[4];
    bool fadeInPending = false;

    // Set while the circuit has run unstable since the last settle: the next
    // settle also brings the followers and the fixed sections to rest.
    bool recoveryPending = false;

    // true: the slot passes audio unchanged until the updaters next design
    // the circuit (a reconfigure of the oversampled domain), so that the
    // chain around the amp is heard alone; false: the circuit runs as it
    // stands, for a design made by hand.
    void passAudioUnchanged(bool pass) { circuitDesigned = !pass; }

    // Chosen at construction: the circuit loop compiled for AVX2 with FMA,
    // where the CPU has them and the wide paths are allowed (see WideVectors.h).
    const bool wideLoop = wideVectorsAvailable();

    // Calls f with the owner of each ramped set named in `sets` (AmpSet bits),
    // in the order of the one list of the circuit's sets (forEachSetOf).
    template <typename F>
    TOLMER_ALWAYS_INLINE void forEachSet(uint32_t sets, F&& f) {
        forEachSetOf(*this, sets, f);
    }
    template <typename F>
    TOLMER_ALWAYS_INLINE void forEachSet(uint32_t sets, F&& f) const {
        forEachSetOf(*this, sets, f);
    }

private:
    // Until the parameter updaters have designed the circuit (they set this
    // on their first run), the slot passes audio unchanged: with only its
    // construction values the circuit would be silent.
    bool circuitDesigned = false;

    // Ends the glides of the ramped sets named by AmpSet bits.
    void snapSets(uint32_t sets);

    // Calls f with the owner of each ramped set named in `sets` (AmpSet
    // bits): the one list of the circuit's sets.
    template <typename Self, typename F>
    static TOLMER_ALWAYS_INLINE void forEachSetOf(Self& self, uint32_t sets, F&& f) {
        if (sets & kSetInputNetwork1) f(self.inputNetwork1);
        if (sets & kSetInputNetwork2) f(self.inputNetwork2);
        if (sets & kSetJumpNetwork) f(self.jumpNetwork);
        if (sets & kSetStage1) f(self.triodeStages[0]);
        if (sets & kSetStage2) f(self.triodeStages[1]);
        if (sets & kSetStage3) f(self.triodeStages[2]);
        if (sets & kSetStage4) f(self.triodeStages[3]);
        if (sets & kSetCascadeCoupling) f(self.cascadeCoupling);
        if (sets & kSetLowInput) f(self.lowInputSection);
        if (sets & kSetHighLow) f(self.highLowSection);
        if (sets & kSetCascadeHigh) f(self.cascadeHighSection);
        if (sets & kSetChannelNetwork1) f(self.channelNetwork1);
        if (sets & kSetJumpNetwork2) f(self.jumpNetwork2);
        if (sets & kSetChannelNetwork2) f(self.channelNetwork2);
        if (sets & kSetToneStack) f(self.toneStack);
        if (sets & kSetPhaseInverter) f(self.phaseInverter);
        if (sets & kSetAttenuator) f(self.attenuatorNetwork);
        if (sets & kSetPowerNetworkA) f(self.powerNetworkA);
        if (sets & kSetPowerNetworkB) f(self.powerNetworkB);
        if (sets & kSetPowerTube) f(self.powerTubeCurve);
        if (sets & kSetLowShelf) f(self.postLowShelf);
        if (sets & kSetHighShelf) f(self.postHighShelf);
        if (sets & kSetInputGain) f(self.inputGain);
    }

    // The followers of the circuit loop between its spans of samples.
    struct MainCarry {
        T sag;
        T sagCarry;
        T recip;
        T envelope;
        T envelopeCarry;
        bool stable;
    };

    template <int Mode>
    void runMain(T* buf, int n);
    // Runs up to n samples of the mode with its sets at rest, as a trial
    // where the circuit is stable; returns the number of samples run.
    template <int Mode, bool Wide>
    int runSettled(MainCarry& carry, T* buf, int n);
    // Runs up to n samples of the mode; with Ramping the sets are ticked and
    // the span ends after the sample on which the mode's last ramp landed.
    // Returns the number of samples run. A Trial (RunawayWatch.h) runs all n
    // and keeps its states only where no runaway test failed; it returns 0
    // where one did.
    template <int Mode, bool Ramping, bool Trial>
    int runSpan(MainCarry& carry, T* buf, int n);
    // The same compiled for AVX2 with FMA (wideLoop).
    template <int Mode, bool Ramping, bool Trial>
    int runSpanWide(MainCarry& carry, T* buf, int n);
    // The arithmetic of both; Wide picks the vectors that suit the build.
    template <int Mode, bool Ramping, bool Wide, bool Trial>
    int spanBody(MainCarry& carry, T* buf, int n);

    // The input of a trial span, to run it again should the trial fail.
    static constexpr int kTrialSamples = 2048;
    T trialInput[kTrialSamples];
    // Runs up to n samples of the post shelves and the output fade, as
    // runSpan does.
    template <bool Ramping>
    int runPost(T* buf, int n);
    // True while a ramped set that the mode runs is moving.
    template <int Mode>
    bool modeRampsRunning() const;
};

extern template class C1987X<float>;
extern template class C1987X<double>;

}  // namespace Tolmer
