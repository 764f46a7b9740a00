#include "dsp/CascadeBlockForm.h"

#include <algorithm>

#include "dsp/VectorOps.h"

namespace Tolmer {

namespace {

constexpr int kSections = 4;
constexpr int kStates = 8;
constexpr int kStep = 8;

// One sample through the sections, the state in s (s1, s2 of each section).
template <typename T>
struct SectionCoefs {
    T b0[kSections], b1[kSections], b2[kSections], a1[kSections], a2[kSections];
};

template <typename T, typename C>
TOLMER_ALWAYS_INLINE T stepSample(const C& c, T* s, T x) {
    for (int k = 0; k < kSections; ++k) {
        const T y = c.b0[k] * x + s[2 * k];
        s[2 * k] = c.b1[k] * x - c.a1[k] * y + s[2 * k + 1];
        s[2 * k + 1] = c.b2[k] * x - c.a2[k] * y;
        x = y;
    }
    return x;
}

template <typename T>
using Matrices = typename CascadeBlockForm<T>::Matrices;

// Lane j of the state as a whole vector.
template <typename T>
TOLMER_ALWAYS_INLINE typename Vec<T>::Type stateLane(const typename Vec<T>::Type* st, int j) {
    constexpr int lanes = Vec<T>::kLanes;
    return splat<T>(st[j / lanes][j % lanes]);
}

// Whole steps of the decimator: groups of eight inputs from x, the grid
// output of each (at its first input) to out.
template <typename T>
TOLMER_ALWAYS_INLINE void decimateGroupsBody(const Matrices<T>& m, T* s, const T* x, int32_t groups, T* out) {
    using V = typename Vec<T>::Type;
    constexpr int lanes = Vec<T>::kLanes;
    constexpr int W = kStates / lanes;
    V st[W];
    for (int w = 0; w < W; ++w) st[w] = load(s + w * lanes);
    for (int32_t g = 0; g < groups; ++g) {
        const T* xg = x + kStep * g;
        V o = V{};
        for (int w = 0; w < W; ++w) o += load(m.output + w * lanes) * st[w];
        out[g] = horizontalSum<T>(o) + m.direct * xg[0];
        // The inputs' share, then the state's, in four partial sums each.
        V acc[4][W];
        for (int a = 0; a < 4; ++a)
            for (int w = 0; w < W; ++w) acc[a][w] = V{};
        for (int i = 0; i < kStep; ++i) {
            const V xv = splat<T>(xg[i]);
            for (int w = 0; w < W; ++w) acc[i & 1][w] += load(m.inputStep + i * kStates + w * lanes) * xv;
        }
        for (int j = 0; j < kStates; ++j) {
            const V sv = stateLane<T>(st, j);
            for (int w = 0; w < W; ++w) acc[2 + (j & 1)][w] += load(m.stateStep + j * kStates + w * lanes) * sv;
        }
        for (int w = 0; w < W; ++w) st[w] = (acc[0][w] + acc[1][w]) + (acc[2][w] + acc[3][w]);
    }
    for (int w = 0; w < W; ++w) store(s + w * lanes, st[w]);
}

// Whole steps of the interpolator: each group's eight outputs from its one
// input v[g], added to add and written to out.
template <typename T>
TOLMER_ALWAYS_INLINE void interpolateGroupsBody(const Matrices<T>& m, T* s, const T* v, int32_t groups, const T* add,
                                         T* out) {
    using V = typename Vec<T>::Type;
    constexpr int lanes = Vec<T>::kLanes;
    constexpr int W = kStates / lanes;
    V st[W];
    for (int w = 0; w < W; ++w) st[w] = load(s + w * lanes);
    for (int32_t g = 0; g < groups; ++g) {
        const V vv = splat<T>(v[g]);
        V y[2][W], next[2][W];
        for (int w = 0; w < W; ++w) {
            y[0][w] = load(m.burstInput + w * lanes) * vv;
            y[1][w] = V{};
            next[0][w] = load(m.burstState + w * lanes) * vv;
            next[1][w] = V{};
        }
        for (int j = 0; j < kStates; ++j) {
            const V sv = stateLane<T>(st, j);
            for (int w = 0; w < W; ++w) {
                y[j & 1][w] += load(m.burst + j * kStep + w * lanes) * sv;
                next[j & 1][w] += load(m.stateStep + j * kStates + w * lanes) * sv;
            }
        }
        T* o = out + kStep * g;
        const T* a = add + kStep * g;
        for (int w = 0; w < W; ++w) {
            store(o + w * lanes, load(a + w * lanes) + (y[0][w] + y[1][w]));
            st[w] = next[0][w] + next[1][w];
        }
    }
    for (int w = 0; w < W; ++w) store(s + w * lanes, st[w]);
}

template <typename T>
void decimateGroupsPlain(const Matrices<T>& m, T* s, const T* x, int32_t groups, T* out) {
    decimateGroupsBody(m, s, x, groups, out);
}
template <typename T>
void interpolateGroupsPlain(const Matrices<T>& m, T* s, const T* v, int32_t groups, const T* add, T* out) {
    interpolateGroupsBody(m, s, v, groups, add, out);
}
#ifdef TOLMER_WIDE_VECTORS
template <typename T>
TOLMER_WIDE_TARGET void decimateGroupsWide(const Matrices<T>& m, T* s, const T* x, int32_t groups, T* out) {
    decimateGroupsBody(m, s, x, groups, out);
}
template <typename T>
TOLMER_WIDE_TARGET void interpolateGroupsWide(const Matrices<T>& m, T* s, const T* v, int32_t groups, const T* add,
                                              T* out) {
    interpolateGroupsBody(m, s, v, groups, add, out);
}
#endif

template <typename T>
SectionCoefs<T> coefsOf(const BiquadSection<T> (&sections)[kSections]) {
    SectionCoefs<T> c;
    for (int k = 0; k < kSections; ++k) {
        c.b0[k] = sections[k].b0;
        c.b1[k] = sections[k].b1;
        c.b2[k] = sections[k].b2;
        c.a1[k] = sections[k].a1;
        c.a2[k] = sections[k].a2;
    }
    return c;
}

template <typename T>
void loadState(const BiquadSection<T> (&sections)[kSections], T* s) {
    for (int k = 0; k < kSections; ++k) {
        s[2 * k] = sections[k].s1;
        s[2 * k + 1] = sections[k].s2;
    }
}
template <typename T>
void storeState(BiquadSection<T> (&sections)[kSections], const T* s) {
    for (int k = 0; k < kSections; ++k) {
        sections[k].s1 = s[2 * k];
        sections[k].s2 = s[2 * k + 1];
    }
}

}  // namespace

template <typename T>
CascadeBlockForm<T>::CascadeBlockForm() : m{}, wideVectors(cpuHasWideVectors()) {}

template <typename T>
void CascadeBlockForm<T>::allowWideVectors(bool allow) {
    wideVectors = allow && cpuHasWideVectors();
}

template <typename T>
void CascadeBlockForm<T>::design(const BiquadSection<T> (&sections)[kSections]) {
    SectionCoefs<double> c;
    for (int k = 0; k < kSections; ++k) {
        c.b0[k] = static_cast<double>(sections[k].b0);
        c.b1[k] = static_cast<double>(sections[k].b1);
        c.b2[k] = static_cast<double>(sections[k].b2);
        c.a1[k] = static_cast<double>(sections[k].a1);
        c.a2[k] = static_cast<double>(sections[k].a2);
    }
    // One sample from a state and an input: the columns of A and C, then B and D.
    double A[kStates][kStates], B[kStates], C[kStates], D;
    for (int j = 0; j < kStates; ++j) {
        double s[kStates] = {};
        s[j] = 1.0;
        C[j] = stepSample(c, s, 0.0);
        for (int r = 0; r < kStates; ++r) A[r][j] = s[r];
    }
    {
        double s[kStates] = {};
        D = stepSample(c, s, 1.0);
        for (int r = 0; r < kStates; ++r) B[r] = s[r];
    }
    // Powers of A: P[k] = A^k for k = 0..8.
    double P[kStep + 1][kStates][kStates];
    for (int r = 0; r < kStates; ++r)
        for (int q = 0; q < kStates; ++q) P[0][r][q] = r == q ? 1.0 : 0.0;
    for (int k = 1; k <= kStep; ++k)
        for (int r = 0; r < kStates; ++r)
            for (int q = 0; q < kStates; ++q) {
                double sum = 0.0;
                for (int t = 0; t < kStates; ++t) sum += A[r][t] * P[k - 1][t][q];
                P[k][r][q] = sum;
            }
    auto powerTimesB = [&](int k, int r) {
        double sum = 0.0;
        for (int t = 0; t < kStates; ++t) sum += P[k][r][t] * B[t];
        return sum;
    };
    auto outputOfPower = [&](int k, int q) {
        double sum = 0.0;
        for (int t = 0; t < kStates; ++t) sum += C[t] * P[k][t][q];
        return sum;
    };
    for (int j = 0; j < kStates; ++j)
        for (int r = 0; r < kStates; ++r) m.stateStep[j * kStates + r] = static_cast<T>(P[kStep][r][j]);
    for (int i = 0; i < kStep; ++i)
        for (int r = 0; r < kStates; ++r) m.inputStep[i * kStates + r] = static_cast<T>(powerTimesB(kStep - 1 - i, r));
    for (int j = 0; j < kStates; ++j) m.output[j] = static_cast<T>(C[j]);
    m.direct = static_cast<T>(D);
    for (int j = 0; j < kStates; ++j)
        for (int k = 0; k < kStep; ++k) m.burst[j * kStep + k] = static_cast<T>(outputOfPower(k, j));
    m.burstInput[0] = static_cast<T>(D);
    for (int k = 1; k < kStep; ++k) {
        double sum = 0.0;
        for (int t = 0; t < kStates; ++t) sum += C[t] * powerTimesB(k - 1, t);
        m.burstInput[k] = static_cast<T>(sum);
    }
    for (int r = 0; r < kStates; ++r) m.burstState[r] = static_cast<T>(powerTimesB(kStep - 1, r));
}

template <typename T>
void CascadeBlockForm<T>::reset() {
    std::fill(std::begin(decimateInputs), std::end(decimateInputs), T(0));
    std::fill(std::begin(interpolateOutputs), std::end(interpolateOutputs), T(0));
}

template <typename T>
void CascadeBlockForm<T>::decimateGroups(T* s, const T* x, int32_t groups, T* out) const {
#ifdef TOLMER_WIDE_VECTORS
    if (wideVectors)
        decimateGroupsWide(m, s, x, groups, out);
    else
#endif
        decimateGroupsPlain(m, s, x, groups, out);
}

template <typename T>
void CascadeBlockForm<T>::interpolateGroups(T* s, const T* v, int32_t groups, const T* add, T* out) const {
#ifdef TOLMER_WIDE_VECTORS
    if (wideVectors)
        interpolateGroupsWide(m, s, v, groups, add, out);
    else
#endif
        interpolateGroupsPlain(m, s, v, groups, add, out);
}

template <typename T>
int32_t CascadeBlockForm<T>::decimate(BiquadSection<T> (&sections)[kSections], const T* x, int32_t n,
                                       int32_t first, T* out) {
    if (n <= 0) return 0;
    alignas(32) T s[kStates];
    loadState(sections, s);
    int32_t i = 0;
    int32_t count = 0;
    if (first > 0) {
        // The group under way: its inputs gathered (those before this call
        // are already there; a group begun in silence that was skipped holds
        // zeros), its state moved on once it is whole.
        const int32_t lead = std::min(first, n);
        const int32_t at = kStep - std::min<int32_t>(first, kStep);
        for (; i < lead; ++i) decimateInputs[at + i] = x[i];
        if (lead < first) {
            storeState(sections, s);
            return 0;
        }
        T unused;
        decimateGroups(s, decimateInputs, 1, &unused);
    }
    const int32_t groups = (n - i) / kStep;
    if (groups > 0) {
        decimateGroups(s, x + i, groups, out);
        i += groups * kStep;
        count = groups;
    }
    if (i < n) {
        // A group begun: its grid output now, by the same arithmetic as a
        // whole group's (the output reads the state and its first input only);
        // its state moves on once the rest of its inputs have come.
        std::fill(std::begin(decimateInputs), std::end(decimateInputs), T(0));
        for (int32_t k = 0; i + k < n; ++k) decimateInputs[k] = x[i + k];
        alignas(32) T trial[kStates];
        std::copy(s, s + kStates, trial);
        decimateGroups(trial, decimateInputs, 1, out + count);
        ++count;
    }
    storeState(sections, s);
    return count;
}

template <typename T>
void CascadeBlockForm<T>::interpolate(BiquadSection<T> (&sections)[kSections], const T* v, int32_t n,
                                       int32_t first, const T* add, T* out) {
    if (n <= 0) return;
    alignas(32) T s[kStates];
    loadState(sections, s);
    int32_t i = 0;
    if (first > 0) {
        // The rest of the group under way, whose outputs were all formed at
        // its grid position (0 for a group begun in skipped silence).
        const int32_t lead = std::min(first, n);
        const int32_t at = kStep - std::min<int32_t>(first, kStep);
        for (; i < lead; ++i) out[i] = add[i] + interpolateOutputs[at + i];
    }
    const int32_t groups = (n - i) / kStep;
    if (groups > 0) {
        interpolateGroups(s, v, groups, add + i, out + i);
        i += groups * kStep;
    }
    if (i < n) {
        // A group begun: all its outputs formed now, as a whole group's, and
        // the state moved on to the next grid position; the outputs not yet
        // due wait for the next call.
        static constexpr T kNone[kStep] = {};
        interpolateGroups(s, v + groups, 1, kNone, interpolateOutputs);
        for (int32_t k = 0; i < n; ++i, ++k) out[i] = add[i] + interpolateOutputs[k];
    }
    storeState(sections, s);
}

template class CascadeBlockForm<float>;
template class CascadeBlockForm<double>;

}  // namespace Tolmer
