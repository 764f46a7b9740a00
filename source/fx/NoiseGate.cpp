#include "fx/NoiseGate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/DspMath.h"
#include "dsp/LaneVector.h"
#include "dsp/VectorOps.h"

namespace Tolmer {

namespace {

struct FirstOrderDesign {
    double b0, b1, a1;
};
struct SecondOrderDesign {
    double b0, b1, b2, a1, a2;
};

double angle(double radiansPerSecond, double rate) {
    return std::min(radiansPerSecond / rate, kMaxDigitalAngle);
}

double tangentK(double w) { return std::sin(w) / (1.0 + std::cos(w)); }

FirstOrderDesign lowPass1(double w) {
    const double k = tangentK(w);
    return {k / (1.0 + k), k / (1.0 + k), (k - 1.0) / (k + 1.0)};
}
FirstOrderDesign highPass1(double w) {
    const double k = tangentK(w);
    return {1.0 / (1.0 + k), -1.0 / (1.0 + k), (k - 1.0) / (k + 1.0)};
}
FirstOrderDesign allPass1(double w) {
    const double k = tangentK(w);
    const double b0 = (1.0 - k) / (1.0 + k);
    return {b0, -1.0, -b0};
}
SecondOrderDesign lowPass2(double w, double d) {
    const double s = std::sin(w), c = std::cos(w), den = 2.0 + d * s;
    const double b0 = (1.0 - c) / den;
    return {b0, 2.0 * b0, b0, -4.0 * c / den, (2.0 - d * s) / den};
}
SecondOrderDesign highPass2(double w, double d) {
    const double s = std::sin(w), c = std::cos(w), den = 2.0 + d * s;
    const double b0 = (1.0 + c) / den;
    return {b0, -2.0 * b0, b0, -4.0 * c / den, (2.0 - d * s) / den};
}

template <typename T>
void assign(FirstOrderSection<T>& f, const FirstOrderDesign& d) {
    f.b0 = T(d.b0);
    f.b1 = T(d.b1);
    f.a1 = T(d.a1);
}
template <typename T>
void assign(BiquadSection<T>& f, const SecondOrderDesign& d) {
    f.b0 = T(d.b0);
    f.b1 = T(d.b1);
    f.b2 = T(d.b2);
    f.a1 = T(d.a1);
    f.a2 = T(d.a2);
}

// Angular frequencies (rad/s) of the band split and of the phase-keeping network.
constexpr double kOmega1450 = 9110.6186954104;
constexpr double kOmega500 = 3141.592653589793;
constexpr double kOmega2000 = 12566.370614359172;
// With the first-order stage A these make a ninth-order Butterworth split.
constexpr double kSplitDampings[4] = {0.3472963553338606, 1.0, 1.5320888862379558, 1.8793852415718166};
constexpr double kHighDetectorDamping = 1.414213562373095;
constexpr double kTailPhaseKeep = 0.003;
constexpr double kTailBandSplit = 0.006;
// Past its tail the gate turns idle once a block it ran came out at the ring
// level below, its filters too (until then they still ring), and after this
// long at most.
constexpr double kLongestTail = 0.05;
// The level below which the ring counts as gone: none at all. Whatever the
// gate still rings goes on into the amp, whose gain at low levels would make
// even a cut far below -200 dBFS show; flush-to-zero brings a float ring to
// nothing within the longest tail, a double one to some 1e-30.
constexpr double kRingLevel = 0.0;

}  // namespace

// u = g x^2 - h clamped to 0..1 (a NaN gives 0); the envelope chases up to
// three times u while u exceeds it, so the attack is faster than the release.
// The detector squares its input, so both half-waves of a note drive it: a
// note well above the threshold keeps the gate open through its whole cycle.
template <typename T>
T CNoiseGate<T>::envelopeStep(T& e, T u, T k) {
    u = u > T(0) ? (u < T(1) ? u : T(1)) : T(0);
    e += k * (u * (T(1) + T(2) * std::max(u - e, T(-0.75))) - e);
    return std::min(e, T(1));
}

template <typename T>
CNoiseGate<T>::CNoiseGate() : wideVectors(cpuHasWideVectors()) {
    // The high band passes stage C unchanged.
    firstOrder[2].b0[2] = T(1);
}

template <typename T>
void CNoiseGate<T>::setSampleRate(double rate) {
    if (mode == kGateModeXover) {
        designBandSplit(rate);
    } else if (mode == kGateModePhKeep) {
        designPhaseKeep(rate);
        tracker.tailSamples = static_cast<int32_t>(rate * kTailPhaseKeep);
        tracker.silentCount = 0;
    } else {
        tracker.tailSamples = 0;
        tracker.silentCount = 0;
    }
    const T k = T(1.01 / (rate / double(envelopeRate) + 1.0));
    for (int l = 0; l < 3; ++l) {
        lanes[l].coef = k;
        bandCoef[l] = k;
    }
    amount.setLength(RampLength<T>::fromSamples(T(rate) * amountRampTime));
    tracker.longestTailSamples = static_cast<int32_t>(rate * kLongestTail);
    if (!tracker.idle) makeIdleAndClear();
}

template <typename T>
void CNoiseGate<T>::designPhaseKeep(double rate) {
    const FirstOrderDesign lp2k = lowPass1(angle(kOmega2000, rate));
    for (auto& f : lowPass2k) assign(f, lp2k);
    const double w500 = angle(kOmega500, rate);
    for (auto& f : lowPass500) assign(f, lowPass1(w500));
    assign(highPass500, highPass1(w500));
    assign(highPass2k, highPass2(angle(kOmega2000, rate), kHighDetectorDamping));
}

template <typename T>
void CNoiseGate<T>::designBandSplit(double rate) {
    const double w1 = angle(kOmega1450, rate);
    const double w2 = angle(kOmega500, rate);
    auto setFirst = [](VectorFirstOrder& st, int lane, const FirstOrderDesign& d) {
        st.b0[lane] = T(d.b0);
        st.b1[lane] = T(d.b1);
        st.c[lane] = T(-d.a1);
    };
    auto setSecond = [](VectorSecondOrder& st, int lane, const SecondOrderDesign& d) {
        st.b0[lane] = T(d.b0);
        st.b1[lane] = T(d.b1);
        st.b2[lane] = T(d.b2);
        st.c1[lane] = T(-d.a1);
        st.c2[lane] = T(-d.a2);
    };
    // Stage A: 1450 Hz, bands 0 and 1 low-pass, band 2 high-pass.
    setFirst(firstOrder[0], 0, lowPass1(w1));
    setFirst(firstOrder[0], 1, lowPass1(w1));
    setFirst(firstOrder[0], 2, highPass1(w1));
    // Stage B: 500 Hz, band 0 low-pass, band 1 high-pass, band 2 all-pass.
    setFirst(firstOrder[1], 0, lowPass1(w2));
    setFirst(firstOrder[1], 1, highPass1(w2));
    setFirst(firstOrder[1], 2, allPass1(w2));
    // Stage C: 500 Hz, band 0 low-pass, band 1 high-pass; band 2 passes.
    setFirst(firstOrder[2], 0, lowPass1(w2));
    setFirst(firstOrder[2], 1, highPass1(w2));
    // Stages D to G: 1450 Hz second order.
    for (int st = 0; st < 4; ++st) {
        setSecond(secondOrder[st], 0, lowPass2(w1, kSplitDampings[st]));
        setSecond(secondOrder[st], 1, lowPass2(w1, kSplitDampings[st]));
        setSecond(secondOrder[st], 2, highPass2(w1, kSplitDampings[st]));
    }
    tracker.tailSamples = static_cast<int32_t>(rate * kTailBandSplit);
    tracker.silentCount = 0;
}

template <typename T>
void CNoiseGate<T>::applyType(int gateType, double rate) {
    switch (gateType) {
        case kGateTypePhKeep: setMode(kGateModePhKeep, rate); break;
        case kGateTypeXover: setMode(kGateModeXover, rate); break;
        case kGateTypeAttenuate: setMode(kGateModeAttenuate, rate); break;
        default: on = false; break;
    }
}

template <typename T>
void CNoiseGate<T>::setMode(int newMode, double rate) {
    if (newMode == kGateModePhKeep) {
        mode = kGateModePhKeep;
        lanes[0].scale = T(20000);
        lanes[1].scale = T(9000);
        lanes[2].scale = T(20000);
        for (Lane& l : lanes) l.scaledThreshold = l.scale * l.threshold;
        designPhaseKeep(rate);
        tracker.tailSamples = static_cast<int32_t>(rate * kTailPhaseKeep);
        tracker.silentCount = 0;
    } else if (newMode == kGateModeXover) {
        mode = kGateModeXover;
        for (int l = 0; l < 3; ++l) {
            lanes[l].scale = T(3000);
            lanes[l].scaledThreshold = T(3000) * lanes[l].threshold;
            bandScale[l] = T(3000);
            bandLaneScale[l] = T(3000);
        }
        designBandSplit(rate);
    } else {
        // The tail keeps its value until the next rate set-up.
        mode = kGateModeAttenuate;
        lanes[0].scale = T(1600);
        lanes[0].scaledThreshold = T(1600) * lanes[0].threshold;
    }
    on = true;
    clear();
}

template <typename T>
void CNoiseGate<T>::setThresholdDb(double db) {
    // Formed in T, as the engine has always handed it over.
    setThreshold(std::exp2(static_cast<T>(db) * static_cast<T>(kDbToLog2)));
}

template <typename T>
void CNoiseGate<T>::setThreshold(T t) {
    if (!on) return;
    for (int l = 0; l < 2; ++l) {
        lanes[l].threshold = t;
        lanes[l].scaledThreshold = t * lanes[l].scale;
    }
    if (mode == kGateModeXover) {
        // The high band opens only ten times (20 dB) above the threshold.
        bandOffset[0] = -t * bandLaneScale[0];
        bandOffset[1] = -t * bandLaneScale[1];
        bandOffset[2] = T(-10) * t * bandLaneScale[2];
    } else {
        lanes[2].threshold = t;
        lanes[2].scaledThreshold = t * lanes[2].scale;
    }
}

template <typename T>
void CNoiseGate<T>::setAmount(T a) {
    if (on)
        amount.setTarget(a);
    else
        amount.reset(a);
}

template <typename T>
void CNoiseGate<T>::clear() {
    if (mode == kGateModeXover)
        clearBandSplit();
    else
        clearPhaseKeep();
}

template <typename T>
void CNoiseGate<T>::clearBandSplit() {
    for (auto& st : firstOrder) std::fill(std::begin(st.s), std::end(st.s), T(0));
    for (auto& st : secondOrder) {
        std::fill(std::begin(st.s1), std::end(st.s1), T(0));
        std::fill(std::begin(st.s2), std::end(st.s2), T(0));
    }
}

template <typename T>
void CNoiseGate<T>::clearPhaseKeep() {
    for (auto& f : lowPass2k) f.reset();
    for (auto& f : lowPass500) f.reset();
    highPass500.reset();
    highPass2k.reset();
}

template <typename T>
bool CNoiseGate<T>::process(T* buf, int n, bool silentIn) {
    if (n < 0) n = 0;
    if (!on) {
        if (!tracker.idle) makeIdleAndClear();
        return silentIn;
    }
    if (silentIn && tracker.idle) {
        passSilence(n);
        return true;
    }
    if (tracker.idleSamples > 0) relaxWhileIdle();
    // The silence the block ends with counts as silent blocks would.
    const int silentTail = silentIn ? n : trailingSilence(buf, n);
    const int64_t counted = silentIn ? tracker.silentCount : 0;

    switch (mode) {
        case kGateModePhKeep: runPhKeep(buf, n); break;
        case kGateModeXover: runXover(buf, n); break;
        default: runAttenuate(buf, n); break;
    }
    recoverIfNotFinite();

    // Turning idle clears the filters: only once what they still ring is
    // below kRingLevel, or at the longest tail, to the sample, so that where
    // the host's blocks end does not decide how much of the ring is heard
    // (what the block holds past that sample goes with the state).
    // The states are asked as well as the block: a short block can fall
    // where the ring crosses zero.
    T* const tail = buf + (n - silentTail);
    const int64_t played = int64_t(tracker.longestTailSamples) - counted;
    if (silentTail > 0 && played >= 0 && played < silentTail) std::fill(tail + played, buf + n, T(0));
    const bool atTail = counted + silentTail >= tracker.tailSamples;
    const bool quiet = silentTail == 0 || !atTail ||
                       (std::all_of(tail, buf + n, [](T x) { return std::abs(x) <= T(kRingLevel); }) &&
                        statesWithin(T(kRingLevel)));
    if (tracker.afterBlock(silentIn, n, quiet, silentTail)) {
        amount.snap();
        clear();
    }
    return false;
}

template <typename T>
void CNoiseGate<T>::runAttenuate(T* buf, int n) {
    Lane& l0 = lanes[0];
    for (int i = 0; i < n; ++i) {
        const T a = amount.tick();
        const T x = finiteOrZero(buf[i]);
        const T p = envelopeStep(l0.envelope, l0.scale * x * x - l0.scaledThreshold, l0.coef);
        buf[i] = x * (T(1) + a * (p - T(1)));
    }
}

template <typename T>
void CNoiseGate<T>::runPhKeep(T* buf, int n) {
    Lane& l0 = lanes[0];
    Lane& l1 = lanes[1];
    Lane& l2 = lanes[2];
    for (int i = 0; i < n; ++i) {
        const T a = amount.tick();
        const T x = finiteOrZero(buf[i]);

        const T h = highPass2k.process(x);
        const T p2 = envelopeStep(l2.envelope, l2.scale * h * h - l2.scaledThreshold, l2.coef);
        const T g2 = T(1) - a + a * p2;
        T y = x;
        for (auto& f : lowPass2k) {
            const T low = f.process(y);
            y = low + g2 * (y - low);
        }

        const T m = highPass500.process(y);
        const T p1 = envelopeStep(l1.envelope, l1.scale * m * m - l1.scaledThreshold, l1.coef);
        const T g1 = T(1) - a + a * p1;
        for (auto& f : lowPass500) {
            const T low = f.process(y);
            y = low + g1 * (y - low);
        }

        const T p0 = envelopeStep(l0.envelope, l0.scale * y * y - l0.scaledThreshold, l0.coef);
        buf[i] = (T(1) - a + a * p0) * y;
    }
}

namespace {

// The four lanes of mode 2 as one vector.
template <typename T>
using Lanes4 = LaneVector<T, 4>;

template <typename T>
TOLMER_ALWAYS_INLINE Lanes4<T> loadLanes(const T* p) {
    Lanes4<T> v;
    __builtin_memcpy(&v, p, sizeof(v));
    return v;
}
template <typename T>
TOLMER_ALWAYS_INLINE void storeLanes(T* p, const Lanes4<T>& v) {
    __builtin_memcpy(p, &v, sizeof(v));
}

// Everything mode 2 reads and writes per sample, held in locals for a block.
template <typename T>
struct BandSplitBlock {
    using V = Lanes4<T>;
    V fb0[3], fb1[3], fc[3], fs[3];
    V sb0[4], sb1[4], sb2[4], sc1[4], sc2[4], ss1[4], ss2[4];
    V scale, offset, coef, envelope;
};

// The detector's drive of one sample for the four-lane envelope step: u
// clamped to 0..1, then the envelope chases up to three times u while u is
// above it. The step e += k (u (1 + 2 max(u - e, -0.75)) - e) is, written out,
//   e (1 - k - 2 k u) + k u (1 + 2 u)   while e < u + 0.75,
//   e (1 - k) - k u / 2                 from there on;
// the factors and terms depend on u alone, so that once they are formed the
// recurrence in e is one multiply-add and a choice.
template <typename T>
struct EnvelopeDrive {
    Lanes4<T> chaseFactor, chaseTerm, releaseTerm, limit;
};

template <typename T>
TOLMER_ALWAYS_INLINE EnvelopeDrive<T> envelopeDrive(Lanes4<T> u, const Lanes4<T>& k) {
    using V = Lanes4<T>;
    const V zero = V{}, one = V{} + T(1);
    u = u > zero ? u : zero;
    u = u < one ? u : one;
    const V ku = k * u;
    return {(one - k) - T(2) * ku, ku + T(2) * (ku * u), T(-0.5) * ku, u + T(0.75)};
}

// The step itself; returns min(e, 1).
template <typename T>
TOLMER_ALWAYS_INLINE Lanes4<T> envelopeStep4(Lanes4<T>& e, const EnvelopeDrive<T>& d, const Lanes4<T>& releaseFactor) {
    using V = Lanes4<T>;
    const V one = V{} + T(1);
    const V chased = e * d.chaseFactor + d.chaseTerm;
    const V released = e * releaseFactor + d.releaseTerm;
    e = e < d.limit ? chased : released;
    return e < one ? e : one;
}

// Mode 2 over a block, in runs of up to kRun samples: first the band split of
// the run (the seven sections, each sample's four lanes kept) and the
// detector's drive, then the envelope and the gains. Apart, each loop's
// recurrences overlap from one sample to the next.
template <typename T>
TOLMER_ALWAYS_INLINE void bandSplitBody(BandSplitBlock<T>& b, CRampedValue<T>& amount, T* buf, int n) {
    using V = Lanes4<T>;
    constexpr int kRun = 64;
    V bands[kRun];
    EnvelopeDrive<T> drive[kRun];
    for (int start = 0; start < n; start += kRun) {
        const int count = n - start < kRun ? n - start : kRun;
        T* x = buf + start;
        for (int i = 0; i < count; ++i) {
            V v = V{} + finiteOrZero(x[i]);
            for (int st = 0; st < 3; ++st) {
                const V y = b.fb0[st] * v + b.fs[st];
                b.fs[st] = b.fb1[st] * v + b.fc[st] * y;
                v = y;
            }
            for (int st = 0; st < 4; ++st) {
                const V y = b.sb0[st] * v + b.ss1[st];
                b.ss1[st] = (b.sb1[st] * v + b.ss2[st]) + b.sc1[st] * y;
                b.ss2[st] = b.sb2[st] * v + b.sc2[st] * y;
                v = y;
            }
            bands[i] = v;
        }
        const V scale = b.scale, offset = b.offset, coef = b.coef;
        for (int i = 0; i < count; ++i) drive[i] = envelopeDrive<T>(scale * bands[i] * bands[i] + offset, coef);
        // The envelope in a local: the block's stores cannot reach it.
        V envelope = b.envelope;
        const V releaseFactor = (V{} + T(1)) - coef;
        auto gate = [&](int i, T a) {
            const V v = bands[i];
            const V p = envelopeStep4<T>(envelope, drive[i], releaseFactor);
            // A band opens whenever it or a higher band is above its threshold.
            const T g2 = p[2];
            const T g1 = std::max(p[1], g2);
            const T g0 = std::max(p[0], g1);
            const T one = T(1) - a;
            x[i] = (one + a * g0) * v[0] - (one + a * g1) * v[1] + (one + a * g2) * v[2];
        };
        int i = 0;
        for (; i < count && amount.running; ++i) gate(i, amount.tick());
        const T a = amount.current;
        for (; i < count; ++i) gate(i, a);
        b.envelope = envelope;
    }
}

template <typename T>
void bandSplitPlain(BandSplitBlock<T>& b, CRampedValue<T>& amount, T* buf, int n) {
    bandSplitBody(b, amount, buf, n);
}
#ifdef TOLMER_WIDE_VECTORS
template <typename T>
TOLMER_WIDE_TARGET void bandSplitWide(BandSplitBlock<T>& b, CRampedValue<T>& amount, T* buf, int n) {
    bandSplitBody(b, amount, buf, n);
}
#endif

}  // namespace

template <typename T>
void CNoiseGate<T>::runXover(T* buf, int n) {
    BandSplitBlock<T> b;
    for (int st = 0; st < 3; ++st) {
        b.fb0[st] = loadLanes(firstOrder[st].b0);
        b.fb1[st] = loadLanes(firstOrder[st].b1);
        b.fc[st] = loadLanes(firstOrder[st].c);
        b.fs[st] = loadLanes(firstOrder[st].s);
    }
    for (int st = 0; st < 4; ++st) {
        b.sb0[st] = loadLanes(secondOrder[st].b0);
        b.sb1[st] = loadLanes(secondOrder[st].b1);
        b.sb2[st] = loadLanes(secondOrder[st].b2);
        b.sc1[st] = loadLanes(secondOrder[st].c1);
        b.sc2[st] = loadLanes(secondOrder[st].c2);
        b.ss1[st] = loadLanes(secondOrder[st].s1);
        b.ss2[st] = loadLanes(secondOrder[st].s2);
    }
    b.scale = loadLanes(bandScale);
    b.offset = loadLanes(bandOffset);
    b.coef = loadLanes(bandCoef);
    b.envelope = loadLanes(bandEnvelope);
#ifdef TOLMER_WIDE_VECTORS
    if (wideVectors)
        bandSplitWide(b, amount, buf, n);
    else
#endif
        bandSplitPlain(b, amount, buf, n);
    for (int st = 0; st < 3; ++st) storeLanes(firstOrder[st].s, b.fs[st]);
    for (int st = 0; st < 4; ++st) {
        storeLanes(secondOrder[st].s1, b.ss1[st]);
        storeLanes(secondOrder[st].s2, b.ss2[st]);
    }
    storeLanes(bandEnvelope, b.envelope);
}

// Clears every state should a value ever leave the finite range (only an input
// near the largest finite value can do that), so the gate recovers by itself.
template <typename T>
void CNoiseGate<T>::recoverIfNotFinite() {
    T sum = T(0);
    for (const Lane& l : lanes) sum += l.envelope;
    for (int l = 0; l < kLanes; ++l) sum += bandEnvelope[l];
    if (mode == kGateModeXover) {
        for (const auto& st : firstOrder)
            for (int l = 0; l < kLanes; ++l) sum += st.s[l];
        for (const auto& st : secondOrder)
            for (int l = 0; l < kLanes; ++l) sum += st.s1[l] + st.s2[l];
    } else {
        for (const auto& f : lowPass2k) sum += f.s;
        for (const auto& f : lowPass500) sum += f.s;
        sum += highPass500.s + highPass2k.s1 + highPass2k.s2;
    }
    if (std::isfinite(sum)) return;
    for (Lane& l : lanes) l.envelope = T(0);
    for (int l = 0; l < kLanes; ++l) bandEnvelope[l] = T(0);
    clearBandSplit();
    clearPhaseKeep();
}

template <typename T>
bool CNoiseGate<T>::statesWithin(T level) const {
    T largest = T(0);
    auto take = [&largest](T v) { largest = std::max(largest, std::abs(v)); };
    if (mode == kGateModeXover) {
        for (const auto& st : firstOrder)
            for (int l = 0; l < kLanes; ++l) take(st.s[l]);
        for (const auto& st : secondOrder)
            for (int l = 0; l < kLanes; ++l) {
                take(st.s1[l]);
                take(st.s2[l]);
            }
    } else {
        for (const auto& f : lowPass2k) take(f.s);
        for (const auto& f : lowPass500) take(f.s);
        take(highPass500.s);
        take(highPass2k.s1);
        take(highPass2k.s2);
    }
    return largest <= level;
}

template <typename T>
void CNoiseGate<T>::rest() {
    tracker.makeIdle();
    tracker.idleSamples = 0;
    for (Lane& l : lanes) l.envelope = T(0);
    for (int l = 0; l < kLanes; ++l) bandEnvelope[l] = T(0);
    clearBandSplit();
    clearPhaseKeep();
    amount.snap();
}

template <typename T>
void CNoiseGate<T>::relaxWhileIdle() {
    // With no input the detectors see nothing: each envelope step is
    // e += k (0 - e), so every envelope has kept (1 - k)^n of itself.
    const double n = static_cast<double>(tracker.idleSamples);
    tracker.idleSamples = 0;
    for (Lane& l : lanes) l.envelope *= static_cast<T>(std::pow(1.0 - static_cast<double>(l.coef), n));
    for (int l = 0; l < kLanes; ++l)
        bandEnvelope[l] *= static_cast<T>(std::pow(1.0 - static_cast<double>(bandCoef[l]), n));
}

template class CNoiseGate<float>;
template class CNoiseGate<double>;

}  // namespace Tolmer
