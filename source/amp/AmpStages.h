// The records of the amp circuit and their per-sample operations: the
// piecewise-quadratic transfer curves, the triode and push-pull stages with
// their moving bias, the output-transformer curve, the phase inverter and the
// two-output Jump input network.
//
// Everything here is inline: the circuit loop evaluates every stage in place,
// sample by sample, with no call through a pointer.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dsp/AlwaysInline.h"
#include "dsp/RampedCoefs.h"

namespace Tolmer {

// A product rounded on its own: the sum it feeds is not fused with it into
// one multiply-add (the wide circuit loop is compiled with them). The
// curves and the bias followers of the stages take their products so, so
// that an operating point settled in the plain arithmetic holds bit for bit
// in both loops and silence in gives silence out. (A macro: it also serves
// the 32-byte vectors of the loop, which the plain build must not pass.)
#if defined(__has_builtin)
#if __has_builtin(__builtin_assoc_barrier)
#define TOLMER_UNFUSED(product) __builtin_assoc_barrier(product)
#endif
#endif
#ifndef TOLMER_UNFUSED
#define TOLMER_UNFUSED(product) (product)
#endif

// One half of a piecewise-quadratic transfer curve of S segments. Segment i
// evaluates quad[i] (v - centre[i])^2 + vertexValue[i] for v up to bound[i];
// at or beyond the top bound[S-1] the curve is flat at vertexValue[S-1].
template <typename T, int S>
struct QuadCurve {
    static constexpr int kSegments = S;
    // Number of design values in record order: base, shape, bound, centre,
    // quad, vertexValue.
    static constexpr int kValues = 1 + 2 * S + 4 * S;

    T base = T(0);           // the output clipper passes inputs up to this unchanged
    T shape[2 * S] = {};     // the design values the curve was made from (kept, not read)
    T bound[S] = {};
    T centre[S] = {};
    T quad[S] = {};
    T vertexValue[S] = {};

    // Q(v). An unordered v takes segment 0 (and gives NaN).
    //
    // The segment is chosen by branches rather than by an index: a signal
    // stays in one segment for many samples, so the branches are predicted
    // and the curve costs the circuit's chain only its arithmetic. Segment 0,
    // where a signal spends most of its time, is tested first; then the flat
    // top, then the first segment whose bound v is not above (the bounds
    // rise, so the order of the tests does not change the choice).
    TOLMER_ALWAYS_INLINE T operator()(T v) const {
        if (!(v > bound[0])) return segment(0, v);
        if (v >= bound[S - 1]) return vertexValue[S - 1];
        for (int k = 1; k + 1 < S; ++k)
            if (!(v > bound[k])) return segment(k, v);
        return segment(S - 1, v);
    }

    TOLMER_ALWAYS_INLINE T segment(int i, T v) const {
        const T d = v - centre[i];
        return TOLMER_UNFUSED(quad[i] * (d * d)) + vertexValue[i];
    }

