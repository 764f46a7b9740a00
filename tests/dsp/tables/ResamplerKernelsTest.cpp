// The resampler kernel tables: shape of each kernel, its response against the
// figures the stages are built on, its stored spectrum and the float copy.
#include "support/ResamplerKernelFigures.h"
#include "dsp/tables/ResamplerKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace Tolmer {
namespace {

// Each test gets its own fixture, so these are set from the parameter for each test: c refers to
// the figure record, info to its type's entry, and k is the double kernel for that type and phase.
constexpr double kPiD = 3.14159265358979323846;

class ResamplerKernelTest : public ::testing::TestWithParam<TestHost::KernelFigures> {
protected:
    const TestHost::KernelFigures& c = GetParam();
    const ResamplerTypeInfo& info = kResamplerTypes[c.type];
    const ResamplerKernel<double> k = resamplerKernel<double>(c.type, c.minimumPhase);
};

// The peak's tap, symmetry and branch sums are figures of the design
// (support/ResamplerKernelFigures.h); here, the taps the design leaves non-zero.
TEST_P(ResamplerKernelTest, TapCountAndNonZeroTaps) {
    ASSERT_EQ(k.taps, info.taps);
    // Only linear-phase kernels are checked here, and all of their taps but the last: with 64
    // taps, taps 0 to 62 must be non-zero.
    if (!c.minimumPhase) {
        for (int j = 0; j < k.taps - 1; ++j) EXPECT_NE(k.kernel[j], 0.0) << "tap " << j;
    }
}

TEST_P(ResamplerKernelTest, ResponseMeetsItsFigures) {
    // Each miss is its own failure, so one run names every figure the kernel misses.
    for (const std::string& miss : TestHost::kernelFigureMisses(k.kernel, c))
        ADD_FAILURE() << miss
                      << ": the committed kernel misses a figure of its design. Where tools/design_resampler_kernels.py "
                         "changed, fix the design until its table meets the figure, then commit the table it writes; "
                         "where the figure changed on purpose, change it in tests/support/ResamplerKernelFigures.h.";
}

TEST_P(ResamplerKernelTest, SpectrumIsTheZeroPaddedDft) {
    // The kernel is zero-padded to n = 2·taps points, and a real input needs only bins 0 to n/2;
    // for 64 taps that is bins 0 to 64.
    const int n = 2 * k.taps;
    double scale = 0.0;
    // The sum of the taps' magnitudes bounds every bin's magnitude, so the 1e-13 tolerance is
    // relative to the largest value the spectrum can reach.
    for (int j = 0; j < k.taps; ++j) scale += std::abs(k.kernel[j]);
    for (int bin = 0; bin <= n / 2; ++bin) {
        std::complex<long double> acc = 0.0L;
        for (int j = 0; j < k.taps; ++j) {
            const long double angle = -2.0L * static_cast<long double>(kPiD) * ((static_cast<long double>(j) * bin) / n);
            acc += static_cast<long double>(k.kernel[j]) * std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        const double re = static_cast<double>(acc.real()), im = static_cast<double>(acc.imag());
        // Index 0 holds the real DC bin and index 1 the real bin n/2. Each other bin's real and
        // imaginary parts follow in pairs, so bin 3 sits at 6 and 7, and together they fill the
        // 2·taps values.
        if (bin == 0) {
            EXPECT_NEAR(k.spectrum[0], re, 1e-13 * scale);
        } else if (bin == n / 2) {
            EXPECT_NEAR(k.spectrum[1], re, 1e-13 * scale);
        } else {
            EXPECT_NEAR(k.spectrum[2 * bin], re, 1e-13 * scale) << "bin " << bin;
            EXPECT_NEAR(k.spectrum[2 * bin + 1], im, 1e-13 * scale) << "bin " << bin;
        }
    }
}

// The check is exact equality: each float value, kernel and spectrum alike, must be the double one
// rounded.
TEST_P(ResamplerKernelTest, FloatKernelIsTheDoubleOneRounded) {
    const ResamplerKernel<float> f = resamplerKernel<float>(c.type, c.minimumPhase);
    ASSERT_EQ(f.taps, k.taps);
    for (int j = 0; j < k.taps; ++j) ASSERT_EQ(f.kernel[j], static_cast<float>(k.kernel[j])) << "tap " << j;
    for (int j = 0; j < 2 * k.taps; ++j) ASSERT_EQ(f.spectrum[j], static_cast<float>(k.spectrum[j])) << "value " << j;
}

INSTANTIATE_TEST_SUITE_P(AllKernels, ResamplerKernelTest, ::testing::ValuesIn(TestHost::resamplerKernelFigures()),
                         [](const ::testing::TestParamInfo<TestHost::KernelFigures>& p) { return p.param.name; });

TEST(ResamplerKernelTables, FloatTableIsTheDoubleTableRounded) {
    for (int32_t i = 0; i < kResamplerKernelTableSize; ++i)
        ASSERT_EQ(kResamplerKernelTablesFloat[i], static_cast<float>(kResamplerKernelTablesDouble[i])) << i;
}

}  // namespace
}  // namespace Tolmer
