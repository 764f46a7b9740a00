/*
 * Tests a two-band cabinet convolution stage, CCabinetConvolver. As the plain reference below
 * shows, the high band is the input convolved with a head kernel at full rate. The low band goes
 * through four biquad sections, keeps every eighth sample, is convolved with the tail kernel times
 * 8, is zero-stuffed and passes the sections again. Stages are set up by prepare: sample rate,
 * then block size, then loading a family's tables. The tests check the committed tables and their
 * stored spectra, agreement between the two families, independence from block lengths, float
 * against double, the idle rule, disabling, reactivation and bad input.
 */
#include "support/Signals.h"
#include "fx/CabinetConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/tables/CabinetTables.h"
#include "support/CabinetFigures.h"
#include "support/CaseNames.h"

namespace Tolmer {
namespace {

// The head and tail kernels both have this many taps.
constexpr int kTaps = kCabinetKernelLength;

using FamilyCase = TestHost::CabinetFamilyFigures;
// There is one figure set per cabinet family, and each one parameterises the table and response
// suites.
constexpr const FamilyCase (&kFamilies)[kCabinetFamilyCount] = TestHost::kCabinetFamilyFigures;

// Runs x through the stage in blocks whose lengths cycle through `blocks`.
template <typename T>
std::vector<T> runBlocks(CCabinetConvolver<T>& cab, std::vector<T> x, const std::vector<int>& blocks,
                         bool silentIn = false) {
    // x is taken by value, processed in place and returned. The last block is cut to what remains,
    // so {256, 31, 5} over 6000 samples just cycles until done.
    size_t done = 0;
    for (size_t b = 0; done < x.size(); ++b) {
        const int n = static_cast<int>(std::min<size_t>(blocks[b % blocks.size()], x.size() - done));
        cab.process(x.data() + done, n, silentIn);
        done += static_cast<size_t>(n);
    }
    return x;
}

template <typename T>
void prepare(CCabinetConvolver<T>& cab, double rate, int blockSize, int32_t family) {
    cab.setSampleRate(rate);
    cab.setBlockSize(blockSize);
    cab.load(family);
}

double magnitudeDb(const std::vector<double>& y, double hz, double rate) {
    // dftAt takes the frequency normalised to the rate. A bin of exactly zero would give minus
    // infinity.
    return 20.0 * std::log10(std::abs(test::dftAt(y.data(), y.size(), hz / rate)));
}

// Impulse response of a stage (impulse on the first, kept sample).
std::vector<double> impulseResponse(CCabinetConvolver<double>& cab, size_t length = 16384) {
    std::vector<double> x(length, 0.0);
    // On a fresh stage the decimation phase is 0, so sample 0 is one of the kept samples and feeds
    // the low band too.
    x[0] = 1.0;
    return runBlocks(cab, x, {512});
}

// --- Tables --------------------------------------------------------------------

class CabinetTableTest : public ::testing::TestWithParam<FamilyCase> {};

// The figures the generator fits each family to (tests/support/CabinetFigures.h:
// sums, first and largest taps, the 20 levels of the curve, each band's bound
// outside its range), measured through the stage.
TEST_P(CabinetTableTest, KernelsMeetTheirDesignFigures) {
    const CabinetKernels<double> k = cabinetKernels<double>(GetParam().family);
    for (const std::string& miss : TestHost::cabinetFigureMisses(k.headKernel, k.tailKernel, GetParam()))
        ADD_FAILURE() << miss
                      << ": the committed table misses a figure of the cabinet's design. Where tools/design_cabinet.py "
                         "changed, fix the design until its table meets the figure, then commit the table it writes; "
                         "where the figure changed on purpose, change it in tests/support/CabinetFigures.h.";
    // abs(tail[i]) < tail[0] for every later tap also forces the first tap to be positive.
    for (int i = 1; i < kTaps; ++i) ASSERT_LT(std::abs(k.tailKernel[i]), k.tailKernel[0]) << i;
}

TEST_P(CabinetTableTest, SpectraAreTheTransformsOfTheKernels) {
    const CabinetKernels<double> k = cabinetKernels<double>(GetParam().family);
    constexpr int N = kCabinetSpectrumLength;
    std::vector<long double> cosTable(N), sinTable(N);
    for (int m = 0; m < N; ++m) {
        // The angle is 2πm/N. Reducing bin × j modulo N below keeps every angle within one period,
        // so these N entries are enough.
        const long double a = 2.0L * 3.14159265358979323846264338327950288L * m / N;
        cosTable[m] = std::cos(a);
        sinTable[m] = std::sin(a);
    }
    for (const auto& [kernel, stored] : {std::pair{k.headKernel, k.headSpectrum}, std::pair{k.tailKernel, k.tailSpectrum}}) {
        double worst = 0.0;
        for (int bin = 0; bin <= N / 2; ++bin) {
            long double re = 0.0L, im = 0.0L;
            for (int j = 0; j < kTaps; ++j) {
                const int m = (bin * j) % N;
                re += kernel[j] * cosTable[m];
                im -= kernel[j] * sinTable[m];
            }
            // The stored layout is packed: [0] holds the DC real part, [1] the Nyquist real part,
            // then re/im pairs from index 2. The imaginary parts at DC and Nyquist are zero for a
            // real kernel, so they are not stored.
            if (bin == 0) {
                worst = std::max(worst, std::abs(stored[0] - static_cast<double>(re)));
            } else if (bin == N / 2) {
                worst = std::max(worst, std::abs(stored[1] - static_cast<double>(re)));
            } else {
                worst = std::max(worst, std::abs(stored[2 * bin] - static_cast<double>(re)));
                worst = std::max(worst, std::abs(stored[2 * bin + 1] - static_cast<double>(im)));
            }
        }
        EXPECT_LE(worst, 1.5e-15);
    }
}

TEST(CabinetTables, FloatCopyIsTheDoubleCopyRounded) {
    // Each float entry must equal the exact rounding of its double entry, not a separately
    // computed value.
    for (int32_t i = 0; i < kCabinetTableSize; ++i)
        ASSERT_EQ(kCabinetTables.floatCopy[i], static_cast<float>(kCabinetTables.doubleCopy[i])) << i;
}

std::string familyName(const ::testing::TestParamInfo<FamilyCase>& info) {
    // The name is built from the family index and its rate, so each instance names its family.
    return "family" + std::to_string(info.param.family) + "_" + TestHost::numberName(info.param.rate) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(Families, CabinetTableTest, ::testing::ValuesIn(kFamilies), familyName);

// --- Response through the stage -----------------------------------------------------

class CabinetResponseTest : public ::testing::TestWithParam<FamilyCase> {};

TEST(CabinetResponse, BothFamiliesDescribeTheSameCabinet) {
    CCabinetConvolver<double> a, b;
    prepare(a, 48000.0, 512, kCabinetFamilyIndex48000);
    prepare(b, 44100.0, 512, kCabinetFamilyIndex44100);
    const std::vector<double> ya = impulseResponse(a);
    const std::vector<double> yb = impulseResponse(b);
    // Starting at 40 Hz and stepping 1/24 octave up to 17 kHz gives about 210 frequencies. Each
    // one is normalised by its own family's rate.
    for (double hz = 40.0; hz <= 17000.0; hz *= std::pow(2.0, 1.0 / 24.0))
        EXPECT_NEAR(magnitudeDb(ya, hz, 48000.0), magnitudeDb(yb, hz, 44100.0), 0.5) << hz << " Hz";
}

// The high band on its own (the tail kernel zero) has no delay of its own:
// its response is the head kernel. (Each band's bound outside its range is a
// figure of KernelsMeetTheirDesignFigures.)
TEST_P(CabinetResponseTest, HighBandIsTheHeadKernel) {
    const FamilyCase& c = GetParam();
    const CabinetKernels<double> k = cabinetKernels<double>(c.family);
    // Zeroing the tail spectrum mutes the low band, so only the head kernel's path remains.
    const std::vector<double> zeros(kCabinetSpectrumLength, 0.0);
    const std::vector<double> yh = TestHost::cabinetImpulseResponse(k.headKernel, zeros.data(), c.rate, 4096);
    // Output sample i equals head tap i, so the high band adds no delay before its kernel.
    for (int i = 0; i < kTaps; ++i) ASSERT_NEAR(yh[static_cast<size_t>(i)], k.headKernel[i], 1e-12) << i;
}

INSTANTIATE_TEST_SUITE_P(Families, CabinetResponseTest, ::testing::ValuesIn(kFamilies), familyName);

// --- Blocks ---------------------------------------------------------------------

struct BlockCase {
    int capacity;  // the size given to setBlockSize: 40 takes the direct paths
    // The lengths are cycled through until the input is used up.
    std::vector<int> blocks;
};

class CabinetBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(CabinetBlockTest, AnyBlockLengthsGiveTheSameOutput) {
    const BlockCase& c = GetParam();
    const std::vector<double> x = test::noise(12000, 7);

    CCabinetConvolver<double> whole;
    prepare(whole, 48000.0, 4096, kCabinetFamilyIndex48000);
    // The reference runs the whole 12000 samples in 4096-sample blocks on a 4096 set-up. Every
    // split must match it within 1e-11.
    const std::vector<double> ref = runBlocks(whole, x, {4096});

    CCabinetConvolver<double> cut;
    prepare(cut, 48000.0, c.capacity, kCabinetFamilyIndex48000);
    const std::vector<double> y = runBlocks(cut, x, c.blocks);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], ref[i], 1e-11) << i;
    // The phase counts processed samples modulo 8. 12000 % 8 = 0, so every case must end at phase
    // 0.
    EXPECT_EQ(cut.getDecimationPhase(), static_cast<int32_t>(x.size() % 8));
}

INSTANTIATE_TEST_SUITE_P(Lengths, CabinetBlockTest,
                         ::testing::Values(BlockCase{512, {1}}, BlockCase{512, {7}},
                                           BlockCase{512, {3, 2, 13, 1, 511, 5}},
                                           BlockCase{512, {512}}, BlockCase{40, {40, 1, 7, 33}},
                                           // Longer than the set-up size: run in pieces.
                                           BlockCase{100, {1000, 3, 777}}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             std::string blocks;
                             // The name is the set-up size followed by each block length, for
                             // example blocks_3_2_13.
                             for (int n : info.param.blocks) blocks.append("_").append(std::to_string(n));
                             return TestHost::indexedName(info.index, "setUp" + std::to_string(info.param.capacity) +
                                                                          "_blocks" + blocks);
                         });

TEST(CabinetBlocks, ABlockWithoutAKeptSampleFeedsOnlyTheHighBand) {
    CCabinetConvolver<double> cab;
    prepare(cab, 48000.0, 64, kCabinetFamilyIndex48000);
    std::vector<double> x = {0.0, 0.0, 0.0};
    cab.process(x.data(), 3, false);  // phase 3 now
    ASSERT_EQ(cab.getDecimationPhase(), 3);
    // Kept samples fall where the phase is 0, at sample 0, 8 and so on. Samples 3 and 4 miss them,
    // so the low band gets nothing new.
    std::vector<double> y = {1.0, 0.0};  // samples 3 and 4: no kept sample
    cab.process(y.data(), 2, false);
    const CabinetKernels<double> k = cabinetKernels<double>(kCabinetFamilyIndex48000);
    // Only the head kernel acts: the impulse at output 0 gives head[0], then head[1].
    EXPECT_NEAR(y[0], k.headKernel[0], 1e-15);
    EXPECT_NEAR(y[1], k.headKernel[1], 1e-15);
    EXPECT_EQ(cab.getDecimationPhase(), 5);
}

// The stage against its description computed the plain way: the head kernel
// by direct convolution, and the low band through the eight sections one after
// the other, every eighth sample, the tail kernel times 8 by direct
// convolution, zero-stuffing and the sections again.
TEST(CabinetBlocks, EqualsPlainConvolutionAndSections) {
    const std::vector<double> x = test::noise(6000, 9);
    CCabinetConvolver<double> cab;
    prepare(cab, 48000.0, 256, kCabinetFamilyIndex48000);
    const std::vector<double> y = runBlocks(cab, x, {256, 31, 5});

    const CabinetKernels<double> k = cabinetKernels<double>(kCabinetFamilyIndex48000);
    const std::vector<double> high = test::convolve(x, k.headKernel, kTaps);
    BiquadSection<double> sections[4];
    // The four sections are copied out of the stage, and each is reset before every pass.
    for (int s = 0; s < 4; ++s) sections[s] = cab.getAntiAliasSection(s);
    std::vector<double> low = x;
    for (auto& s : sections) {
        s.reset();
        for (double& v : low) v = s.process(v);
    }
    std::vector<double> decimated;
    // Keeping low[0], low[8] and so on matches a fresh stage, whose phase-0 samples are the kept
    // ones.
    for (size_t i = 0; i < low.size(); i += 8) decimated.push_back(low[i]);
    // The factor 8 makes up for zero-stuffing, which leaves only one sample in eight nonzero.
    const std::vector<double> filtered = test::convolve(decimated, k.tailKernel, kTaps, 8.0);
    std::vector<double> stuffed(x.size(), 0.0);
    for (size_t m = 0; m < filtered.size(); ++m) stuffed[8 * m] = filtered[m];
    for (auto& s : sections) {
        s.reset();
        for (double& v : stuffed) v = s.process(v);
    }
    double peak = 0.0;
    for (double v : y) peak = std::max(peak, std::abs(v));
    // The tolerance is relative to the output's peak, because the summed bands can be large.
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], high[i] + stuffed[i], 1e-12 * peak) << i;
}

