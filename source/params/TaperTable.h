// Piecewise-linear knob-to-value tables: a knob position goes in, a component
// value (ohms, farads) or a tapered control position comes out.
//
// The slopes are stored with the table, so that a lookup is a short forward
// walk and one fused multiply-add. The amp model and the editor's parts-value
// display read the same tables, so that what is shown is what is heard.
#pragma once

#include <cmath>

namespace Tolmer {

template <typename T, int K>
struct TaperTable {
    static_assert(K >= 2, "a table needs at least one segment");
    static constexpr int kKnots = K;

    T knots[K] = {};   // knob positions, ascending
    T values[K] = {};  // value at each knot
    T slopes[K] = {};  // (values[i+1] - values[i]) / (knots[i+1] - knots[i]); the last is 0

    // The value at knob position v: on the first segment i whose end knot is
    // not below v. Below the first knot segment 0 is extrapolated; a position
    // above the last knot (or NaN) is taken as the last knot, so the table is
    // never read past its end.
    T lookup(T v) const {
        if (!(v <= knots[K - 1])) v = knots[K - 1];
        int i = 0;
        while (i < K - 2 && v > knots[i + 1]) ++i;
        return std::fma(v - knots[i], slopes[i], values[i]);
    }
};

// A table from knots and values given in double precision; the slopes are
// computed in double precision and then stored in T.
template <typename T, int K>
constexpr TaperTable<T, K> makeTaperTable(const double (&x)[K], const double (&y)[K]) {
    TaperTable<T, K> t;
    for (int i = 0; i < K; ++i) {
        t.knots[i] = static_cast<T>(x[i]);
        t.values[i] = static_cast<T>(y[i]);
        t.slopes[i] = i + 1 < K ? static_cast<T>((y[i + 1] - y[i]) / (x[i + 1] - x[i])) : T(0);
    }
    return t;
}

}  // namespace Tolmer
