// Two copies of a part of the amp circuit side by side in the lanes of one
// 16-byte vector: the two push-pull halves with their networks and the
// output-transformer curve of both, and the two channels of "Jump" and
// "Parallel" (input networks, triode stages 1 and 2, channel networks). Each
// lane runs the arithmetic of its scalar record operation by operation, so a
// lane gives the sample the record gives; only the choice of a curve segment
// is made by masks instead of branches, and both sides of a curve are
// evaluated.
//
// The records load their constants from the scalar records at the start of a
// run of samples and hand their states back at its end.
//
// Private to the circuit loop: include only from .cpp files.
#pragma once

#include <type_traits>

#include "amp/AmpStages.h"
#include "dsp/AlwaysInline.h"
#include "dsp/FilterSections.h"
#include "dsp/LaneVector.h"
#include "dsp/RampedCoefs.h"

// The instructions of the wide build by their builtins, where a builtin may
// be called from a function that is inlined into a wide one: GCC's rule.
// (Clang asks the function that calls it for the instruction set; there the
// same sums come from shuffles.)
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TOLMER_LANE_BUILTINS 1
#endif

// Four doubles take 32 bytes, which the plain build passes differently from
// the wide one; every function here is inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Tolmer {

// Two lanes of T in a 16-byte vector: two doubles, or four floats of which
// the circuit uses the first two.
template <typename T>
using LanePair = LaneVector<T, 16 / sizeof(T)>;

template <typename T>
TOLMER_ALWAYS_INLINE LanePair<T> lanePair(T a, T b) {
    LanePair<T> p{};
    p[0] = a;
    p[1] = b;
    return p;
}

template <typename T>
TOLMER_ALWAYS_INLINE LanePair<T> laneSplat(T a) {
    return LanePair<T>{} + a;
}

// Four lanes of T, for the states of one section within a sample.
template <typename T>
using Lane4 = LaneVector<T, 4>;

// The lanes of the loop's vectors, W: four where four lanes of T fill one
// register of the build (floats in either build, doubles in the wide one),
// two for doubles in the plain build, whose registers hold two: a vector of
// four would be split there, and its shuffles across the halves go through
// memory.
template <typename T, bool Wide>
inline constexpr int kLoopLanes = (Wide || sizeof(T) == 4) ? 4 : 2;

// Four lanes from two pairs (lo0, lo1, hi0, hi1), and the pairs back.
template <typename T>
TOLMER_ALWAYS_INLINE Lane4<T> joinPairs(LanePair<T> lo, LanePair<T> hi) {
    if constexpr (sizeof(T) == 8) {
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    } else {
        return __builtin_shufflevector(lo, hi, 0, 1, 4, 5);
    }
}
template <typename T>
TOLMER_ALWAYS_INLINE LanePair<T> lowPair(Lane4<T> v) {
    if constexpr (sizeof(T) == 8) {
        return __builtin_shufflevector(v, v, 0, 1);
    } else {
        return v;
    }
}
template <typename T>
TOLMER_ALWAYS_INLINE LanePair<T> highPair(Lane4<T> v) {
    if constexpr (sizeof(T) == 8) {
        return __builtin_shufflevector(v, v, 2, 3);
    } else {
        return __builtin_shufflevector(v, v, 2, 3, 2, 3);
    }
}

// One piecewise-quadratic curve per lane (QuadCurve::operator() lane by lane).
// Segment i is the first whose bound the value is not above: the bounds of
// every curve rise, so this is the segment the scalar curve picks; an
// unordered value takes segment 0.
template <typename T, int S, int L = 2>
struct QuadCurveLanes {
    static_assert(L == 2 || L == 4, "two or four lanes");
    using P = std::conditional_t<L == 2, LanePair<T>, Lane4<T>>;
    P bound[S];
    P centre[S];
    P quad[S];
    P vertexValue[S];

    // One curve per lane, in lane order.
    void load(const QuadCurve<T, S>* const (&curves)[L]) {
        for (int i = 0; i < S; ++i) {
            bound[i] = centre[i] = quad[i] = vertexValue[i] = P{};
            for (int l = 0; l < L; ++l) {
                bound[i][l] = curves[l]->bound[i];
                centre[i][l] = curves[l]->centre[i];
                quad[i][l] = curves[l]->quad[i];
                vertexValue[i][l] = curves[l]->vertexValue[i];
            }
        }
    }
    void load(const QuadCurve<T, S>& a, const QuadCurve<T, S>& b)
        requires(L == 2)
    {
        const QuadCurve<T, S>* const curves[2] = {&a, &b};
        load(curves);
    }

