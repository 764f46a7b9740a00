#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/FirConvolver.h"
#include "support/Signals.h"

namespace {

using Tolmer::CFirConvolver;
namespace test = Tolmer::test;

// The kernel's spectrum as the kernel tables hold it: DFT of the kernel
// zero-padded to N, H(0), H(N/2), then Re and Im of H(k).
template <typename T>
std::vector<T> spectrumOf(const std::vector<T>& h, int N) {
    std::vector<T> out(static_cast<size_t>(N));
    for (int k = 0; k <= N / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (size_t j = 0; j < h.size(); ++j) {
            const double angle = 2.0 * M_PI * double((static_cast<long>(j) * k) % N) / N;
            re += double(h[j]) * std::cos(angle);
            im -= double(h[j]) * std::sin(angle);
        }
        if (k == 0) {
            out[0] = T(re);
        } else if (k == N / 2) {
            out[1] = T(re);
        } else {
            out[size_t(2 * k)] = T(re);
            out[size_t(2 * k + 1)] = T(im);
        }
    }
    return out;
}

// Block lengths for cutting a stream: a fixed length, or (0) a random mix of
// 1, 7, odd lengths, the largest call and lengths above it.
std::vector<int> blockLengths(int pattern, int total, int largest, unsigned seed) {
    if (pattern <= 0) return test::blockLengths(total, seed, {1, 7, 37, 64, largest, largest + 1, 2 * largest + 3});
    std::vector<int> out(size_t(total / pattern), pattern);
    if (total % pattern) out.push_back(total % pattern);
    return out;
}

template <typename T>
double tolerance() {
    return std::is_same_v<T, float> ? 2e-5 : 1e-12;
}

template <typename T>
struct Loaded {
    std::vector<T> kernel;
    std::vector<T> spectrum;
};

template <typename T>
Loaded<T> makeKernel(int taps, unsigned seed) {
    Loaded<T> k;
    for (double v : test::noise(taps, seed)) k.kernel.push_back(T(v / std::sqrt(double(taps))));
    k.spectrum = spectrumOf(k.kernel, 2 * taps);
    return k;
}

template <typename T>
class FirConvolverTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FirConvolverTest, SampleTypes);

// A stream cut into blocks of any lengths gives the plain convolution on both
// paths, from the first sample after the set-up (the history is complete at
// every call, also right after a reset).
TYPED_TEST(FirConvolverTest, BothPathsMatchPlainConvolutionOverAnyBlocks) {
    using T = TypeParam;
    for (int taps : {64, 256}) {
        const auto k = makeKernel<T>(taps, 11u + unsigned(taps));
        const double gain = 2.0;
        const int total = 3 * taps + 501;
        std::vector<T> x;
        for (double v : test::noise(total, 5)) x.push_back(T(v));
        const auto expected = test::convolve(x, k.kernel.data(), k.kernel.size(), gain);
        for (bool direct : {true, false}) {
            for (int pattern : {1, 7, 37, 64, taps, 0}) {
                SCOPED_TRACE(::testing::Message() << "taps " << taps << " direct " << direct
                                                  << " blocks " << pattern);
                CFirConvolver<T> fir;
                ASSERT_TRUE(fir.setKernel(taps, k.spectrum.data(), k.kernel.data(), T(gain)));
                ASSERT_EQ(fir.getBlockSize(), taps);
                fir.prepare(1, false);
                fir.setDirect(direct);
                auto y = x;
                int pos = 0;
                for (int n : blockLengths(pattern, total, fir.getBlockSize(), 3)) {
                    fir.process(y.data() + pos, n);
                    pos += n;
                }
                double worst = 0.0;
                for (int i = 0; i < total; ++i)
                    worst = std::max(worst, std::fabs(double(y[size_t(i)]) - expected[size_t(i)]));
                EXPECT_LT(worst, tolerance<T>());
            }
        }
    }
}

