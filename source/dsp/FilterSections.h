// The filter sections of the signal chain, in transposed direct form II.
#pragma once

namespace Tolmer {

// First-order section: y = b0 x + s; s = b1 x - a1 y.
template <typename T>
struct FirstOrderSection {
    T b0 = T(1), b1 = T(0), a1 = T(0);
    T s = T(0);

    T process(T x) {
        const T y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }
    void processBlock(T* buf, int n) {
        for (int i = 0; i < n; ++i) buf[i] = process(buf[i]);
    }
    void reset() { s = T(0); }
};

// Second-order section (a0 = 1): y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y.
template <typename T>
struct BiquadSection {
    T b0 = T(1), b1 = T(0), b2 = T(0), a1 = T(0), a2 = T(0);
    T s1 = T(0), s2 = T(0);

    T process(T x) {
        const T y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void processBlock(T* buf, int n) {
        for (int i = 0; i < n; ++i) buf[i] = process(buf[i]);
    }
    void reset() { s1 = s2 = T(0); }
};

}  // namespace Tolmer