    // Lanes from `from` on give the curve's negative, -Q(v): the quad
    // weights and the vertex values change sign, which rounds the same.
    void negateFrom(int from) {
        for (int i = 0; i < S; ++i) {
            for (int l = from; l < L; ++l) {
                quad[i][l] = -quad[i][l];
                vertexValue[i][l] = -vertexValue[i][l];
            }
        }
    }

    TOLMER_ALWAYS_INLINE P operator()(P v) const {
        P c = centre[0];
        P q = quad[0];
        P h = vertexValue[0];
        for (int k = 0; k + 1 < S; ++k) {
            const auto above = v > bound[k];
            c = above ? centre[k + 1] : c;
            q = above ? quad[k + 1] : q;
            h = above ? vertexValue[k + 1] : h;
        }
        const P d = v - c;
        const P y = TOLMER_UNFUSED(q * (d * d)) + h;
        return v >= bound[S - 1] ? vertexValue[S - 1] : y;
    }
};

// The negative curves of two stages at -u and their positive curves negated
// at u, lane by lane: in one vector of four lanes (W = 4), or in two pairs.
template <typename T, int S, int W>
struct SignedCurveLanes {
    using P = LanePair<T>;
    // W = 4: the negative curves of both stages, then the positive ones
    // negated; W = 2: the negative curves.
    QuadCurveLanes<T, S, W> first;
    // W = 2: the positive curves negated.
    QuadCurveLanes<T, S, 2> second;

    void load(const QuadCurve<T, S>& negA, const QuadCurve<T, S>& negB, const QuadCurve<T, S>& posA,
              const QuadCurve<T, S>& posB) {
        if constexpr (W == 4) {
            const QuadCurve<T, S>* const c[4] = {&negA, &negB, &posA, &posB};
            first.load(c);
            first.negateFrom(2);
        } else {
            first.load(negA, negB);
            second.load(posA, posB);
            second.negateFrom(0);
        }
    }

    TOLMER_ALWAYS_INLINE void run(P u, P& neg, P& pos) const {
        if constexpr (W == 4) {
            const Lane4<T> both = first(joinPairs<T>(-u, u));
            neg = lowPair<T>(both);
            pos = highPair<T>(both);
        } else {
            neg = first(-u);
            pos = second(u);
        }
    }
};

// Two triode stages (CTriodeStage::run lane by lane). Their bias and network
// states, which change every sample, are a record of their own (Moving),
// which the loop keeps apart from the constants so that it can hold them in
// registers.
template <typename T, int W>
struct TriodeStageLanes {
    using P = LanePair<T>;
    struct Moving {
        P bias, biasCarry, networkState;
    };
    P biasGain, negGain, negFloor, biasCoef, negTop, offset;
    SignedCurveLanes<T, 3, W> curves;

    void load(const CTriodeStage<T>& a, const CTriodeStage<T>& b, Moving& m) {
        biasGain = lanePair(a.biasGain, b.biasGain);
        negGain = lanePair(a.negGain, b.negGain);
        negFloor = lanePair(a.negFloor, b.negFloor);
        biasCoef = lanePair(a.biasCoef, b.biasCoef);
        negTop = lanePair(a.curveNeg.vertexValue[2], b.curveNeg.vertexValue[2]);
        offset = lanePair(a.offset, b.offset);
        m.bias = lanePair(a.bias, b.bias);
        m.biasCarry = lanePair(a.biasCarry, b.biasCarry);
        m.networkState = lanePair(a.networkState, b.networkState);
        curves.load(a.curveNeg, b.curveNeg, a.curvePos, b.curvePos);
    }

    static void store(const Moving& m, CTriodeStage<T>& a, CTriodeStage<T>& b) {
        a.bias = m.bias[0];
        b.bias = m.bias[1];
        a.biasCarry = m.biasCarry[0];
        b.biasCarry = m.biasCarry[1];
        a.networkState = m.networkState[0];
        b.networkState = m.networkState[1];
    }

    // k: the cathode networks' k0, k1, k2, lane by lane. Without the offset.
    TOLMER_ALWAYS_INLINE P run(const P* k, P x, Moving& m) const {
        const P zero{};
        const P u = triodeGridDrive(k, x, m.networkState, biasGain, m.bias, laneSplat(T(1)));
        P a, pos;
        curves.run(u, a, pos);
        const P g = triodeBiasTarget(a, negTop, negGain, negFloor);
        const P out = u > zero ? pos : a;
        followBias(m.bias, m.biasCarry, g, biasCoef);
        return out;
    }
};

