// From an analog transfer function to the coefficients of a filter section.
//
// Every designer of the amp model works the same way: it writes the network's
// transfer function N(s)/D(s) as two polynomials in s, maps s to z with a
// prewarped bilinear transform, and realises the result as a chain of
// integrators (the section recursion the circuit runs per sample):
//
//   t_k = s_k + c_k·s_(k-1)            k = 1..M-1, from the old states
//   v   = x + s0 + t_1 + ... + t_(M-1)
//   s0' = s0 + c0·v                     the states become s0', t_1, ..., t_(M-1)
//   y   = w_0·v + w_1·s0' + w_2·t_1 + ... + w_M·t_(M-1)
//
// c0..c(M-1) are the chain's feedback gains and w_0..w_M its output taps; a
// section stores the gains and then as many taps as it uses.
//
// Frequency mapping: w = min(0.96·π·fs, cap), tangent = tan(w / (2·fs)) and
// scale = w / tangent; then s = scale·(z − 1) / ((1 + l)·z + (1 − l)). With
// l = 0 this is the bilinear transform exact at w; a small damping l > 0 pulls
// the image of s = ∞ from z = −1 to z = −(1 − l)/(1 + l), just inside the
// unit circle. In p = 1/(z − 1) the mapping reads s = scale / (1 + l + 2p), so
// both polynomials become polynomials in p, and the chain above is a sum of
// powers of p whose coefficients follow from alternating tail sums.
//
// Everything here is double precision: the intermediate products of the amp's
// networks reach 1e40 at the parts' extremes, beyond the range of float.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace Tolmer::design {

// 0.96·π: the highest prewarp frequency is 0.96 times the Nyquist frequency.
inline constexpr double kPrewarpFactor = 3.015928947446201;

// Damping of the channel networks' mapping.
inline constexpr double kChannelDamping = 0.001;

struct Prewarp {
    double w = 0.0;        // prewarp frequency, rad/s
    double tangent = 0.0;  // tan(w / (2·fs))
    double scale = 0.0;    // w / tangent, the constant of the bilinear transform
};

// The frequency mapping at rate fs (Hz) with the designer's cap (rad/s).
inline Prewarp prewarp(double fs, double capRadPerSecond) {
    Prewarp p;
    p.w = std::min(fs * kPrewarpFactor, capRadPerSecond);
    p.tangent = std::tan(p.w * 0.5 / fs);
    p.scale = p.w / p.tangent;
    return p;
}

// A polynomial in s of degree M, lowest power first.
template <int M>
using SPolynomial = std::array<double, M + 1>;

// The coefficients in p (lowest power first) of sum_i a_i·scale^i·(1 + l + 2p)^(M−i),
// which is (1 + l + 2p)^M · a(s) under s = scale / (1 + l + 2p).
template <int M>
std::array<double, M + 1> expandInP(const SPolynomial<M>& a, double scale, double damping) {
    std::array<double, M + 1> out{};
    const double base = 1.0 + damping;
    double scalePower = 1.0;
    for (int i = 0; i <= M; ++i) {
        // (base + 2p)^(M−i) = sum_j binom(M−i, j)·base^(M−i−j)·2^j·p^j
        const int n = M - i;
        double binom = 1.0;
        for (int j = 0; j <= n; ++j) {
            const double term = binom * std::pow(base, n - j) * std::ldexp(1.0, j);
            out[j] += a[i] * scalePower * term;
            binom = binom * double(n - j) / double(j + 1);
        }
        scalePower *= scale;
    }
    return out;
}

// The chain realisation of one transfer function.
template <int M>
struct ChainCoefs {
    std::array<double, M> feedback{};  // c0..c(M-1)
    std::array<double, M + 1> taps{};  // weights of v, s0', t_1, ..., t_(M-1)
};

// Feedback gains of the chain from the denominator in p, normalised so that its
// constant term is 1 (q[0] = 1). The products P_k = c0·…·c_k come along for the
// taps.
template <int M>
struct ChainFeedback {
    std::array<double, M> gains{};
    std::array<double, M> products{};
};

template <int M>
ChainFeedback<M> chainFeedback(const std::array<double, M + 1>& q) {
    // 1 − P0·p − sum_{k≥1} P_k·(p^k + p^(k+1)) = q(p)
    ChainFeedback<M> f;
    f.products[M - 1] = -q[M];
    for (int k = M - 2; k >= 0; --k) f.products[k] = -q[k + 1] - f.products[k + 1];
    f.gains[0] = f.products[0];
    for (int k = 1; k < M; ++k) f.gains[k] = f.products[k] / f.products[k - 1];
    return f;
}

// Output taps from the numerator in p (normalised by the same constant as the
// denominator): A0 + A1·(1 + p) + sum_{k≥1} A_(k+1)·(p^k + p^(k+1)) = r(p), with
// A0 the weight of v and A_(k+1) = w_(k+1)·P_k.
template <int M>
std::array<double, M + 1> chainTaps(const std::array<double, M + 1>& r, const ChainFeedback<M>& f) {
    std::array<double, M + 1> a{};
    a[M] = r[M];
    for (int k = M - 1; k >= 0; --k) a[k] = r[k] - a[k + 1];
    std::array<double, M + 1> taps{};
    taps[0] = a[0];
    for (int k = 0; k < M; ++k) taps[k + 1] = a[k + 1] / f.products[k];
    return taps;
}

// gain·num(s)/den(s) under s = scale·(z − 1)/((1 + l)·z + (1 − l)), as a chain of
// M integrators. The last tap is zero when num has no constant term (a network
// that blocks DC), so such a section need not store it.
template <int M>
ChainCoefs<M> bilinearChain(const SPolynomial<M>& num, const SPolynomial<M>& den, double scale,
                            double damping, double gain = 1.0) {
    std::array<double, M + 1> q = expandInP<M>(den, scale, damping);
    std::array<double, M + 1> r = expandInP<M>(num, scale, damping);
    const double norm = 1.0 / q[0];
    for (int k = 0; k <= M; ++k) {
        q[k] *= norm;
        r[k] *= gain * norm;
    }
    q[0] = 1.0;
    const ChainFeedback<M> f = chainFeedback<M>(q);
    ChainCoefs<M> c;
    c.feedback = f.gains;
    c.taps = chainTaps<M>(r, f);
    return c;
}

// The first `count` values of a chain laid out as a section stores them: the
// feedback gains, then the taps.
template <int N, int M>
std::array<double, N> sectionCoefs(const ChainCoefs<M>& c) {
    static_assert(N > M && N <= 2 * M + 1, "a section holds its M gains and up to M + 1 taps");
    std::array<double, N> out{};
    for (int k = 0; k < M; ++k) out[k] = c.feedback[k];
    for (int k = M; k < N; ++k) out[k] = c.taps[k - M];
    return out;
}

// True when every coefficient is finite; a set that is not must never be loaded
// (the section keeps its previous targets).
template <typename Container>
bool allFinite(const Container& coefs) {
    for (double v : coefs)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace Tolmer::design
