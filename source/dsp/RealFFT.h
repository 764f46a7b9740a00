// In-place real FFT of a power-of-two number of values, forward and unscaled
// inverse, for float and double.
//
// Packing of a transformed array a of n values, with
//   R(k) = sum_j a(j) cos(2 pi j k / n),  I(k) = sum_j a(j) sin(2 pi j k / n)
// (so R = Re X and I = -Im X of the usual DFT X(k) = sum_j a(j) e^(-2 pi i j k / n)):
//   a[0] = R(0) (DC), a[1] = R(n/2) (Nyquist), a[2k] = R(k), a[2k+1] = I(k), 1 <= k < n/2.
// The inverse of that packing returns n/2 times the original values; nothing is
// scaled inside.
//
// The transform runs a complex FFT of n/2 points (radix-4 passes in split
// real/imaginary form, autosorting, so no bit reversal) between a real
// post-step (forward) or pre-step (inverse). All tables and the scratch are
// built by init(); transform() allocates nothing.
#pragma once

#include <cstdint>

#include "dsp/AlignedBuffer.h"

namespace Tolmer {

template <typename T>
class CRealFft {
public:
    // Builds the tables for transforms of n values. n must be a power of two
    // of at least 2; n = 0 only sets the size to 0. Any other n leaves the
    // object without a size, and transform() then does nothing.
    void init(int32_t n);

    // Transforms the size() values at a in place: forward, or the unscaled inverse.
    void transform(bool inverse, T* a);

    int32_t getSize() const { return size; }

    // Makes room for the tables of transforms of up to n values, so that a
    // later init() of such a size needs no new memory.
    bool reserve(int32_t n);

    // Frees the tables and the scratch.
    void release();

private:
    struct TableSizes {
        int32_t twiddles;
        int32_t scratch;
    };
    static TableSizes tableSizes(int32_t n);

    int32_t size = 0;       // n, the real values per transform
    AlignedBuffer<T> w;     // twiddles of the complex passes, then those of the real step
    AlignedBuffer<T> work;  // two split complex buffers of n/2 points
    bool wideVectors = false;
};

extern template class CRealFft<float>;
extern template class CRealFft<double>;

}  // namespace Tolmer