// The two push-pull halves (CPowerStage::processRaw lane by lane). The soft
// limit is taken on m rather than on d = -m, with the bounds negated: e + the
// limit's centre, (d - begin) - width, is the exact negative of
// (m + begin) + width, whose square is the same, and the limited value
// -(level - curve e^2) is curve e^2 - level, so every lane gives the value
// of the scalar record.
template <typename T, int W>
struct PowerStageLanes {
    using P = LanePair<T>;
    P biasGain, negGain, biasCoef, negTop, offset;
    P limitBegin, negLimitBegin, negLimitEnd, limitLevel, negLimitLevel, limitCurve, limitWidth;
    SignedCurveLanes<T, 2, W> curves;

    // The moving biases and their carries, which the loop keeps apart (as in
    // TriodeStageLanes).
    struct Moving {
        P bias, biasCarry;
    };

    void load(const CPowerStage<T>& a, const CPowerStage<T>& b, Moving& m) {
        biasGain = lanePair(a.biasGain, b.biasGain);
        negGain = lanePair(a.negGain, b.negGain);
        biasCoef = lanePair(a.biasCoef, b.biasCoef);
        negTop = lanePair(a.curveNeg.vertexValue[1], b.curveNeg.vertexValue[1]);
        offset = lanePair(a.offset, b.offset);
        limitBegin = lanePair(a.limitBegin, b.limitBegin);
        negLimitBegin = -limitBegin;
        negLimitEnd = -lanePair(a.limitEnd, b.limitEnd);
        limitLevel = lanePair(a.limitLevel, b.limitLevel);
        negLimitLevel = -limitLevel;
        limitCurve = lanePair(a.limitCurve, b.limitCurve);
        limitWidth = lanePair(a.limitWidth, b.limitWidth);
        m.bias = lanePair(a.bias, b.bias);
        m.biasCarry = lanePair(a.biasCarry, b.biasCarry);
        curves.load(a.curveNeg, b.curveNeg, a.curvePos, b.curvePos);
    }

    static void store(const Moving& m, CPowerStage<T>& a, CPowerStage<T>& b) {
        a.bias = m.bias[0];
        b.bias = m.bias[1];
        a.biasCarry = m.biasCarry[0];
        b.biasCarry = m.biasCarry[1];
    }

    // The grid input a + b; b arrives last. Without the offset.
    TOLMER_ALWAYS_INLINE P run(P a, P b, Moving& moving) const {
        const P zero{};
        const P u = (a + biasGain * moving.bias) + b;
        P p, pos;
        curves.run(u, p, pos);
        const P m = TOLMER_UNFUSED(p * negGain) - negTop;
        const P e = (m + limitBegin) + limitWidth;
        const P limited =
            m >= negLimitBegin ? m : (m <= negLimitEnd ? negLimitLevel : TOLMER_UNFUSED(limitCurve * (e * e)) - limitLevel);
        const P g = p >= zero ? p - negTop : limited;
        const P out = u > zero ? pos : p;
        followBias(moving.bias, moving.biasCarry, g, biasCoef);
        return out;
    }
};

// Two first-order sections (FirstOrderSection::process lane by lane).
template <typename T>
struct FirstOrderLanes {
    using P = LanePair<T>;
    P b0, b1, a1, s;

    void load(const FirstOrderSection<T>& a, const FirstOrderSection<T>& b) {
        b0 = lanePair(a.b0, b.b0);
        b1 = lanePair(a.b1, b.b1);
        a1 = lanePair(a.a1, b.a1);
        s = lanePair(a.s, b.s);
    }
    void store(FirstOrderSection<T>& a, FirstOrderSection<T>& b) const {
        a.s = s[0];
        b.s = s[1];
    }

    TOLMER_ALWAYS_INLINE P process(P x) {
        const P y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }
};

// Two sections of N coefficients and M states (CRampedFilter::run lane by
// lane), their coefficients copied from the sets and their states carried in
// the lanes. A section of fewer states or weights takes a lane with states
// added after its own, which stay 0, and weights of 0 added after its own
// feedback and output weights: its lane adds only zeros to its sums, so it
// gives the samples of the section's own record.
template <typename T, int N, int M>
struct SectionLanes {
    using P = LanePair<T>;
    using Section = CRampedFilter<T, N, M>;
    P c[N];
    P gain;  // Section::inputGain of c
    P s[M];

