// The per-sample circuit: the input gain at the host rate, the tube circuit at
// the oversampled rate and the post shelves with the output fade at the
// internal rate. Included by AmpProcessFloat.cpp and AmpProcessDouble.cpp
// alone, each of which instantiates it for its sample type: the two compile
// in parallel (one file took a build's longest minute, the rest of the layer
// waiting on it).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

#include "amp/Amp1987X.h"
#include "amp/AmpLanes.h"
#include "amp/ChannelModes.h"
#include "amp/RunawayWatch.h"
#include "dsp/VectorOps.h"

namespace Tolmer {

namespace {

// The drive envelope follows the output magnitude times its scale, up to
// kEnvelopeCeiling; the fizz term sounds by the envelope's excess over
// kFizzThreshold.
constexpr double kEnvelopeCeiling = 1.7;
constexpr double kFizzThreshold = 1.2;

// The supply sags by kSagPerOutput times the output magnitude, at most by
// kSagMaxDrop, where it rests at kSagFloor.
constexpr double kSagPerOutput = 50.0;
constexpr double kSagMaxDrop = 0.14;
constexpr double kSagFloor = 1.0 - kSagMaxDrop;

}  // namespace


template <typename T>
void C1987X<T>::processPre(T* buf, int n) {
    if (!circuitDesigned) return;
    for (int i = 0; i < n; ++i) buf[i] *= inputGain.tick();
}

template <typename T>
void C1987X<T>::processMain(T* buf, int n) {
    if (n < 1 || !circuitDesigned) return;
    IdleTracker& tracker = this->trackers[kDomainOversampled];
    if (tracker.idleSamples > 0) {
        relaxWhileIdle(tracker.idleSamples);
        tracker.idleSamples = 0;
    }
    // The loop of each mode, by its row. The channel mode changes only
    // between blocks: one choice per block.
    static constexpr auto kLoops = []<std::size_t... M>(std::index_sequence<M...>) {
        return std::array<void (C1987X::*)(T*, int), kNumChannelModes>{
            {&C1987X::runMain<kChannelModes[M].loop>...}};
    }(std::make_index_sequence<kNumChannelModes>{});
    if (channelModeRow(channelMode) != nullptr)
        (this->*kLoops[static_cast<std::size_t>(channelMode)])(buf, n);
    else
        runMain<-1>(buf, n);
}

namespace {

// The coefficients of a ramped set for this sample: ticked while ramps run,
// read as they stand otherwise.
template <bool Ramping, typename Set>
TOLMER_ALWAYS_INLINE const auto* coefsFor(Set& set) {
    if constexpr (Ramping) set.tick();
    return set.current;
}

// Ticks the ramped sets; true when one of them was moving, so that the
// copies of their coefficients the loop keeps need loading again (a set
// that was not moving keeps its coefficients).
template <typename... Sets>
TOLMER_ALWAYS_INLINE bool ticked(Sets&... sets) {
    const bool moving = ((sets.running != 0) | ...);
    (sets.tick(), ...);
    return moving;
}

}  // namespace

// The sets asked here are those of the mode's row (kSetsEveryMode and the
// row's sets; AmpRampSpanTest holds the two together). They stay written out:
// the loop's code, and with it how the compiler fuses its multiply-adds,
// follows the shape of this check.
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
    carry.sagCarry = sagCarry;
    carry.recip = sagRecip;
    if (!(std::abs(carry.sag * carry.recip - T(1)) < T(1e-4))) carry.recip = T(1) / carry.sag;
    carry.envelope = driveEnvelope;
    carry.envelopeCarry = driveEnvelopeCarry;

    // While a ramp of the mode's sets runs, the sets are ticked sample by
    // sample; once every one sits on its target, the rest of the block runs
    // the same arithmetic without the ticks. Only the sets the mode runs are
    // asked: the others are not ticked in this mode and keep their ramps for
    // later.
    int i = 0;
    if (wideLoop) {
        while (i < n && modeRampsRunning<Mode>()) i += runSpanWide<Mode, true, false>(carry, buf + i, n - i);
        while (i < n) i += runSettled<Mode, true>(carry, buf + i, n - i);
    } else {
        while (i < n && modeRampsRunning<Mode>()) i += runSpan<Mode, true, false>(carry, buf + i, n - i);
        while (i < n) i += runSettled<Mode, false>(carry, buf + i, n - i);
    }

