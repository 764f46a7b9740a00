// Coefficients and gains that glide linearly to new values over a fixed number
// of samples, so that no parameter change ever steps a filter or a gain.
//
// A ramp lasts kRampSeconds of its domain's rate. A new target always starts a
// full-length ramp from the present value; the last tick copies the target, so
// a ramp lands exactly on it whatever the rounding of the steps.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/AlwaysInline.h"
#include "dsp/DspMath.h"

namespace Tolmer {

inline constexpr double kRampSeconds = 0.002;


// Ramp length of a domain and its reciprocal.
template <typename T>
struct RampLength {
    int32_t length = 0;
    T recip = T(0);

    // From a sample count x (rate x seconds, in T): rounded half away from zero.
    static RampLength fromSamples(T x) {
        const T rounded = std::trunc(x + std::copysign(kHalfBelow<T>, x));
        RampLength r;
        r.length = static_cast<int32_t>(rounded);
        r.recip = T(1) / rounded;
        return r;
    }

    // The coefficient ramp of a domain running at rate Hz.
    static RampLength forRate(int32_t rate, T seconds = T(kRampSeconds)) {
        return fromSamples(static_cast<T>(rate) * seconds);
    }

    // The same length for a set of another sample type, its reciprocal
    // formed in that type (as fromSamples forms it).
    template <typename U>
    RampLength<U> as() const {
        RampLength<U> r;
        r.length = length;
        r.recip = U(1) / static_cast<U>(length);
        return r;
    }
};

// N coefficients of one filter section, each with its own ramp, and the mask of
// those still moving. A coefficient whose bit is clear has step 0 and sits on
// its target.
template <typename T, int N>
struct CRampedCoefs {
    static_assert(N >= 1 && N <= 32, "the running mask holds 32 coefficients");

    T current[N] = {};
    T target[N] = {};
    T step[N] = {};
    T recip[N] = {};
    int32_t length[N] = {};
    int32_t count[N] = {};
    uint32_t running = 0;

    // New targets in coefficient order. A value equal to the present one (or a
    // NaN) stops that coefficient where it is; any other starts a full ramp.
    void setTargets(const T* v) {
        for (int i = 0; i < N; ++i) setTarget(i, v[i]);
    }
    template <typename... V>
        requires(sizeof...(V) == N)
    void setTargets(V... v) {
        const T values[N] = {static_cast<T>(v)...};
        setTargets(values);
    }

    void setTarget(int i, T v) {
        target[i] = v;
        count[i] = 0;
        const uint32_t bit = uint32_t(1) << i;
        if (differs(v, current[i])) {
            step[i] = (v - current[i]) * recip[i];
            running |= bit;
        } else {
            step[i] = T(0);
            running &= ~bit;
        }
    }

    // One sample; true while some coefficient still runs afterwards. Costs one
    // test when nothing runs.
    //
    // Every coefficient steps (an idle one by 0) and counts, with no branch
    // per coefficient, so that the compiler can run the set in vectors; only
    // a sample where some count reaches its length looks at the coefficients
    // one by one. There a running one lands (a length below 1, no length set
    // yet, lands on the first tick) and an idle one restarts its count, which
    // means nothing while it is idle.
    bool tick() {
        if (running == 0) return false;
        for (int i = 0; i < N; ++i) current[i] += step[i];
        int32_t due = 0;
        for (int i = 0; i < N; ++i) {
            count[i] += 1;
            due |= int32_t(count[i] >= length[i]);
        }
        if (due != 0) {
            for (int i = 0; i < N; ++i) {
                if (count[i] < length[i]) continue;
                if (running >> i & 1u) {
                    finishOne(i);
                } else {
                    count[i] = 0;
                }
            }
        }
        return running != 0;
    }

    // n samples that a stage skipped as silence, ticked as processing them
    // would tick them (nothing while no ramp runs).
    void advance(int n) {
        for (; n > 0 && running != 0; --n) tick();
    }

    // One sample of coefficient i alone (for sets whose entries are ticked by
    // different stages); returns its value for this sample.
    T tickOne(int i) {
        if (running >> i & 1u) {
            current[i] += step[i];
            count[i] += 1;
            if (count[i] >= length[i]) finishOne(i);
        }
        return current[i];
    }