TEST(CabinetBlocks, FloatAgreesWithDouble) {
    const std::vector<double> x = test::noise(6000, 3);
    CCabinetConvolver<double> d;
    CCabinetConvolver<float> f;
    prepare(d, 44100.0, 256, kCabinetFamilyIndex44100);
    prepare(f, 44100.0, 256, kCabinetFamilyIndex44100);
    const std::vector<double> yd = runBlocks(d, x, {256, 17});
    const std::vector<float> yf = runBlocks(f, std::vector<float>(x.begin(), x.end()), {256, 17});
    double peak = 0.0, diff = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        peak = std::max(peak, std::abs(yd[i]));
        diff = std::max(diff, std::abs(yd[i] - static_cast<double>(yf[i])));
    }
    // The float error is measured against the double output's largest sample, not per sample.
    EXPECT_LT(diff, 1e-5 * peak);
}

// --- Idle rule, off, bad input ------------------------------------------------------

TEST(CabinetIdle, SilenceRunsOutTheTailThenSkips) {
    CCabinetConvolver<double> cab;
    prepare(cab, 48000.0, 512, kCabinetFamilyIndex48000);
    // At 48 kHz the tail lasts 8184 samples, counted in full-rate samples.
    EXPECT_EQ(cab.getTailSamples(), 8184);

    std::vector<double> buf(512, 0.0);
    buf[0] = 1.0;
    EXPECT_FALSE(cab.process(buf.data(), 512, false));
    // 64 kept samples a block, and 63 of the silence that ends the
    // impulse's block: the 127th silent block reaches 8184.
    for (int b = 1; b <= 127; ++b) {
        std::fill(buf.begin(), buf.end(), 0.0);
        ASSERT_FALSE(cab.process(buf.data(), 512, true)) << b;
        for (double v : buf) ASSERT_TRUE(std::isfinite(v));
    }
    // Only after the tail has run out does a silent block get skipped.
    EXPECT_TRUE(cab.isIdle());
    std::fill(buf.begin(), buf.end(), 0.25);  // left untouched
    EXPECT_TRUE(cab.process(buf.data(), 512, true));
    for (double v : buf) ASSERT_EQ(v, 0.25);
    // A block flagged as sound wakes the stage at once: process returns false and the stage is no
    // longer idle.
    EXPECT_FALSE(cab.process(buf.data(), 512, false));
    EXPECT_FALSE(cab.isIdle());
}

