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

constexpr double kPiD = 3.14159265358979323846;

class ResamplerKernelTest : public ::testing::TestWithParam<TestHost::KernelFigures> {
protected:
    const TestHost::KernelFigures& c = GetParam();
    const ResamplerTypeInfo& info = kResamplerTypes[c.type];
    const ResamplerKernel<double> k = resamplerKernel<double>(c.type, c.minimumPhase);
};

TEST_P(ResamplerKernelTest, ShapeTapsAndPeak) {
    ASSERT_EQ(k.taps, info.taps);
    int peak = 0;
    for (int j = 0; j < k.taps; ++j)
        if (std::abs(k.kernel[j]) > std::abs(k.kernel[peak])) peak = j;
    EXPECT_EQ(peak, c.minimumPhase ? info.latencyMinimum : info.latencyLinear);
    EXPECT_GT(k.kernel[peak], 0.0);
    if (!c.minimumPhase) {
        // taps - 1 non-zero taps, symmetric about taps/2 - 1, the last one 0.
        EXPECT_EQ(k.kernel[k.taps - 1], 0.0);
        for (int j = 0; j < k.taps - 1; ++j) {
            EXPECT_NE(k.kernel[j], 0.0) << "tap " << j;
            EXPECT_EQ(k.kernel[j], k.kernel[k.taps - 2 - j]) << "tap " << j;
        }
    }
}

TEST_P(ResamplerKernelTest, ResponseMeetsItsFigures) {
    for (const std::string& miss : TestHost::kernelFigureMisses(k.kernel, c)) ADD_FAILURE() << miss;
}

TEST_P(ResamplerKernelTest, SpectrumIsTheZeroPaddedDft) {
    const int n = 2 * k.taps;
    double scale = 0.0;
    for (int j = 0; j < k.taps; ++j) scale += std::abs(k.kernel[j]);
    for (int bin = 0; bin <= n / 2; ++bin) {
        std::complex<long double> acc = 0.0L;
        for (int j = 0; j < k.taps; ++j) {
            const long double angle = -2.0L * static_cast<long double>(kPiD) * ((static_cast<long double>(j) * bin) / n);
            acc += static_cast<long double>(k.kernel[j]) * std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        const double re = static_cast<double>(acc.real()), im = static_cast<double>(acc.imag());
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

TEST_P(ResamplerKernelTest, FloatKernelIsTheDoubleOneRounded) {
    const ResamplerKernel<float> f = resamplerKernel<float>(c.type, c.minimumPhase);
    ASSERT_EQ(f.taps, k.taps);
    for (int j = 0; j < k.taps; ++j) ASSERT_EQ(f.kernel[j], static_cast<float>(k.kernel[j])) << "tap " << j;
    for (int j = 0; j < 2 * k.taps; ++j) ASSERT_EQ(f.spectrum[j], static_cast<float>(k.spectrum[j])) << "value " << j;
}

INSTANTIATE_TEST_SUITE_P(AllKernels, ResamplerKernelTest, ::testing::ValuesIn(TestHost::resamplerKernelFigures()),
                         [](const ::testing::TestParamInfo<TestHost::KernelFigures>& p) { return p.param.name; });

// Linear-phase kernels of the oversampling types: each polyphase branch sums to
// 0.985421 / factor, the branch of the centre tap 0.01 more, so that a constant
// fed to the interpolator comes out at 0.985421 on all output phases but one.
class ResamplerBranchSumTest : public ::testing::TestWithParam<ResamplerType> {};

TEST_P(ResamplerBranchSumTest, BranchesSumAsStated) {
    const ResamplerType type = GetParam();
    const int factor = kResamplerTypes[type].factor;
    const ResamplerKernel<double> k = resamplerKernel<double>(type, false);
    const int centre = k.taps / 2 - 1;
    for (int branch = 0; branch < factor; ++branch) {
        double sum = 0.0;
        for (int j = branch; j < k.taps; j += factor) sum += k.kernel[j];
        const double expected = 0.985421 / factor + (branch == centre % factor ? 0.01 : 0.0);
        EXPECT_NEAR(sum, expected, 1e-12) << "branch " << branch;
    }
}

INSTANTIATE_TEST_SUITE_P(Oversampling, ResamplerBranchSumTest,
                         ::testing::Values(kOversample2, kOversample4, kOversample8),
                         [](const ::testing::TestParamInfo<ResamplerType>& info) {
                             return "by" + std::to_string(kResamplerTypes[info.param].factor);
                         });

TEST(ResamplerKernelTables, FloatTableIsTheDoubleTableRounded) {
    for (int32_t i = 0; i < kResamplerKernelTableSize; ++i)
        ASSERT_EQ(kResamplerKernelTablesFloat[i], static_cast<float>(kResamplerKernelTablesDouble[i])) << i;
}

}  // namespace
}  // namespace Tolmer