    // New length for every coefficient; running coefficients land at once.
    void setLength(const RampLength<T>& r) {
        for (int i = 0; i < N; ++i) {
            length[i] = r.length;
            recip[i] = r.recip;
            if (running >> i & 1u) finishOne(i);
        }
    }
    template <typename U>
    void setLength(const RampLength<U>& r) {
        setLength(r.template as<T>());
    }

    // Finishes every ramp at once (nothing changes on an idle set).
    void snap() {
        if (running != 0) finishAll();
    }

    // Puts every coefficient on its target, running or not.
    void finishAll() {
        for (int i = 0; i < N; ++i) {
            current[i] = target[i];
            step[i] = T(0);
            count[i] = 0;
        }
        running = 0;
    }

    // Stops coefficient i where it stands; its target stays for a later finish.
    void hold(int i) {
        step[i] = T(0);
        count[i] = 0;
        running &= ~(uint32_t(1) << i);
    }

    bool isRunning(int i) const { return (running >> i & 1u) != 0; }

private:
    void finishOne(int i) {
        current[i] = target[i];
        step[i] = T(0);
        count[i] = 0;
        running &= ~(uint32_t(1) << i);
    }
};

// One ramped value (a gain or a fade) with the rules of one coefficient above.
// Constructed with length 1 and recip 0: before a length is set, a new target
// is reached at the first tick.
template <typename T>
struct CRampedValue {
    T current = T(0);
    T target = T(0);
    T step = T(0);
    T recip = T(0);
    int32_t length = 1;
    int32_t count = 0;
    bool running = false;

    void setTarget(T v) {
        target = v;
        count = 0;
        running = differs(v, current);
        step = running ? (v - current) * recip : T(0);
    }

    // Advances one sample and returns the value to use for it.
    T tick() {
        if (running) {
            current += step;
            count += 1;
            if (count >= length) finish();
        }
        return current;
    }

    // n samples that a stage skipped as silence, ticked as processing them
    // would tick them.
    void advance(int n) {
        for (; n > 0 && running; --n) tick();
    }

    void setLength(const RampLength<T>& r) {
        length = r.length;
        recip = r.recip;
        snap();
    }

    // Finishes a running ramp at its target.
    void snap() {
        if (running) finish();
    }

    // Puts the value on its target, running or not.
    void finish() {
        current = target;
        step = T(0);
        count = 0;
        running = false;
    }

    // Stops where it stands; the target stays for a later finish.
    void hold() {
        step = T(0);
        count = 0;
        running = false;
    }

    // A full-length ramp from initial to final.
    void begin(T initial, T final) {
        current = initial;
        target = final;
        count = 0;
        step = (final - initial) * recip;
        running = true;
    }

    // Sets value and target at once, with no ramp.
    void reset(T v) {
        target = v;
        finish();
    }
};

// A filter section of the amp model: N ramped coefficients and M integrator
// states. The section recursion: t_k = s_k + c_k s_(k-1) (k = 1..M-1, from the
// old states); v = x + s0 + t_1 + ... + t_(M-1); s0' = s0 + c0 v; the output
// weighs v, s0', t_1, t_2, ... with the coefficients c_M .. c_(N-1).
//
// The operations are ordered so that the input reaches the output through
// few of them: with s0' = s0 + c0 v, the output is
//   y = (c_M + c_(M+1) c0) v + (c_(M+1) s0 + c_(M+2) t_1 + ...),
// where everything but v is known from the old states before x arrives, and
// v = x + (s0 + t_1 + ...). The amp circuit runs its sections in one long
// chain per sample, so this path, not the number of operations, sets its
// speed.
template <typename T, int N, int M>
struct CRampedFilter {
    static_assert(M >= 1 && M < N, "a section needs at least one tap");
    static constexpr int kCoefs = N;
    static constexpr int kStates = M;

    CRampedCoefs<T, N> coefs;
    T state[M] = {};

    // One sample with the coefficients c, no tick.
    static TOLMER_ALWAYS_INLINE T run(const T* c, T* s, T x) { return runWith<false>(c, s, x, T(0)); }

    // The same for the input x + xOffset, where xOffset is known early (a
    // stage's constant offset): it joins the sums known before x.
    static TOLMER_ALWAYS_INLINE T run(const T* c, T* s, T x, T xOffset) { return runWith<true>(c, s, x, xOffset); }