    template <int Na, int Ma, int Nb, int Mb>
    void loadCoefs(const CRampedFilter<T, Na, Ma>& a, const CRampedFilter<T, Nb, Mb>& b) {
        for (int i = 0; i < N; ++i) c[i] = lanePair(padded<Na, Ma>(a.coefs.current, i), padded<Nb, Mb>(b.coefs.current, i));
        gain = Section::inputGain(static_cast<const P*>(c));
    }
    template <int Na, int Ma, int Nb, int Mb>
    void loadStates(const CRampedFilter<T, Na, Ma>& a, const CRampedFilter<T, Nb, Mb>& b) {
        for (int i = 0; i < M; ++i) s[i] = lanePair(i < Ma ? a.state[i] : T(0), i < Mb ? b.state[i] : T(0));
    }
    template <int Na, int Ma, int Nb, int Mb>
    void storeStates(CRampedFilter<T, Na, Ma>& a, CRampedFilter<T, Nb, Mb>& b) const {
        for (int i = 0; i < M; ++i) {
            if (i < Ma) a.state[i] = s[i][0];
            if (i < Mb) b.state[i] = s[i][1];
        }
    }

    // Coefficient i of this shape from the coefficients c of a section of Na
    // coefficients and Ma states.
    template <int Na, int Ma>
    static T padded(const T* c, int i) {
        static_assert(Ma <= M && Na - Ma <= N - M, "a section no larger than the lanes' shape");
        if (i < M) return i < Ma ? c[i] : T(0);
        return i - M < Na - Ma ? c[Ma + (i - M)] : T(0);
    }

    TOLMER_ALWAYS_INLINE P run(P x, P xOffset) {
        P next[M];
        const P y = runInto(next, x, xOffset);
        take(next);
        return y;
    }

    // The same with the new states in next, for take or takeFirstLane; of x
    // alone without WithOffset.
    template <bool WithOffset = true>
    TOLMER_ALWAYS_INLINE P runInto(P (&next)[M], P x, P xOffset = P{}) const {
        return Section::template runLanes<WithOffset>(c, gain, static_cast<const P*>(s), next, x, xOffset);
    }
    TOLMER_ALWAYS_INLINE void take(const P (&next)[M]) {
        for (int i = 0; i < M; ++i) s[i] = next[i];
    }
    TOLMER_ALWAYS_INLINE void takeFirstLane(const P (&next)[M]) {
        for (int i = 0; i < M; ++i) s[i][0] = next[i][0];
    }
};

// The pairwise sums of the lanes of a and b in the order of the one
// instruction that forms them where the wide build has it: for four floats
// (a0+a1, a2+a3, b0+b1, b2+b3), for four doubles (a0+a1, b0+b1, a2+a3,
// b2+b3). The plain build forms the same sums by shuffles.
template <bool Wide, typename V>
TOLMER_ALWAYS_INLINE V pairSums(V a, V b) {
    constexpr bool kFloats = sizeof(a[0]) == 4;
    static_assert(sizeof(V) == (kFloats ? 16 : 32), "four lanes");
#ifdef TOLMER_LANE_BUILTINS
    if constexpr (Wide) {
        if constexpr (kFloats) {
            return __builtin_ia32_haddps(a, b);
        } else {
            return __builtin_ia32_haddpd256(a, b);
        }
    }
#endif
    if constexpr (kFloats) {
        return __builtin_shufflevector(a, b, 0, 2, 4, 6) + __builtin_shufflevector(a, b, 1, 3, 5, 7);
    } else {
        return __builtin_shufflevector(a, b, 0, 4, 2, 6) + __builtin_shufflevector(a, b, 1, 5, 3, 7);
    }
}

// One section of N coefficients and M <= 8 states (CRampedFilter::run, and
// the phase inverter's two outputs with Outputs = 2) with its states in the
// lanes of vectors of W = kLoopLanes lanes: the feedback products
// t_k = s_k + c_k s_(k-1) of all states at once, then the sums of the t_k
// and of the taps on them pairwise. The lanes beyond M hold 0 and stay 0.
// The sums are formed in another order than the scalar section's, so the
// output differs from it by rounding.
template <typename T, int N, int M, int Outputs, bool Wide>
struct SectionVector {
    static_assert(M >= 1 && M <= 8 && (Outputs == 1 || Outputs == 2), "up to eight states, one or two outputs");
    static constexpr int W = kLoopLanes<T, Wide>;
    static constexpr int kVectors = (M + W - 1) / W;
    using V = LaneVector<T, W>;

    V s[kVectors];             // s0 .. s(M-1)
    V feedback[kVectors];      // 0, c1 .. c(M-1)
    V tap[Outputs][kVectors];  // each output's weights of s0, t_1, t_2, ...
    V first;                   // c0, 0, ...
    T gain[Outputs] = {};      // weight of v, c(M) + c(M+1) c0 per output

