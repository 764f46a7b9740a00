// The circuit loop's watch for a runaway. A filter section runs away when its
// first state leaves the range below kMaxSectionState (NaN included), the
// phase inverter's second output or the attenuator's output when it swings
// beyond kMaxStableSwing: from then on the circuit bypasses its filter
// sections until the engine has faded out and settled it.
//
// RunawayWatch<T, false> is that rule as the circuit runs it: each test ends
// the stable state at once, and the sections after it, in the same sample
// and from then on, are bypassed. RunawayWatch<T, true> serves a trial of a
// span that starts stable: every section runs, as in a stable circuit, and
// the tests only keep the greatest values they have seen, with no branch; the
// span's end judges them. A trial that held ran the arithmetic of the
// checked run; one that did not is thrown away and the span run again
// checked, so a runaway is handled just as the checked run handles it, at
// the cost of running its span twice.
//
// Private to the circuit loop: include only from .cpp files.
#pragma once

#include <cmath>
#include <limits>

#include "amp/AmpLanes.h"
#include "dsp/AlwaysInline.h"

namespace Tolmer {

inline constexpr double kMaxSectionState = 1000.0;
inline constexpr double kMaxStableSwing = 10.0;

template <typename T>
inline bool holds(T firstState) {
    return firstState <= T(kMaxSectionState);
}

template <typename T, bool Trial>
struct RunawayWatch;

template <typename T>
struct RunawayWatch<T, false> {
    using P = LanePair<T>;
    bool stable;

    explicit RunawayWatch(bool startsStable) : stable(startsStable) {}

    TOLMER_ALWAYS_INLINE bool running() const { return stable; }
    // A section's states in lanes, its first state in lane 0.
    template <typename V>
    TOLMER_ALWAYS_INLINE void firstState(const V& states) {
        stable = holds(states[0]);
    }
    // Two sections side by side: the first states in lanes 0 and 1.
    TOLMER_ALWAYS_INLINE void firstStates(P states) { stable = holds(states[0]) && holds(states[1]); }
    TOLMER_ALWAYS_INLINE void swing(T y) { stable = std::abs(y) <= T(kMaxStableSwing); }
    TOLMER_ALWAYS_INLINE void fail() { stable = false; }
};

template <typename T>
struct RunawayWatch<T, true> {
    using P = LanePair<T>;
    static constexpr int kLanes = sizeof(P) / sizeof(T);

    // The greatest first states and swings the span has shown, lane by lane
    // (max as the instruction forms it: a NaN in the newer value is kept, a
    // NaN in the older one may be dropped). A NaN in a section's states or
    // outputs stays there in every later sample, so the last sample of the
    // span shows it if an earlier one did. Only lane 0 of firstMax and lanes
    // 0 and 1 of pairMax are tests; the other lanes hold other states, or
    // nothing, and are left out.
    P firstMax, pairMax;
    T swingMax = T(0);

    explicit RunawayWatch(bool) {
        firstMax = laneSplat(std::numeric_limits<T>::lowest());
        pairMax = firstMax;
    }

    static constexpr bool running() { return true; }
    template <typename V>
    TOLMER_ALWAYS_INLINE void firstState(const V& states) {
        P low;
        if constexpr (sizeof(V) == sizeof(P)) {
            low = states;
        } else {
            low = lowPair<T>(states);
        }
        firstMax = firstMax > low ? firstMax : low;
    }
    TOLMER_ALWAYS_INLINE void firstStates(P states) { pairMax = pairMax > states ? pairMax : states; }
    TOLMER_ALWAYS_INLINE void swing(T y) {
        const T a = std::abs(y);
        swingMax = swingMax > a ? swingMax : a;
    }
    TOLMER_ALWAYS_INLINE void fail() { swingMax = std::numeric_limits<T>::infinity(); }

    // True when every test held.
    bool held() const {
        return holds(firstMax[0]) && holds(pairMax[0]) && holds(pairMax[1]) && swingMax <= T(kMaxStableSwing);
    }
};

}  // namespace Tolmer
