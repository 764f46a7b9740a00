// Test signals and measurements shared by the DSP tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <random>
#include <vector>

namespace Tolmer::test {

// Uniform noise in [-amplitude, amplitude), reproducible from its seed.
template <typename T = double>
std::vector<T> noise(std::size_t n, unsigned seed, double amplitude = 1.0) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<T> x(n);
    for (auto& v : x) v = static_cast<T>(dist(generator));
    return x;
}

// sum x[i] e^(-2 pi i f (i + start)) over n samples, f in cycles per sample.
template <typename T>
std::complex<double> dftAt(const T* x, std::size_t n, double cyclesPerSample, std::size_t start = 0) {
    std::complex<double> sum = 0.0;
    const double w = -2.0 * M_PI * cyclesPerSample;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * std::polar(1.0, w * static_cast<double>(start + i));
    return sum;
}

// Plain convolution of a whole stream, y[i] = gain sum_j h[j] x[i - j].
template <typename X, typename H>
std::vector<double> convolve(const std::vector<X>& x, const H* h, std::size_t taps, double gain = 1.0) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double acc = 0;
        for (std::size_t j = 0; j < taps && j <= i; ++j)
            acc += static_cast<long double>(h[j]) * static_cast<long double>(x[i - j]);
        y[i] = static_cast<double>(acc) * gain;
    }
    return y;
}

// Largest magnitude over samples [from, end); end 0 or past the size: to the last.
template <typename T>
T peak(const std::vector<T>& x, std::size_t from = 0, std::size_t end = 0) {
    if (end == 0 || end > x.size()) end = x.size();
    T p = T(0);
    for (std::size_t i = from; i < end; ++i) p = std::max(p, static_cast<T>(std::abs(x[i])));
    return p;
}

// Largest step |x[i] - x[i - 1]| for i in [max(from, 1), end); end as for peak.
template <typename T>
T largestStep(const std::vector<T>& x, std::size_t from = 1, std::size_t end = 0) {
    if (end == 0 || end > x.size()) end = x.size();
    T m = T(0);
    for (std::size_t i = std::max<std::size_t>(from, 1); i < end; ++i)
        m = std::max(m, static_cast<T>(std::abs(x[i] - x[i - 1])));
    return m;
}

// Block lengths that cut a stream of `total` samples, drawn from `choices`.
inline std::vector<int> blockLengths(int total, unsigned seed, std::initializer_list<int> choices) {
    std::mt19937 generator(seed);
    const std::vector<int> pick(choices);
    std::vector<int> out;
    for (int sum = 0; sum < total;) {
        const int n = std::min(pick[generator() % pick.size()], total - sum);
        out.push_back(n);
        sum += n;
    }
    return out;
}

}  // namespace Tolmer::test
