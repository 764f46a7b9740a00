// Second-order sections in series, run over a block in one pass: each sample
// goes through all N sections before the next one, with the coefficients and
// states held in locals. The samples are those of running each section over
// the whole block in turn (the same operations in the same order per
// section), but no state waits on a store to the block it filters, and the
// sections' recurrences overlap from one sample to the next.
#pragma once

#include "dsp/FilterSections.h"

namespace Tolmer {

template <typename T, int N>
void runSectionCascade(BiquadSection<T> (&sections)[N], T* buf, int n) {
    T b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
    for (int k = 0; k < N; ++k) {
        b0[k] = sections[k].b0;
        b1[k] = sections[k].b1;
        b2[k] = sections[k].b2;
        a1[k] = sections[k].a1;
        a2[k] = sections[k].a2;
        s1[k] = sections[k].s1;
        s2[k] = sections[k].s2;
    }
    for (int i = 0; i < n; ++i) {
        T x = buf[i];
        for (int k = 0; k < N; ++k) {
            const T y = b0[k] * x + s1[k];
            s1[k] = b1[k] * x - a1[k] * y + s2[k];
            s2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }
        buf[i] = x;
    }
    for (int k = 0; k < N; ++k) {
        sections[k].s1 = s1[k];
        sections[k].s2 = s2[k];
    }
}

}  // namespace Tolmer