    driveEnvelope = carry.envelope;
    driveEnvelopeCarry = carry.envelopeCarry;
    sagLevel = carry.sag;
    sagCarry = carry.sagCarry;
    sagRecip = carry.recip;
    if (!carry.stable) {
        this->flags |= kFxUnstable;
        recoveryPending = true;
    }
}

template <typename T>
template <int Mode, bool Wide>
int C1987X<T>::runSettled(MainCarry& carry, T* buf, int n) {
    // A stable circuit runs a trial of up to kTrialSamples samples (see
    // RunawayWatch.h), which keeps its input to run the span again checked
    // should a test fail in it.
    const int m = std::min(n, kTrialSamples);
    const auto span = [&]<bool Trial>() {
        if constexpr (Wide) {
            return runSpanWide<Mode, false, Trial>(carry, buf, m);
        } else {
            return runSpan<Mode, false, Trial>(carry, buf, m);
        }
    };
    if (carry.stable) {
        std::copy_n(buf, m, trialInput);
        if (span.template operator()<true>() == m) return m;
        std::copy_n(trialInput, m, buf);
    }
    return span.template operator()<false>();
}

namespace {

// A filter section for the samples of a span, its states in vector lanes
// (SectionVector): loaded when the span begins and handed back when it ends
// (Used false: a section the mode does not run, left alone). While ramps
// run, its set is ticked and its coefficients loaded again at each sample
// the section runs.
template <bool Ramping, bool Used, bool Wide, typename T, int N, int M, int Outputs = 1>
struct SpanSection {
    CRampedCoefs<T, N>& set;
    T* state;
    const bool& keep;
    SectionVector<T, N, M, Outputs, Wide> vec;

    SpanSection(CRampedCoefs<T, N>& coefs, T* states, const bool& keepAtEnd)
        : set(coefs), state(states), keep(keepAtEnd) {
        if constexpr (Used) {
            vec.loadCoefs(coefs.current);
            vec.loadStates(states);
        }
    }
    ~SpanSection() {
        if constexpr (Used) {
            if (keep) vec.storeStates(state);
        }
    }
    SpanSection(const SpanSection&) = delete;
    SpanSection& operator=(const SpanSection&) = delete;

    // One sample of x + xOffset, or of x alone (WithOffset false).
    template <bool WithOffset = true>
    TOLMER_ALWAYS_INLINE void run(T x, T xOffset, T* out) {
        if constexpr (Ramping) {
            if (ticked(set)) vec.loadCoefs(set.current);
        }
        vec.template run<WithOffset>(x, xOffset, out);
    }
    TOLMER_ALWAYS_INLINE T run(T x, T xOffset) {
        T y;
        run(x, xOffset, &y);
        return y;
    }
    TOLMER_ALWAYS_INLINE T run(T x) {
        T y;
        run<false>(x, T(0), &y);
        return y;
    }
    // Runs while the circuit is stable and tests the first state.
    template <typename Watch>
    TOLMER_ALWAYS_INLINE T runAfterStage(T x, Watch& watch) {
        if (!watch.running()) return x;
        const T y = run(x);
        watch.firstState(vec.s[0]);
        return y;
    }
};

// A triode stage that runs alone, for the samples of a span: a copy of the
// record, so that the loop knows its constants constant, and its bias and
// network state in locals, which go back when the span ends (the copy's own
// are not read). Its curves keep their branches: a signal stays in one
// segment for many samples, so the branches are predicted and the curves
// cost the chain from input to output only their arithmetic (in lanes the
// chain waits for the choice of segment). The stage works in its own sample
// type S (C1987X::TriodeStage) and hands on its output less its rest, in T.
template <bool Ramping, bool Used, typename T, typename S>
struct SpanStage {
    CTriodeStage<S>& stage;
    const bool& keep;
    CTriodeStage<S> alone;
    S k[3];
    S bias = S(0), biasCarry = S(0), state = S(0);