    // Loads the kValues design values in record order.
    void load(const double (&v)[kValues]) {
        int k = 0;
        base = T(v[k++]);
        for (T& x : shape) x = T(v[k++]);
        for (T& x : bound) x = T(v[k++]);
        for (T& x : centre) x = T(v[k++]);
        for (T& x : quad) x = T(v[k++]);
        for (T& x : vertexValue) x = T(v[k++]);
    }
};

// The grid drive of a triode stage and the target of its bias, written once
// for one stage (V = T) and for stages side by side in the lanes of a vector
// (V a vector of T; see AmpLanes.h). The cathode network has coefficients
// k0, k1, k2 and state s; the drive u = x + k1 w + k2 c + biasGain bias
// (w = s + x, c = s + k0 w) is formed as (1 + k1 + k2 k0) x + (biasGain bias
// + (k1 + k2 + k2 k0) s): only one product and one sum wait for x, and the
// weights of x and s are constant while the network's coefficients are.
template <typename V>
TOLMER_ALWAYS_INLINE V triodeGridDrive(const V* k, V x, V& networkState, V biasGain, V bias, V one) {
    const V s = networkState;
    const V w = s + x;
    networkState = s + k[0] * w;
    const V gain = (one + k[1]) + k[2] * k[0];
    const V stateGain = (k[1] + k[2]) + k[2] * k[0];
    const V rest = biasGain * bias + stateGain * s;
    return gain * x + rest;
}

// The bias target from the negative curve's value a: a less the curve's top
// value where a >= 0, else max(a negGain - top, negFloor) (std::max's choice).
template <typename V>
TOLMER_ALWAYS_INLINE V triodeBiasTarget(V a, V negTop, V negGain, V negFloor) {
    const V m = TOLMER_UNFUSED(a * negGain) - negTop;
    return a >= V{} ? a - negTop : (m < negFloor ? negFloor : m);
}

// The bias follower b += (g - b) k, with the part of each step that the sum
// could not take (a step under half a unit in the last place of b) carried
// into the next one. Without the carry a follower in float stops once its
// steps fall under that, up to 1 / (2k) units in the last place short of its
// target (thousands at the oversampled rates): off the operating point that
// settling found, with a DC left in the circuit, the rounding noise it brings
// at -100 dBFS, and a rest that depends on what was played last. With it the
// follower comes to rest within a unit or two of where double does.
template <typename V>
TOLMER_ALWAYS_INLINE void followBias(V& bias, V& carry, V target, V coef) {
    const V step = TOLMER_UNFUSED((target - bias) * coef) + carry;
    const V next = bias + step;
    carry = step - (next - bias);
    bias = next;
}

// Bias gain of a triode stage from its cathode resistor: 0.3 (stages 1, 2)
// or 0.35 (stages 3, 4) at 820 ohm; the gain of its negative swing from the
// resistance of the network that feeds it.
inline constexpr double kInputStageBiasPerOhm = 0.00036585365853658537;
inline constexpr double kChainStageBiasPerOhm = 0.0004268292682926829;
inline constexpr double kNegGainPerOhm = 3.9e-06;

// A triode gain stage: a first-order cathode network at the grid, a transfer
// curve per side and a bias that follows the drive through a 10 Hz one-pole,
// so that a stage driven hard shifts its operating point.
template <typename T>
struct CTriodeStage {
    using Sample = T;
    T resistanceA = T(1300);    // first resistance of the cathode network
    T cathodeResistance = T(0);
    T offset = T(0);            // cancels the curve output at rest (settling)
    T rate = T(0);              // oversampled rate, for the cathode network design
    T biasGain = T(0);
    T negGain = T(0);
    T negFloor = T(0);
    T bias = T(0);
    T biasCarry = T(0);         // what the bias follower has yet to take (followBias)
    T prevBias = T(0);          // resting bias of the last settling
    T biasCoef = T(0);
    CRampedCoefs<T, 3> network; // k0, k1, k2 of the cathode network
    T networkState = T(0);
    QuadCurve<T, 3> curvePos;
    QuadCurve<T, 3> curveNeg;

    // One sample without the output offset.
    TOLMER_ALWAYS_INLINE T processRaw(T x) {
        network.tick();
        return run(network.current, x);
    }

    // The same with the network's coefficients k, no tick (triodeGridDrive).
    TOLMER_ALWAYS_INLINE T run(const T* k, T x) { return runWith(k, x, bias, biasCarry, networkState); }

    // The same with the moving bias, its carry and the network state held
    // elsewhere.
    TOLMER_ALWAYS_INLINE T runWith(const T* k, T x, T& movingBias, T& carry, T& state) const {
        const T u = triodeGridDrive(k, x, state, biasGain, movingBias, T(1));
        const T a = curveNeg(-u);
        const T g = triodeBiasTarget(a, curveNeg.vertexValue[2], negGain, negFloor);
        const T out = u > T(0) ? -curvePos(u) : a;
        followBias(movingBias, carry, g, biasCoef);
        return out;
    }

    TOLMER_ALWAYS_INLINE T process(T x) { return processRaw(x) + offset; }

    // The bias target at rest (no input, the network at rest: the drive is
    // biasGain b), in the loop's arithmetic.
    T restTarget(T b) const {
        return triodeBiasTarget(curveNeg(-(biasGain * b)), curveNeg.vertexValue[2], negGain, negFloor);
    }

    // Back on the resting bias of the last settling, the network at rest.
    void rest() {
        bias = prevBias;
        biasCarry = T(0);
        networkState = T(0);
        network.snap();
    }

    // Targets of the cathode network from the capacitance C at the stage's
    // rate: a first-order shelf with its corner at 1 / (C (Ra || Rb)).
    void designCathodeNetwork(T capacitance, T gain);
};

// One half of the push-pull power stage: a two-segment curve per side, a
// moving bias, and a soft limit on the negative drive of the bias.
template <typename T>
struct CPowerStage {
    T offset = T(0);
    T biasGain = T(0);
    T negGain = T(0);
    T bias = T(0);
    T biasCarry = T(0);
    T prevBias = T(0);
    T biasCoef = T(0);
    QuadCurve<T, 2> curvePos;
    QuadCurve<T, 2> curveNeg;
    T limitBegin = T(0);
    T limitEnd = T(0);
    T limitLevel = T(0);
    T limitCurve = T(1);
    T limitWidth = T(0);