// Stride modes with the grid carried from block to block: a scatter engine
// reads only the grid inputs of a zero-stuffed stream (the others may hold
// anything), a gather engine computes the grid outputs and leaves the other
// positions as they were; both agree with the FFT path on the grid.
TYPED_TEST(FirConvolverTest, StrideGridCarriedAcrossBlocks) {
    using T = TypeParam;
    const int taps = 128;
    const auto k = makeKernel<T>(taps, 21);
    const int total = 1500;
    const auto noise = test::noise(total, 9);
    for (int stride : {2, 3, 4, 8, 16}) {
        for (bool direct : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "stride " << stride << " direct " << direct);
            std::vector<T> stuffed(static_cast<size_t>(total), T(0));
            std::vector<T> x(static_cast<size_t>(total));
            for (int i = 0; i < total; ++i) {
                x[size_t(i)] = T(noise[size_t(i)]);
                if (i % stride == 0) stuffed[size_t(i)] = x[size_t(i)];
            }
            const auto fromStuffed = test::convolve(stuffed, k.kernel.data(), k.kernel.size(), 1.0);
            const auto fromAll = test::convolve(x, k.kernel.data(), k.kernel.size(), 1.0);

            CFirConvolver<T> scatter(true), gather(false);
            for (auto* fir : {&scatter, &gather}) {
                ASSERT_TRUE(fir->setKernel(taps, k.spectrum.data(), k.kernel.data(), T(1)));
                fir->prepare(1, false);
                fir->setDirect(direct);
            }
            // The scatter engine's input keeps the noise between the grid
            // positions when the direct path runs (it must not read them).
            auto ys = direct ? x : stuffed;
            auto yg = x;
            int pos = 0;
            for (int n : blockLengths(0, total, taps, unsigned(stride))) {
                const int offset = (stride - pos % stride) % stride;
                scatter.process(ys.data() + pos, n, stride, offset);
                gather.process(yg.data() + pos, n, stride, offset);
                pos += n;
            }
            double worstScatter = 0.0, worstGather = 0.0;
            for (int i = 0; i < total; ++i) {
                worstScatter = std::max(worstScatter, std::fabs(double(ys[size_t(i)]) - fromStuffed[size_t(i)]));
                if (i % stride == 0) {
                    worstGather = std::max(worstGather, std::fabs(double(yg[size_t(i)]) - fromAll[size_t(i)]));
                } else if (direct) {
                    ASSERT_EQ(yg[size_t(i)], x[size_t(i)]) << i;
                }
            }
            EXPECT_LT(worstScatter, tolerance<T>());
            EXPECT_LT(worstGather, tolerance<T>());
        }
    }
}

// Kernel management: gain 1 stores the kernel bit for bit; a copy starts
// with an empty history and filters like the original; scale(1/f) undoes a
// gain f on both paths; copying from an engine without a kernel changes nothing.
TYPED_TEST(FirConvolverTest, SetKernelCopyAndScale) {
    using T = TypeParam;
    const int taps = 64;
    const auto k = makeKernel<T>(taps, 31);
    CFirConvolver<T> original;
    ASSERT_TRUE(original.setKernel(taps, k.spectrum.data(), k.kernel.data(), T(1)));
    EXPECT_EQ(0, std::memcmp(original.getKernel(), k.kernel.data(), sizeof(T) * taps));

    CFirConvolver<T> loudFft;
    ASSERT_TRUE(loudFft.setKernel(taps, k.spectrum.data(), k.kernel.data(), T(4)));
    loudFft.prepare(1000, false);  // beyond the limit: FFT path
    ASSERT_FALSE(loudFft.usesDirectPath());
    // Filter a little so that the source engine carries history.
    std::vector<T> scratch(100, T(1));
    loudFft.process(scratch.data(), 100);

    CFirConvolver<T> copy(false);
    copy.copyFrom(loudFft);
    EXPECT_EQ(copy.getValidTail(), 0);
    EXPECT_TRUE(copy.isReady());
    copy.scale(T(0.25));
    CFirConvolver<T> directCopy;
    directCopy.copyFrom(copy);
    directCopy.setDirect(true);

    std::vector<T> x;
    for (double v : test::noise(300, 77)) x.push_back(T(v));
    const auto expected = test::convolve(x, k.kernel.data(), k.kernel.size(), 1.0);
    for (auto* fir : {&copy, &directCopy}) {
        auto y = x;
        fir->process(y.data(), 300);
        for (int i = 0; i < 300; ++i) EXPECT_NEAR(y[size_t(i)], expected[size_t(i)], tolerance<T>()) << i;
    }

    CFirConvolver<T> empty;
    copy.copyFrom(empty);
    EXPECT_EQ(copy.getKernelLength(), taps);
    EXPECT_TRUE(copy.isReady());
}

