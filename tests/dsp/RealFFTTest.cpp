#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/Signals.h"
#include "dsp/RealFFT.h"

namespace {

using Tolmer::CRealFft;

// Every length in use (128 to 2048) plus the short ones that take the scalar
// passes and the radix-2 closing pass.
const int kLengths[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};

// R(k) = sum a(j) cos(2 pi j k / n), I(k) = sum a(j) sin(2 pi j k / n), in the
// packing DC, Nyquist, then (R, I) pairs.
template <typename T>
std::vector<long double> naiveSpectrum(const std::vector<T>& a) {
    const int n = static_cast<int>(a.size());
    const long double twoPi = 6.283185307179586476925286766559L;
    std::vector<long double> out(a.size());
    for (int k = 0; k <= n / 2; ++k) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            const long double angle = twoPi * static_cast<long double>((static_cast<long>(j) * k) % n) / n;
            re += static_cast<long double>(a[static_cast<size_t>(j)]) * std::cos(angle);
            im += static_cast<long double>(a[static_cast<size_t>(j)]) * std::sin(angle);
        }
        if (k == 0) {
            out[0] = re;
        } else if (k == n / 2) {
            out[1] = re;
        } else {
            out[static_cast<size_t>(2 * k)] = re;
            out[static_cast<size_t>(2 * k + 1)] = im;
        }
    }
    return out;
}

template <typename T>
double tolerance(int n) {
    return 8.0 * std::numeric_limits<T>::epsilon() * std::sqrt(double(n)) * std::log2(2.0 * n);
}

template <typename T>
class RealFftTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RealFftTest, SampleTypes);

TYPED_TEST(RealFftTest, ForwardMatchesNaiveDft) {
    using T = TypeParam;
    for (int n : kLengths) {
        SCOPED_TRACE(n);
        CRealFft<T> fft;
        fft.init(n);
        ASSERT_EQ(fft.getSize(), n);
        const auto x = Tolmer::test::noise<T>(size_t(n), static_cast<unsigned>(n));
        const auto expected = naiveSpectrum(x);
        auto a = x;
        fft.transform(false, a.data());
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, double(std::fabs(expected[size_t(i)] - a[size_t(i)])));
        EXPECT_LT(worst, tolerance<T>(n));
    }
}

TYPED_TEST(RealFftTest, InverseOfForwardIsHalfLengthTimesInput) {
    using T = TypeParam;
    for (int n : kLengths) {
        SCOPED_TRACE(n);
        CRealFft<T> fft;
        fft.init(n);
        const auto x = Tolmer::test::noise<T>(size_t(n), 100u + static_cast<unsigned>(n));
        auto a = x;
        fft.transform(false, a.data());
        fft.transform(true, a.data());
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::fabs(double(a[size_t(i)]) / (n / 2) - double(x[size_t(i)])));
        EXPECT_LT(worst, tolerance<T>(n));
    }
}

// The sign convention and packing on plain signals: a sine of bin k0 shows as
// +n/2 at 2 k0 + 1, a cosine as n/2 at 2 k0, the alternating sequence as n at
// the Nyquist slot.
TYPED_TEST(RealFftTest, PackingOfPureTones) {
    using T = TypeParam;
    const int n = 128, k0 = 5;
    CRealFft<T> fft;
    fft.init(n);
    std::vector<T> sine(n), cosine(n), alternating(n);
    for (int j = 0; j < n; ++j) {
        sine[size_t(j)] = T(std::sin(2.0 * M_PI * k0 * j / n));
        cosine[size_t(j)] = T(std::cos(2.0 * M_PI * k0 * j / n));
        alternating[size_t(j)] = j % 2 == 0 ? T(1) : T(-1);
    }
    fft.transform(false, sine.data());
    fft.transform(false, cosine.data());
    fft.transform(false, alternating.data());
    const double tol = 1e3 * std::numeric_limits<T>::epsilon();
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(sine[size_t(i)], i == 2 * k0 + 1 ? n / 2 : 0, tol) << i;
        EXPECT_NEAR(cosine[size_t(i)], i == 2 * k0 ? n / 2 : 0, tol) << i;
        EXPECT_NEAR(alternating[size_t(i)], i == 1 ? n : 0, tol) << i;
    }
}

TYPED_TEST(RealFftTest, TwoPointTransformIsSumAndDifference) {
    using T = TypeParam;
    CRealFft<T> fft;
    fft.init(2);
    T a[2] = {T(3), T(1)};
    fft.transform(false, a);
    EXPECT_EQ(a[0], T(4));
    EXPECT_EQ(a[1], T(2));
    fft.transform(true, a);  // (s, t) -> ((s + t) / 2, (s - t) / 2)
    EXPECT_EQ(a[0], T(3));
    EXPECT_EQ(a[1], T(1));
}

// A length that is no power of two leaves the object without a size, and a
// transform then leaves the data alone; re-initialising replaces the tables.
TYPED_TEST(RealFftTest, BadLengthGivesNoTransform) {
    using T = TypeParam;
    CRealFft<T> fft;
    for (int n : {0, 1, 3, 96, -8}) {
        fft.init(n);
        EXPECT_EQ(fft.getSize(), 0) << n;
        std::vector<T> a(128, T(1));
        fft.transform(false, a.data());
        EXPECT_EQ(a, std::vector<T>(128, T(1))) << n;
    }
    fft.init(256);
    fft.init(64);
    ASSERT_EQ(fft.getSize(), 64);
    std::vector<T> a(64, T(1));
    fft.transform(false, a.data());
    EXPECT_NEAR(a[0], 64.0, 1e-4);
    EXPECT_NEAR(a[1], 0.0, 1e-4);
}

}  // namespace
