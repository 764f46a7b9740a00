// Vectors of a fixed number of lanes of T, written with the compiler's vector
// extensions (their lanes rearranged by __builtin_shufflevector, which GCC
// and clang both have). The wide loops, the amp circuit's lanes and the
// gate's bands all take their vector types from here.
#pragma once

namespace Tolmer {

template <typename T, int L>
struct LaneVectorOf {
    static_assert(L == 2 || L == 4 || L == 8, "two, four or eight lanes");
    typedef T Type __attribute__((vector_size(sizeof(T) * L)));
};

// L lanes of T.
template <typename T, int L>
using LaneVector = typename LaneVectorOf<T, L>::Type;

}  // namespace Tolmer