    TOLMER_ALWAYS_INLINE T process(T x) {
        coefs.tick();
        return run(coefs.current, state, x);
    }

    void clearState() {
        for (T& s : state) s = T(0);
    }

    // The recursion on values of type V: T, or a vector of T whose lanes run
    // sections of this shape side by side, each lane with its own
    // coefficients and states. The new states go to next (not s).
    template <bool WithOffset, typename V>
    static TOLMER_ALWAYS_INLINE V runLanes(const V* c, const V* s, V* next, V x, V xOffset) {
        return runLanes<WithOffset>(c, inputGain(c), s, next, x, xOffset);
    }

    // The weight of the section's input in its output, c(M) + c(M+1) c0: a
    // loop whose coefficients stay put forms it once, for the form below.
    template <typename V>
    static TOLMER_ALWAYS_INLINE V inputGain(const V* c) {
        V gain = c[M];
        if constexpr (M + 1 < N) gain += c[M + 1] * c[0];
        return gain;
    }

    // The same with the input's weight given (inputGain of c).
    template <bool WithOffset, typename V>
    static TOLMER_ALWAYS_INLINE V runLanes(const V* c, V gain, const V* s, V* next, V x, V xOffset) {
        V rest = s[0];
        for (int k = 1; k < M; ++k) {
            next[k] = s[k] + c[k] * s[k - 1];
            rest += next[k];
        }
        // The taps on s0 (the part of s0' known before x) and on t_1, t_2, ...
        V tail{};
        if constexpr (M + 1 < N) {
            tail = c[M + 1] * s[0];
            for (int k = 1; k < M && M + 1 + k < N; ++k) tail += c[M + 1 + k] * next[k];
        }
        if constexpr (WithOffset) rest += xOffset;
        const V v = x + rest;
        next[0] = s[0] + c[0] * v;
        return gain * v + tail;
    }

    // The same with the new states back in s.
    template <bool WithOffset, typename V>
    static TOLMER_ALWAYS_INLINE V runLanes(const V* c, V* s, V x, V xOffset) {
        V next[M];
        const V y = runLanes<WithOffset>(c, static_cast<const V*>(s), next, x, xOffset);
        for (int k = 0; k < M; ++k) s[k] = next[k];
        return y;
    }

private:
    template <bool WithOffset>
    static TOLMER_ALWAYS_INLINE T runWith(const T* c, T* s, T x, T xOffset) {
        return runLanes<WithOffset>(c, s, x, xOffset);
    }
};

// The first-order channel input network: three ramped coefficients a0, a1, a2
// and one state.
template <typename T>
struct CInputNetwork {
    CRampedCoefs<T, 3> coefs;
    T state = T(0);

    // u = s + x; s' = s + a0 u; y = a1 u + a2 s'.
    TOLMER_ALWAYS_INLINE T process(T x) {
        coefs.tick();
        return run(coefs.current, x);
    }

    // The same with the coefficients a, no tick, as
    // y = (a1 + a2 a0) u + a2 s: only u waits for x.
    TOLMER_ALWAYS_INLINE T run(const T* a, T x) { return step(a[0], a[2], outputGain(a), state, x); }

    // The weight of u in the output, a1 + a2 a0.
    template <typename V>
    static TOLMER_ALWAYS_INLINE V outputGain(const V* a) {
        return a[1] + a[2] * a[0];
    }

    // One sample on values of type V (T, or a vector whose lanes run
    // networks side by side) with the state s and the weight gain of u
    // (outputGain), which a loop whose coefficients stay put forms once.
    template <typename V>
    static TOLMER_ALWAYS_INLINE V step(V a0, V a2, V gain, V& s, V x) {
        const V s0 = s;
        const V u = s0 + x;
        s = s0 + a0 * u;
        return gain * u + a2 * s0;
    }

    // From a sample count (rate x kRampSeconds); returns the length it set, for
    // the other sets of the domain.
    RampLength<T> setRampLength(T samples) {
        const RampLength<T> r = RampLength<T>::fromSamples(samples);
        coefs.setLength(r);
        return r;
    }
    void setRampLength(const RampLength<T>& r) { coefs.setLength(r); }

    void clearState() { state = T(0); }
};

}  // namespace Tolmer