// Bad input gets a defined answer: zero or negative counts and an engine
// without a kernel or tail leave the buffer alone, impossible kernel lengths
// are refused, and a NaN leaves the output finite and exact again once the
// kernel has passed over it.
TYPED_TEST(FirConvolverTest, BadInputIsContained) {
    using T = TypeParam;
    const int taps = 64;
    const auto k = makeKernel<T>(taps, 41);
    std::vector<T> buf(200, T(0.5));
    const auto untouched = buf;

    CFirConvolver<T> noKernel;
    noKernel.prepare(16, false);
    noKernel.process(buf.data(), 200);
    EXPECT_EQ(buf, untouched);
    EXPECT_EQ(noKernel.crossoverLimit(false), 0);

    CFirConvolver<T> noTail;
    ASSERT_TRUE(noTail.setKernel(taps, k.spectrum.data(), k.kernel.data(), T(1)));
    noTail.process(buf.data(), 200);
    EXPECT_EQ(buf, untouched);

    CFirConvolver<T> refused;
    EXPECT_FALSE(refused.setKernel(0, k.spectrum.data(), k.kernel.data(), T(1)));
    EXPECT_FALSE(refused.setKernel(taps, k.spectrum.data(), k.kernel.data(), T(1), 96));
    EXPECT_FALSE(refused.setKernel(taps, k.spectrum.data(), k.kernel.data(), T(1), 64));
    EXPECT_FALSE(refused.hasKernel());

    for (bool direct : {true, false}) {
        CFirConvolver<T> fir;
        ASSERT_TRUE(fir.setKernel(taps, k.spectrum.data(), k.kernel.data(), T(1)));
        fir.prepare(1, false);
        fir.setDirect(direct);
        auto y = buf;
        fir.process(y.data(), 0);
        fir.process(y.data(), -5);
        EXPECT_EQ(y, untouched);
        y[10] = std::numeric_limits<T>::quiet_NaN();
        fir.process(y.data(), 100);
        fir.process(y.data() + 100, 100);
        // The direct path's outputs from sample 10 + taps on no longer see the
        // NaN; on the FFT path it spreads over its call and the kernel's length.
        const auto expected = test::convolve(buf, k.kernel.data(), k.kernel.size(), 1.0);
        for (int i = direct ? 10 + taps : 100 + taps - 1; i < 200; ++i) {
            ASSERT_TRUE(std::isfinite(double(y[size_t(i)]))) << i;
            EXPECT_NEAR(y[size_t(i)], expected[size_t(i)], tolerance<T>()) << i;
        }
    }
}

// The path choice at set-up follows kFirCrossoverTable by kernel length and
// sample type: the direct path up to the limit, the FFT path above it.
TYPED_TEST(FirConvolverTest, CrossoverChoosesPathByTable) {
    using T = TypeParam;
    const bool isFloat = std::is_same_v<T, float>;
    struct Case {
        int taps;
        bool cabinet;
        int limit;
    };
    const Case cases[] = {{64, false, 34},
                          {128, false, isFloat ? 68 : 39},
                          {256, false, isFloat ? 80 : 37},
                          {512, false, isFloat ? 76 : 43},
                          {96, false, 34},  // FFT length 256
                          {1024, true, isFloat ? 88 : 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taps);
        const int fftSize = c.taps == 96 ? 256 : 2 * c.taps;
        std::vector<T> kernel(size_t(c.taps), T(0)), spectrum(size_t(fftSize), T(0));
        CFirConvolver<T> fir;
        ASSERT_TRUE(fir.setKernel(c.taps, spectrum.data(), kernel.data(), T(1), c.taps == 96 ? fftSize : 0));
        EXPECT_EQ(fir.crossoverLimit(c.cabinet), c.limit);
        fir.prepare(c.limit, c.cabinet);
        EXPECT_TRUE(fir.usesDirectPath());
        fir.prepare(c.limit + 1, c.cabinet);
        EXPECT_FALSE(fir.usesDirectPath());
    }
}

}  // namespace
