// Small fixed-size polynomial arithmetic for the designers that build a
// network's transfer function from the polynomials of its parts. Coefficients
// are stored lowest power first, as in `SPolynomial` (Bilinear.h).
#pragma once

#include <array>
#include <cstddef>

namespace Tolmer::design {

// a(s)·b(s).
template <std::size_t A, std::size_t B>
constexpr std::array<double, A + B - 1> polyMul(const std::array<double, A>& a, const std::array<double, B>& b) {
    std::array<double, A + B - 1> out{};
    for (std::size_t i = 0; i < A; ++i)
        for (std::size_t j = 0; j < B; ++j) out[i + j] += a[i] * b[j];
    return out;
}

// a(s) + b(s), in the length of the longer one.
template <std::size_t A, std::size_t B>
constexpr std::array<double, (A > B ? A : B)> polyAdd(const std::array<double, A>& a, const std::array<double, B>& b) {
    std::array<double, (A > B ? A : B)> out{};
    for (std::size_t i = 0; i < A; ++i) out[i] += a[i];
    for (std::size_t i = 0; i < B; ++i) out[i] += b[i];
    return out;
}

// k·a(s).
template <std::size_t A>
constexpr std::array<double, A> polyScale(const std::array<double, A>& a, double k) {
    std::array<double, A> out{};
    for (std::size_t i = 0; i < A; ++i) out[i] = a[i] * k;
    return out;
}

// s·a(s).
template <std::size_t A>
constexpr std::array<double, A + 1> polyShift(const std::array<double, A>& a) {
    std::array<double, A + 1> out{};
    for (std::size_t i = 0; i < A; ++i) out[i + 1] = a[i];
    return out;
}

// a(x) for a real or complex x (Horner).
template <typename X, std::size_t A>
constexpr X polyEval(const std::array<double, A>& a, X x) {
    X y = X(0.0);
    for (std::size_t i = A; i-- > 0;) y = y * x + a[i];
    return y;
}

}  // namespace Tolmer::design