    SpanStage(CTriodeStage<S>& s, const bool& keepAtEnd) : stage(s), keep(keepAtEnd) {
        if constexpr (Used) {
            alone = s;
            for (int i = 0; i < 3; ++i) k[i] = s.network.current[i];
            bias = s.bias;
            biasCarry = s.biasCarry;
            state = s.networkState;
        }
    }
    ~SpanStage() {
        if constexpr (Used) {
            if (!keep) return;
            stage.bias = bias;
            stage.biasCarry = biasCarry;
            stage.networkState = state;
        }
    }
    SpanStage(const SpanStage&) = delete;
    SpanStage& operator=(const SpanStage&) = delete;

    // With the offset.
    TOLMER_ALWAYS_INLINE T run(T x) {
        S y;
        if constexpr (Ramping) {
            stage.network.tick();
            y = alone.runWith(stage.network.current, static_cast<S>(x), bias, biasCarry, state);
        } else {
            y = alone.runWith(k, static_cast<S>(x), bias, biasCarry, state);
        }
        return static_cast<T>(y + alone.offset);
    }
};

// The channel input of "Jump" (runJumpNetwork), its two outputs in the lanes.
template <typename T>
struct JumpInputLanes {
    using P = LanePair<T>;
    T c0, c1;
    P gain, tap0, tap1;

    void load(const T* c) {
        c0 = c[0];
        c1 = c[1];
        gain = lanePair(c[2] + c[3] * c[0], c[5] + c[6] * c[0]);
        tap0 = lanePair(c[3], c[6]);
        tap1 = lanePair(c[4], c[7]);
    }

    TOLMER_ALWAYS_INLINE P run(T (&state)[2], T x) const {
        const T s0 = state[0];
        const T t1 = state[1] + c1 * s0;
        const T v = x + (s0 + t1);
        state[0] = s0 + c0 * v;
        state[1] = t1;
        return gain * v + (tap0 * s0 + tap1 * t1);
    }
};

// The two channel input networks of "Parallel" (CInputNetwork::run).
template <typename T>
struct InputNetworkLanes {
    using P = LanePair<T>;
    P a[3];
    P gain;
    P state;

    void load(const CInputNetwork<T>& first, const CInputNetwork<T>& second) {
        for (int k = 0; k < 3; ++k) a[k] = lanePair(first.coefs.current[k], second.coefs.current[k]);
        gain = CInputNetwork<T>::outputGain(static_cast<const P*>(a));
    }

    TOLMER_ALWAYS_INLINE P run(P x) { return CInputNetwork<T>::step(a[0], a[2], gain, state, x); }
};

// A channel input network that runs alone, for the samples of a span, its
// state and coefficients in locals; the state goes back when the span ends.
template <bool Ramping, bool Used, typename T>
struct SpanInput {
    CInputNetwork<T>& network;
    const bool& keep;
    T a0 = T(0), a2 = T(0), gain = T(0), state = T(0);

    SpanInput(CInputNetwork<T>& n, const bool& keepAtEnd) : network(n), keep(keepAtEnd) {
        if constexpr (Used) {
            load();
            state = n.state;
        }
    }
    ~SpanInput() {
        if constexpr (Used) {
            if (keep) network.state = state;
        }
    }
    SpanInput(const SpanInput&) = delete;
    SpanInput& operator=(const SpanInput&) = delete;

    void load() {
        const T* a = network.coefs.current;
        a0 = a[0];
        a2 = a[2];
        gain = CInputNetwork<T>::outputGain(a);
    }

