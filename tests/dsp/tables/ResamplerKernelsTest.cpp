// The resampler kernel tables: shape of each kernel, its response against the
// figures the stages are built on, its stored spectrum and the float copy.
#include "support/Signals.h"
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

// Level in dB, relative to the sum of the taps, at nu times the Nyquist
// frequency of the stage's lower rate (0.5 / factor cycles per sample at the
// kernel's rate).
double levelDb(const double* h, int taps, int factor, double nu) {
    double sum = 0.0;
    for (int j = 0; j < taps; ++j) sum += h[j];
    return 20.0 * std::log10(std::abs(test::dftAt(h, size_t(taps), nu / (2.0 * factor))) / std::abs(sum));
}

struct LevelPoint {
    double nu;
    double lowDb;
    double highDb;
};

struct KernelCase {
    std::string name;
    ResamplerType type;
    bool minimumPhase;
    double sumLow, sumHigh;
    double passEdge, passDb;        // |level| <= passDb up to passEdge
    std::vector<LevelPoint> points;  // level at nu within [lowDb, highDb]
    double worstFrom;               // the highest level from worstFrom up ...
    double worstLowDb, worstHighDb;  // ... lies in [worstLowDb, worstHighDb]
    double floorDb;                 // at most this from 1.2 up
};

std::vector<KernelCase> kernelCases() {
    const std::vector<LevelPoint> oversampleLinear = {
        {0.89, -1.1, -0.9}, {0.915, -3.1, -2.9}, {1.0, -41.0, -39.0}};
    // -3 dB between 0.91 and 0.92.
    const std::vector<LevelPoint> oversampleMinimum = {
        {0.91, -3.0, 0.0}, {0.92, -12.0, -3.0}, {1.0, -39.0, -37.0}};
    const std::vector<LevelPoint> internal = {
        {0.9, -1.1, -0.9}, {0.94, -3.1, -2.9}, {1.0, -11.2, -10.6}, {1.1, -41.0, -39.0}};
    std::vector<KernelCase> cases;
    const ResamplerType oversample[] = {kOversample2, kOversample4, kOversample8};
    const ResamplerType internalTypes[] = {kInternal16, kInternal8, kInternal4, kInternal2};
    const char* oversampleNames[] = {"Oversample2", "Oversample4", "Oversample8"};
    const char* internalNames[] = {"Internal16", "Internal8", "Internal4", "Internal2"};
    for (int i = 0; i < 3; ++i) {
        cases.push_back({std::string(oversampleNames[i]) + "Linear", oversample[i], false, 0.9954205, 0.9954215, 0.82, 0.1,
                         oversampleLinear, 1.0, -35.0, -33.0, -37.5});
        cases.push_back({std::string(oversampleNames[i]) + "Minimum", oversample[i], true, 1.0044, 1.0051, 0.8, 0.16,
                         oversampleMinimum, 1.0, -32.0, -30.0, -37.0});
    }
    for (int i = 0; i < 4; ++i) {
        cases.push_back({std::string(internalNames[i]) + "Linear", internalTypes[i], false, 0.9976725, 0.9976735, 0.8, 0.026,
                         internal, 1.1, -41.0, -39.5, -80.3});
        cases.push_back({std::string(internalNames[i]) + "Minimum", internalTypes[i], true, 0.99768, 0.99773, 0.8, 0.026,
                         internal, 1.1, -41.0, -39.5, -76.5});
    }
    return cases;
}

class ResamplerKernelTest : public ::testing::TestWithParam<KernelCase> {
protected:
    const KernelCase& c = GetParam();
    const ResamplerTypeInfo& info = kResamplerTypes[c.type];
    const ResamplerKernel<double> k = resamplerKernel<double>(c.type, c.minimumPhase);
};

TEST_P(ResamplerKernelTest, ShapeTapsAndPeak) {
    ASSERT_EQ(k.taps, info.taps);
    double sum = 0.0;
    int peak = 0;
    for (int j = 0; j < k.taps; ++j) {
        sum += k.kernel[j];
        if (std::abs(k.kernel[j]) > std::abs(k.kernel[peak])) peak = j;
    }
    EXPECT_EQ(peak, c.minimumPhase ? info.latencyMinimum : info.latencyLinear);
    EXPECT_GT(k.kernel[peak], 0.0);
    EXPECT_GE(sum, c.sumLow);
    EXPECT_LE(sum, c.sumHigh);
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
    const int factor = info.factor;
    const int steps = 16 * k.taps;  // grid over 0 .. factor x fN
    double passWorst = 0.0, stopWorst = -400.0, floorWorst = -400.0;
    for (int i = 0; i <= steps; ++i) {
        const double nu = static_cast<double>(factor) * i / steps;
        if (nu > c.passEdge && nu < c.worstFrom) continue;
        const double db = levelDb(k.kernel, k.taps, factor, nu);
        if (nu <= c.passEdge) passWorst = std::max(passWorst, std::abs(db));
        if (nu >= c.worstFrom) stopWorst = std::max(stopWorst, db);
        if (nu >= 1.2) floorWorst = std::max(floorWorst, db);
    }
    EXPECT_LE(passWorst, c.passDb);
    EXPECT_GE(stopWorst, c.worstLowDb);
    EXPECT_LE(stopWorst, c.worstHighDb);
    EXPECT_LE(floorWorst, c.floorDb);
    for (const LevelPoint& p : c.points) {
        const double db = levelDb(k.kernel, k.taps, factor, p.nu);
        EXPECT_GE(db, p.lowDb) << "at " << p.nu << " fN";
        EXPECT_LE(db, p.highDb) << "at " << p.nu << " fN";
    }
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

INSTANTIATE_TEST_SUITE_P(AllKernels, ResamplerKernelTest, ::testing::ValuesIn(kernelCases()),
                         [](const ::testing::TestParamInfo<KernelCase>& p) { return p.param.name; });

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
