// Vectors of a fixed number of lanes of T, written with the compiler's vector
// extensions, and the integer vectors of the same size that name their lanes
// in shuffles and hold the masks of their comparisons. The wide loops, the
// amp circuit's lanes and the gate's bands all take their vector types from
// here.
#pragma once

#include <type_traits>

namespace Tolmer {

template <typename T, int L>
struct LaneVectorOf {
    static_assert(L == 2 || L == 4 || L == 8, "two, four or eight lanes");
    using Lane = std::conditional_t<sizeof(T) == 8, long long, int>;
    static_assert(sizeof(Lane) == sizeof(T), "an index lane as wide as a lane of T");
    typedef T Type __attribute__((vector_size(sizeof(T) * L)));
    typedef Lane Index __attribute__((vector_size(sizeof(T) * L)));
};

// L lanes of T.
template <typename T, int L>
using LaneVector = typename LaneVectorOf<T, L>::Type;

// The integer vector of the same shape, for shuffles and masks.
template <typename T, int L>
using LaneIndex = typename LaneVectorOf<T, L>::Index;

}  // namespace Tolmer