TEST(CabinetIdle, OffPassesTheBlockAndItsFlag) {
    CCabinetConvolver<float> cab;
    prepare(cab, 48000.0, 64, kCabinetFamilyIndex48000);
    std::vector<float> buf(64, 0.5f);
    EXPECT_FALSE(cab.process(buf.data(), 64, false));
    // Once disabled, process returns the silence flag it was given and leaves the block untouched.
    cab.disable();
    std::fill(buf.begin(), buf.end(), 0.5f);
    EXPECT_FALSE(cab.process(buf.data(), 64, false));
    EXPECT_TRUE(cab.process(buf.data(), 64, true));
    for (float v : buf) ASSERT_EQ(v, 0.5f);
    EXPECT_TRUE(cab.isIdle());
    // A single 64-sample block earlier left the phase at 64 % 8 = 0, and it stays 0.
    EXPECT_EQ(cab.getDecimationPhase(), 0);
}

TEST(CabinetLifecycle, KernelsLoadedAfterActivationAndAfterReactivation) {
    CCabinetConvolver<double> cab;
    cab.setSampleRate(48000.0);
    cab.setBlockSize(256);  // no kernel yet
    cab.load(kCabinetFamilyIndex48000);
    const CabinetKernels<double> k = cabinetKernels<double>(kCabinetFamilyIndex48000);
    std::vector<double> y = impulseResponse(cab, 1024);
    // The tolerance is loose because the low band also contributes at sample 17.
    EXPECT_NEAR(y[17], k.headKernel[17], 0.05);

    cab.freeBlocks();  // deactivated: the block passes unchanged
    std::vector<double> buf(16, 0.5);
    EXPECT_FALSE(cab.process(buf.data(), 16, false));
    for (double v : buf) ASSERT_EQ(v, 0.5);
    cab.setBlockSize(256);
    // After the block size is set again and the state cleared, the response matches the first one
    // within 1e-12. The kernels loaded earlier are still in use after freeBlocks.
    cab.makeIdleAndClear();
    std::vector<double> again = impulseResponse(cab, 1024);
    for (size_t i = 0; i < again.size(); ++i) ASSERT_NEAR(again[i], y[i], 1e-12) << i;
}