    TOLMER_ALWAYS_INLINE T run(T x) {
        if constexpr (Ramping) {
            if (ticked(network.coefs)) load();
        }
        return CInputNetwork<T>::step(a0, a2, gain, state, x);
    }
};

// The section that a mode's row places after a stage, by its set bit.
template <uint32_t Set, typename Channel1, typename Channel2, typename Coupling, typename CascadeHigh,
          typename HighLow>
TOLMER_ALWAYS_INLINE auto& sectionOfSet(Channel1& channel1, Channel2& channel2, Coupling& coupling,
                                        CascadeHigh& cascadeHigh, HighLow& highLow) {
    if constexpr (Set == kSetChannelNetwork1) {
        return channel1;
    } else if constexpr (Set == kSetChannelNetwork2) {
        return channel2;
    } else if constexpr (Set == kSetCascadeCoupling) {
        return coupling;
    } else if constexpr (Set == kSetCascadeHigh) {
        return cascadeHigh;
    } else {
        static_assert(Set == kSetHighLow, "a section that runs after a stage alone");
        return highLow;
    }
}

// The cathode networks of two triode stages, k0..k2 lane by lane.
template <typename S>
TOLMER_ALWAYS_INLINE void loadNetworkLanes(LanePair<S> (&k)[3], const CTriodeStage<S>& a, const CTriodeStage<S>& b) {
    for (int i = 0; i < 3; ++i) k[i] = lanePair(a.network.current[i], b.network.current[i]);
}

// The first two lanes of a pair in another sample type.
template <typename To, typename V>
TOLMER_ALWAYS_INLINE LanePair<To> lanePairAs(V p) {
    if constexpr (std::is_same_v<LanePair<To>, V>) {
        return p;
    } else {
        return lanePair(static_cast<To>(p[0]), static_cast<To>(p[1]));
    }
}

}  // namespace

template <typename T>
template <int Mode, bool Ramping, bool Trial>
int C1987X<T>::runSpan(MainCarry& carry, T* buf, int n) {
    return spanBody<Mode, Ramping, false, Trial>(carry, buf, n);
}

#ifdef TOLMER_WIDE_VECTORS
template <typename T>
template <int Mode, bool Ramping, bool Trial>
TOLMER_WIDE_TARGET int C1987X<T>::runSpanWide(MainCarry& carry, T* buf, int n) {
    return spanBody<Mode, Ramping, true, Trial>(carry, buf, n);
}
#else
template <typename T>
template <int Mode, bool Ramping, bool Trial>
int C1987X<T>::runSpanWide(MainCarry& carry, T* buf, int n) {
    return spanBody<Mode, Ramping, true, Trial>(carry, buf, n);
}
#endif