    // One sample of the grid input a + b; b arrives last.
    TOLMER_ALWAYS_INLINE T process(T a, T b) { return processRaw(a, b) + offset; }

    // The same without the output offset.
    TOLMER_ALWAYS_INLINE T processRaw(T a, T b) {
        const T u = (a + biasGain * bias) + b;
        const T p = curveNeg(-u);
        const T out = u > T(0) ? -curvePos(u) : p;
        followBias(bias, biasCarry, biasTarget(p), biasCoef);
        return out;
    }

    // The bias target from the negative curve's value p, softly limited.
    TOLMER_ALWAYS_INLINE T biasTarget(T p) const {
        const T h = curveNeg.vertexValue[1];
        if (p >= T(0)) return p - h;
        const T m = TOLMER_UNFUSED(p * negGain) - h;
        const T d = -m;
        if (d <= limitBegin) return m;
        if (d >= limitEnd) return -limitLevel;
        const T e = d - limitBegin - limitWidth;
        return -(limitLevel - TOLMER_UNFUSED(limitCurve * (e * e)));
    }

    // The bias target at rest (no grid input: the drive is biasGain b).
    T restTarget(T b) const { return biasTarget(curveNeg(-(biasGain * b))); }

    // Back on the resting bias of the last settling.
    void rest() {
        bias = prevBias;
        biasCarry = T(0);
    }
};

// The output transformer: one curve for both push-pull halves, shifted by the
// power-tube bias (coefficient 0) and the output offset (coefficient 1).
template <typename T>
struct CPowerTubeCurve {
    CRampedCoefs<T, 2> coefs;
    QuadCurve<T, 2> curve;

    // Ticks the set, then Q(-(bias + x)) + offset.
    TOLMER_ALWAYS_INLINE T process(T x) {
        coefs.tick();
        return evaluate(x);
    }
    // The same with the present coefficients, no tick.
    TOLMER_ALWAYS_INLINE T evaluate(T x) const { return curveAt(x) + coefs.current[1]; }
    // The curve alone, without the output offset: the push-pull difference
    // of two of these needs no offset, since the two offsets cancel.
    TOLMER_ALWAYS_INLINE T curveAt(T x) const { return curve(-(coefs.current[0] + x)); }
};

// The phase inverter and its feedback network: one sixth-order section with
// two outputs.
template <typename T>
struct CPhaseInverter {
    CRampedCoefs<T, 20> coefs;
    T state[6] = {};

    TOLMER_ALWAYS_INLINE void process(T out[2], T x) {
        coefs.tick();
        run(coefs.current, out, x);
    }

    // The same with the coefficients c, no tick. As in CRampedFilter, the
    // taps on s0' are split into their parts on v and on s0, so that only
    // v = x + (s0 + t_1 + ...) and one product and sum per output wait for x.
    TOLMER_ALWAYS_INLINE void run(const T* c, T out[2], T x) {
        T t[6];
        T rest = state[0];
        for (int k = 1; k < 6; ++k) {
            t[k] = state[k] + c[k] * state[k - 1];
            rest += t[k];
        }
        const T gain0 = c[6] + c[7] * c[0];
        const T gain1 = c[13] + c[14] * c[0];
        T tail0 = c[7] * state[0];
        T tail1 = c[14] * state[0];
        for (int k = 1; k < 6; ++k) {
            tail0 += c[7 + k] * t[k];
            tail1 += c[14 + k] * t[k];
        }
        const T v = x + rest;
        t[0] = state[0] + c[0] * v;
        for (int k = 0; k < 6; ++k) state[k] = t[k];
        out[0] = gain0 * v + tail0;
        out[1] = gain1 * v + tail1;
    }

    void clearState() {
        for (T& s : state) s = T(0);
    }
};

// The Jump input network: a second-order section (8 coefficients, 2 states)
// with one output to each of triode stages 1 and 2.
template <typename T>
TOLMER_ALWAYS_INLINE void runJumpNetwork(const T* c, T* state, T x, T& toStage1, T& toStage2) {
    // As in CRampedFilter: the taps on s0' split into their parts on v and s0.
    const T s0 = state[0];
    const T t1 = state[1] + c[1] * s0;
    const T v = x + (s0 + t1);
    state[0] = s0 + c[0] * v;
    state[1] = t1;
    toStage1 = (c[2] + c[3] * c[0]) * v + (c[3] * s0 + c[4] * t1);
    toStage2 = (c[5] + c[6] * c[0]) * v + (c[6] * s0 + c[7] * t1);
}

}  // namespace Tolmer