TEST(CabinetBadInput, NonFiniteSamplesCountAsZeroAndHugeOnesAreLimited) {
    std::vector<double> x = test::noise(3000, 11);
    std::vector<double> clean = x;
    x[100] = std::numeric_limits<double>::quiet_NaN();
    x[1500] = std::numeric_limits<double>::infinity();
    x[2000] = -std::numeric_limits<double>::infinity();
    // The reference input has zeros where the bad samples are, so matching within 1e-12 shows that
    // non-finite samples act as zero.
    clean[100] = clean[1500] = clean[2000] = 0.0;

    CCabinetConvolver<double> a, b;
    prepare(a, 48000.0, 256, kCabinetFamilyIndex48000);
    prepare(b, 48000.0, 256, kCabinetFamilyIndex48000);
    const std::vector<double> y = runBlocks(a, x, {256});
    const std::vector<double> ref = runBlocks(b, clean, {256});
    for (size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], ref[i], 1e-12) << i;

    CCabinetConvolver<float> f;
    prepare(f, 48000.0, 256, kCabinetFamilyIndex48000);
    std::vector<float> huge(512, 0.0f);
    // These values are close to the float maximum. The test requires only that every output stays
    // finite.
    huge[3] = 3.0e38f;
    huge[4] = -3.0e38f;
    huge = runBlocks(f, huge, {256});
    for (float v : huge) ASSERT_TRUE(std::isfinite(v));
}

TEST(CabinetBadInput, EmptyBlocksChangeNothing) {
    CCabinetConvolver<double> cab;
    prepare(cab, 48000.0, 64, kCabinetFamilyIndex48000);
    double v = 1.0;
    // A zero-length block returns the flag it was given and writes nothing.
    EXPECT_FALSE(cab.process(&v, 0, false));
    EXPECT_TRUE(cab.process(&v, 0, true));
    EXPECT_EQ(v, 1.0);
    // A freshly prepared stage is idle, and an empty block flagged as sound does not wake it or
    // move the phase.
    EXPECT_TRUE(cab.isIdle());
    EXPECT_EQ(cab.getDecimationPhase(), 0);
}

}  // namespace
}  // namespace Tolmer