    // The coefficients as the set holds them: N for one output; for two, the
    // first output's weights from M on and then the second's.
    void loadCoefs(const T* c) {
        first = V{};
        first[0] = c[0];
        for (int j = 0; j < kVectors; ++j) {
            feedback[j] = V{};
            for (int o = 0; o < Outputs; ++o) tap[o][j] = V{};
        }
        for (int k = 1; k < M; ++k) feedback[k / W][k % W] = c[k];
        constexpr int kWeights = Outputs == 1 ? N - M : (N - M) / 2;
        for (int o = 0; o < Outputs; ++o) {
            const T* w = c + M + o * kWeights;
            gain[o] = kWeights > 1 ? w[0] + w[1] * c[0] : w[0];
            for (int k = 0; k + 1 < kWeights && k < M; ++k) tap[o][k / W][k % W] = w[k + 1];
        }
    }
    void loadStates(const T* state) {
        for (int j = 0; j < kVectors; ++j) s[j] = V{};
        for (int k = 0; k < M; ++k) s[k / W][k % W] = state[k];
    }
    void storeStates(T* state) const {
        for (int k = 0; k < M; ++k) state[k] = s[k / W][k % W];
    }
    T firstState() const { return s[0][0]; }

    // One sample of x + xOffset, xOffset known early, or of x alone
    // (WithOffset false: adding a zero offset would still cost an
    // instruction); out[o] per output.
    //
    // The shift of the states by one lane rotates the last lane of the first
    // vector into its first lane, where the feedback weight is 0: that adds
    // 0 times a state or 0, which is 0 while the state is finite (a state
    // that is not has run away, and the first state's test catches it in
    // this sample or the next). The new first state is formed as
    // t + (c0, 0, ...) v, or, where one instruction does it, in lane 0 alone.
    template <bool WithOffset = true>
    TOLMER_ALWAYS_INLINE void run(T x, T xOffset, T* out) {
        V t[kVectors];
        for (int j = 0; j < kVectors; ++j) {
            const V& before = s[j > 0 ? j - 1 : 0];
            V shifted;
            if constexpr (W == 4) {
                shifted = __builtin_shufflevector(before, s[j], 3, 4, 5, 6);
            } else {
                shifted = __builtin_shufflevector(before, s[j], 1, 2);
            }
            t[j] = s[j] + feedback[j] * shifted;
        }
        V sum = t[0];
        V taps[Outputs];
        for (int o = 0; o < Outputs; ++o) taps[o] = tap[o][0] * t[0];
        for (int j = 1; j < kVectors; ++j) {
            sum += t[j];
            for (int o = 0; o < Outputs; ++o) taps[o] += tap[o][j] * t[j];
        }
        // The lane sums of sum and taps[0] (the rest of v and the tail of
        // the first output), and of taps[1], by pairwise sums as one
        // instruction forms them (pairSums).
        LanePair<T> sums;
        T tail1 = T(0);
        if constexpr (W == 4 && sizeof(T) == 8) {
            const V h = pairSums<Wide>(sum, taps[0]);  // s0+s1, u0+u1, s2+s3, u2+u3
            sums = lowPair<T>(h) + highPair<T>(h);
            if constexpr (Outputs == 2) {
                const V g = pairSums<Wide>(taps[1], taps[1]);
                tail1 = (lowPair<T>(g) + highPair<T>(g))[0];
            }
        } else if constexpr (W == 4) {
            const V h = pairSums<Wide>(sum, taps[0]);  // s0+s1, s2+s3, u0+u1, u2+u3
            const V g = Outputs == 2 ? pairSums<Wide>(taps[1], taps[1]) : h;
            const V all = pairSums<Wide>(h, g);  // sum, tail 0, tail 1 (two outputs)
            sums = all;
            if constexpr (Outputs == 2) tail1 = all[2];
        } else {
            sums = __builtin_shufflevector(sum, taps[0], 0, 2) + __builtin_shufflevector(sum, taps[0], 1, 3);
            if constexpr (Outputs == 2) tail1 = taps[1][0] + taps[1][1];
        }
        const T v = x + (WithOffset ? sums[0] + xOffset : sums[0]);
        out[0] = gain[0] * v + sums[1];
        if constexpr (Outputs == 2) out[1] = gain[1] * v + tail1;
        if constexpr (Wide && sizeof(V) == 16) {
            // The wide build's scalar multiply-add on the first lane of a
            // 16-byte register leaves the others as they are.
            s[0] = t[0];
            s[0][0] = t[0][0] + first[0] * v;
        } else {
            s[0] = t[0] + first * v;
        }
        for (int j = 1; j < kVectors; ++j) s[j] = t[j];
    }
};

}  // namespace Tolmer