template <typename T>
template <int Mode, bool Ramping, bool Wide, bool Trial>
TOLMER_ALWAYS_INLINE int C1987X<T>::spanBody(MainCarry& carry, T* buf, int n) {
    static_assert(!(Trial && Ramping), "a trial leaves the ramped sets as they are");
    using P = LanePair<T>;
    constexpr int W = kLoopLanes<T, Wide>;
    // The mode's wiring, from its row: the stages 1 and 2 run paired when it
    // has both, alone otherwise, and so do the sections around them.
    constexpr ChannelModeRow kModeRow = channelModeRowOf(Mode);
    constexpr uint32_t kSets = kModeRow.sets;
    constexpr auto has = [](uint32_t set) { return (kSets & set) != 0; };
    constexpr bool kPaired = has(kSetStage1) && has(kSetStage2);
    constexpr bool kJump = kPaired && has(kSetJumpNetwork);
    constexpr bool kParallel = kPaired && !kJump;

    T* __restrict io = buf;
    // The states go back to the records when the span ends, unless it was a
    // trial that did not hold.
    bool keep = true;
    RunawayWatch<T, Trial> watch(carry.stable);
    // The followers and the constants of the loop live in registers.
    T sag = carry.sag;
    T sagCarry = carry.sagCarry;
    T recip = carry.recip;
    T envelope = carry.envelope;
    T envelopeCarry = carry.envelopeCarry;
    const T envelopeScale = driveEnvelopeScale;
    const T envelopeCoef = driveEnvelopeCoef;
    const T sagK = sagCoef;
    const T limitLow = driveLimitKneeLow;
    const T limitHigh = driveLimitKneeHigh;
    const T limitLevel = driveLimitLevel;
    const T limitCurve = driveLimitCurve;
    const T limitCentre = driveLimitKneeLow + driveLimitWidth;

    using S = typename TriodeStage::Sample;
    TriodeStage& stage1 = triodeStages[0];
    TriodeStage& stage2 = triodeStages[1];
    TriodeStage& stage3 = triodeStages[2];
    TriodeStage& stage4 = triodeStages[3];

    // The triode stages that run alone.
    constexpr bool kStage1Alone = !kPaired && has(kSetStage1);
    constexpr bool kStage2Alone = !kPaired && has(kSetStage2);
    constexpr bool kStage4 = has(kSetStage4);
    SpanStage<Ramping, kStage1Alone, T, S> alone1(stage1, keep);
    SpanStage<Ramping, kStage2Alone, T, S> alone2(stage2, keep);
    SpanStage<Ramping, true, T, S> alone3(stage3, keep);
    SpanStage<Ramping, kStage4, T, S> alone4(stage4, keep);

    // The channel input networks that run alone.
    constexpr bool kInput1Alone = !kPaired && has(kSetInputNetwork1);
    constexpr bool kInput2Alone = !kPaired && has(kSetInputNetwork2);
    SpanInput<Ramping, kInput1Alone, T> input1(inputNetwork1, keep);
    SpanInput<Ramping, kInput2Alone, T> input2(inputNetwork2, keep);

    // The sections that run alone, each with its states in vector lanes.
    constexpr bool kChannel1 = !kPaired && has(kSetChannelNetwork1);
    constexpr bool kChannel2 = !kPaired && has(kSetChannelNetwork2);
    constexpr bool kLowInput = has(kSetLowInput);
    SpanSection<Ramping, kChannel1, Wide, T, 10, 5> channel1(channelNetwork1.coefs, channelNetwork1.state, keep);
    SpanSection<Ramping, kChannel2, Wide, T, 12, 6> channel2(channelNetwork2.coefs, channelNetwork2.state, keep);
    SpanSection<Ramping, has(kSetCascadeCoupling), Wide, T, 4, 2> coupling(cascadeCoupling.coefs, cascadeCoupling.state, keep);
    SpanSection<Ramping, has(kSetCascadeHigh), Wide, T, 8, 4> cascadeHigh(cascadeHighSection.coefs, cascadeHighSection.state, keep);
    SpanSection<Ramping, has(kSetHighLow), Wide, T, 6, 3> highLow(highLowSection.coefs, highLowSection.state, keep);
    SpanSection<Ramping, kLowInput, Wide, T, 7, 3> lowInput(lowInputSection.coefs, lowInputSection.state, keep);
    SpanSection<Ramping, true, Wide, T, 8, 4> tone(toneStack.coefs, toneStack.state, keep);
    SpanSection<Ramping, true, Wide, T, 20, 6, 2> inverter(phaseInverter.coefs, phaseInverter.state, keep);
    SpanSection<Ramping, true, Wide, T, 9, 4> attenuator(attenuatorNetwork.coefs, attenuatorNetwork.state, keep);

    // The pairs that run in the lanes of one vector: the push-pull halves,
    // their networks and the transformer curve of both in every mode; in
    // "Jump" and "Parallel" triode stages 1 and 2 and the two channel
    // networks after them (channel network 1 and the second Jump network, or
    // channel networks 1 and 2, the first in the shape of the second), and
    // the Parallel input networks. Their coefficients are copied here, and
    // again after every tick of a ramp.
    const P signs = lanePair(T(1), T(-1));
    PowerStageLanes<T, W> power;
    typename PowerStageLanes<T, W>::Moving powerMoving;
    power.load(powerStageA, powerStageB, powerMoving);
    SectionLanes<T, 10, 5> powerNetworks;
    powerNetworks.loadCoefs(powerNetworkA, powerNetworkB);
    powerNetworks.loadStates(powerNetworkA, powerNetworkB);
    const P powerOffsets = power.offset * signs;
    QuadCurveLanes<T, 2> transformer;
    transformer.load(powerTubeCurve.curve, powerTubeCurve.curve);
    P negTransformerBias = laneSplat(-powerTubeCurve.coefs.current[0]);

    TriodeStageLanes<S, kLoopLanes<S, Wide>> channelStages;
    typename decltype(channelStages)::Moving channelMoving{};
    LanePair<S> channelNetworks12[3];
    JumpInputLanes<T> jumpInput;
    T jumpState[2] = {};  // the Jump network's states, back when the span ends
    auto& secondChannel = [this]() -> auto& {
        if constexpr (kJump) {
            return jumpNetwork2;
        } else {
            return channelNetwork2;
        }
    }();
    using SecondChannel = std::remove_reference_t<decltype(secondChannel)>;
    constexpr int kChannelStates = SecondChannel::kStates;
    SectionLanes<T, SecondChannel::kCoefs, kChannelStates> channels;
    InputNetworkLanes<T> parallelInputs;
    if constexpr (kJump || kParallel) {
        channelStages.load(stage1, stage2, channelMoving);
        loadNetworkLanes(channelNetworks12, stage1, stage2);
        channels.loadCoefs(channelNetwork1, secondChannel);
        channels.loadStates(channelNetwork1, secondChannel);
    }
    if constexpr (kJump) {
        jumpInput.load(jumpNetwork.coefs.current);
        jumpState[0] = jumpNetwork.state[0];
        jumpState[1] = jumpNetwork.state[1];
    }
    if constexpr (kParallel) {
        parallelInputs.load(inputNetwork1, inputNetwork2);
        parallelInputs.state = lanePair(inputNetwork1.state, inputNetwork2.state);
    }

    // The DC blocker alone, the two fizz filters in the lanes of a pair.
    FirstOrderSection<T> dc = dcBlocker;
    FirstOrderLanes<T> fizzFilters;
    fizzFilters.load(fizzHighPass, fizzLowPass);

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
        if constexpr (kJump || kParallel) {
            if constexpr (Ramping) {
                if (ticked(stage1.network, stage2.network)) loadNetworkLanes(channelNetworks12, stage1, stage2);
            }
            P in;
            if constexpr (kJump) {
                if constexpr (Ramping) {
                    if (ticked(jumpNetwork.coefs)) jumpInput.load(jumpNetwork.coefs.current);
                }
                in = jumpInput.run(jumpState, x);
            } else {
                if constexpr (Ramping) {
                    if (ticked(inputNetwork1.coefs, inputNetwork2.coefs)) parallelInputs.load(inputNetwork1, inputNetwork2);
                }
                in = parallelInputs.run(laneSplat(x));
            }
            const P s12 = lanePairAs<T>(channelStages.run(channelNetworks12, lanePairAs<S>(in), channelMoving) +
                                        channelStages.offset);
            if (watch.running()) {
                if constexpr (Ramping) {
                    if (ticked(channelNetwork1.coefs, secondChannel.coefs)) channels.loadCoefs(channelNetwork1, secondChannel);
                }
                P next[kChannelStates];
                const P y = channels.template runInto<false>(next, s12);
                if (Trial || holds(next[0][0])) {
                    channels.take(next);
                    watch.firstStates(next[0]);
                    r = y[0] + y[1];
                } else {
                    // A runaway in channel 1 leaves the second network alone.
                    channels.takeFirstLane(next);
                    watch.fail();
                    r = y[0] + s12[1];
                }
            } else {
                r = s12[0] + s12[1];
            }
        } else if constexpr (kStage1Alone || kStage2Alone) {
            // The input section, the first stage and the section after it,
            // then stage 4 and its section where the mode has them.
            T v = x;
            if constexpr (kLowInput) v = watch.running() ? lowInput.run(v) : v;
            if constexpr (kInput1Alone) v = input1.run(v);
            if constexpr (kInput2Alone) v = input2.run(v);
            auto& first = sectionOfSet<kModeRow.afterFirstStage>(channel1, channel2, coupling, cascadeHigh, highLow);
            if constexpr (kStage1Alone) {
                r = first.runAfterStage(alone1.run(v), watch);
            } else {
                r = first.runAfterStage(alone2.run(v), watch);
            }
            if constexpr (kStage4) {
                auto& second = sectionOfSet<kModeRow.afterStage4>(channel1, channel2, coupling, cascadeHigh, highLow);
                r = second.runAfterStage(alone4.run(r), watch);
            }
        } else {
            r = x;
        }

        // Triode stage 3 and the limit of its negative excursion.
        T z = alone3.run(r);
        const T d = -z;
        if (d > limitLow) {
            if (d >= limitHigh) {
                z = -limitLevel;
            } else {
                const T e = d - limitCentre;
                z = -(limitLevel - limitCurve * (e * e));
            }
        }

        const T t = tone.runAfterStage(z, watch);

        // Phase inverter; while unstable a plain split of the drive.
        T pi[2];
        if (watch.running()) {
            inverter.template run<false>(t, T(0), pi);
            watch.swing(pi[1]);
        } else {
            pi[0] = T(-0.5) * t;
            pi[1] = T(0);
        }

        // Push-pull halves A and B in the lanes, then their networks, B's
        // input and offset negated; the halves' offsets join the networks'
        // early sums.
        const P yAB = power.run(lanePair(t, pi[1]), lanePair(pi[0], -pi[0]), powerMoving);
        // Both run or neither: a runaway in one half does not stop the other.
        P f;
        if (watch.running()) {
            if constexpr (Ramping) {
                if (ticked(powerNetworkA.coefs, powerNetworkB.coefs)) powerNetworks.loadCoefs(powerNetworkA, powerNetworkB);
            }
            f = powerNetworks.run(yAB * signs, powerOffsets);
            watch.firstStates(powerNetworks.s[0]);
        } else {
            f = (yAB + power.offset) * signs;
        }

        // Output transformer: the difference of the two halves through one
        // curve; its offsets cancel and are left out.
        if constexpr (Ramping) {
            powerTubeCurve.coefs.tick();
            negTransformerBias = laneSplat(-powerTubeCurve.coefs.current[0]);
        }
        // -(bias + f), formed as (-bias) - f: the same value.
        const P q = transformer(negTransformerBias - f);
        T y = q[0] - q[1];

        if (watch.running()) {
            y = attenuator.run(y);
            watch.swing(y);
        }

        // Output clipper.
        if (y >= T(0)) {
            if (y > outputClipPositive.base) y = outputClipPositive(y);
        } else {
            const T m = -y;
            if (!(m <= outputClipNegative.base)) y = -outputClipNegative(m);
        }

        y = dc.process(y) * sag;
        const P fizzBoth = fizzFilters.process(laneSplat(y));
        const T fizz = fizzBoth[0] - fizzBoth[1];
        io[i] = y + fizz * std::max(envelope - T(kFizzThreshold), T(0));

        // Drive envelope and supply sag follow the output.
        const T a = std::abs(y);
        followBias(envelope, envelopeCarry, std::min(a * envelopeScale, T(kEnvelopeCeiling)), envelopeCoef);
        const T drop = T(kSagPerOutput) * a;
        const T sagTarget = drop > T(kSagMaxDrop) ? T(kSagFloor) : T(1) - drop;
        recip = recipRest - sagTarget * recipSlope;
        followBias(sag, sagCarry, sagTarget, sagK);

        if constexpr (Ramping) {
            if (!modeRampsRunning<Mode>()) {
                ++i;
                break;
            }
        }
    }

    if constexpr (Trial) {
        keep = watch.held();
        if (!keep) return 0;
    }
    dcBlocker.s = dc.s;
    fizzFilters.store(fizzHighPass, fizzLowPass);
    power.store(powerMoving, powerStageA, powerStageB);
    powerNetworks.storeStates(powerNetworkA, powerNetworkB);
    if constexpr (kJump || kParallel) {
        channelStages.store(channelMoving, stage1, stage2);
        channels.storeStates(channelNetwork1, secondChannel);
    }
    if constexpr (kJump) {
        jumpNetwork.state[0] = jumpState[0];
        jumpNetwork.state[1] = jumpState[1];
    }
    if constexpr (kParallel) {
        inputNetwork1.state = parallelInputs.state[0];
        inputNetwork2.state = parallelInputs.state[1];
    }

    if constexpr (!Trial) carry.stable = watch.stable;
    carry.sag = sag;
    carry.sagCarry = sagCarry;
    carry.recip = recip;
    carry.envelope = envelope;
    carry.envelopeCarry = envelopeCarry;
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

}  // namespace Tolmer
