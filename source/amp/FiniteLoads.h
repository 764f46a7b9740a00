// Loading designed values into the running circuit: a designer works in double;
// its results reach the circuit's members and ramped sets in T only when every
// one of them is finite in T (a double beyond the float range included), so a
// running section keeps gliding to its previous targets otherwise.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "amp/design/SectionTargets.h"
#include "dsp/RampedCoefs.h"

namespace Tolmer {

// Loads N double targets into a ramped set; false (and nothing loaded) when
// one of them is not finite in T.
template <typename T, int N, std::size_t K>
    requires(K == static_cast<std::size_t>(N))
bool loadTargets(CRampedCoefs<T, N>& set, const std::array<double, K>& c) {
    T v[N];
    for (int i = 0; i < N; ++i) {
        v[i] = static_cast<T>(c[static_cast<std::size_t>(i)]);
        if (!std::isfinite(v[i])) return false;
    }
    set.setTargets(v);
    return true;
}

template <typename T, int N>
void loadSection(CRampedCoefs<T, N>& set, const design::SectionTargets<N>& t) {
    if (t.loadable()) loadTargets(set, t.coefs);
}

// A gain or factor member: written only when finite in T.
template <typename T>
void storeFinite(T& member, double v) {
    const T t = static_cast<T>(v);
    if (std::isfinite(t)) member = t;
}

}  // namespace Tolmer
