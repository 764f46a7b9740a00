#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/ResamplerStage.h"
#include "support/Signals.h"

namespace {

using namespace Tolmer;

enum class Mode { kInterpolate, kInterpolateKeepCount, kDecimate };

const char* modeName(Mode m) {
    switch (m) {
        case Mode::kInterpolate: return "interpolate";
        case Mode::kInterpolateKeepCount: return "interpolate keepCount";
        default: return "decimate";
    }
}

template <typename T>
void configure(CResamplerStage<T>& stage, ResamplerType type, bool minimumPhase) {
    float latency = 0.0f;
    stage.setup(type, minimumPhase, &latency, 96000, 0);
}

// The stage's whole stream computed from its definition: the zero-stuffed
// (or plain) input convolved with gain x kernel, the low-pass after an
// interpolator, every factor-th sample kept by a decimator.
template <typename T>
std::vector<double> reference(const CResamplerStage<T>& stage, ResamplerType type, bool minimumPhase,
                              Mode mode, const std::vector<T>& input, int fastCount) {
    const auto k = resamplerKernel<T>(type, minimumPhase);
    const int f = stage.factor;
    std::vector<double> fast(static_cast<size_t>(fastCount), 0.0);
    for (int i = 0; i < fastCount; ++i) {
        if (mode == Mode::kDecimate)
            fast[size_t(i)] = double(input[size_t(i)]);
        else if (i % f == 0)
            fast[size_t(i)] = double(input[size_t(i / f)]);
    }
    const double gain = mode == Mode::kDecimate ? 1.0 : double(f);
    std::vector<double> y = test::convolve(fast, k.kernel, size_t(k.taps), gain);
    if ((stage.flags & kStageLowPass) != 0) {
        BiquadSection<double> lp;
        lp.b0 = double(stage.lowPass.b0);
        lp.b1 = double(stage.lowPass.b1);
        lp.b2 = double(stage.lowPass.b2);
        lp.a1 = double(stage.lowPass.a1);
        lp.a2 = double(stage.lowPass.a2);
        lp.processBlock(y.data(), fastCount);
    }
    if (mode != Mode::kDecimate) return y;
    std::vector<double> kept;
    for (int i = 0; i < fastCount; i += f) kept.push_back(y[size_t(i)]);
    return kept;
}

// Runs the stream through the stage in blocks of the given lengths (counts
// at the stage's own block measure) and returns all output samples.
template <typename T>
std::vector<T> runBlocks(CResamplerStage<T>& stage, Mode mode, std::vector<T> input,
                         const std::vector<int>& lengths) {
    std::vector<T> out;
    std::vector<T> dst;
    size_t consumed = 0;
    for (int n : lengths) {
        const int f = stage.factor;
        const int reads = mode == Mode::kInterpolate ? n
                          : mode == Mode::kInterpolateKeepCount ? stage.gridCount(n)
                                                               : n;
        std::vector<T> src(input.begin() + long(consumed), input.begin() + long(consumed) + reads);
        dst.assign(size_t(mode == Mode::kInterpolate ? n * f : n) + 1, T(-7));
        int count = -1;
        const bool silent = stage.process(dst.data(), src.data(), n, false, &count, false,
                                          mode == Mode::kInterpolateKeepCount);
        EXPECT_FALSE(silent);
        out.insert(out.end(), dst.begin(), dst.begin() + count);
        consumed += size_t(reads);
    }
    return out;
}

template <typename T>
class ResamplerStageTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ResamplerStageTest, SampleTypes);

// Every type (factors 2 to 16), both phases of kernel and all three ways of
// calling: blocks of random lengths (1, 7, odd, large) give the
// same samples as one long block, and those are the stage's definition.
TYPED_TEST(ResamplerStageTest, AnyBlockLengthsMatchOneBlockAndTheDefinition) {
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 2e-5 : 1e-11;
    for (int t = 0; t < kNumResamplerTypes; ++t) {
        const auto type = static_cast<ResamplerType>(t);
        const bool minimumPhase = t % 2 == 1;
        for (Mode mode : {Mode::kInterpolate, Mode::kInterpolateKeepCount, Mode::kDecimate}) {
            {
                SCOPED_TRACE(::testing::Message() << "type " << t << " " << modeName(mode));
                const bool interpolating = mode != Mode::kDecimate;
                CResamplerStage<T> whole(interpolating), cut(interpolating);
                configure(whole, type, minimumPhase);
                configure(cut, type, minimumPhase);
                const int f = whole.factor;
                // Lengths at the stage's block measure and at the FIR's rate.
                const int total = mode == Mode::kInterpolate ? 160 : 2000 + 3;
                const int fast = mode == Mode::kInterpolate ? total * f : total;
                std::vector<T> input;
                for (double v : test::noise(fast, unsigned(7 + t))) input.push_back(T(v));

                const auto oneBlock = runBlocks(whole, mode, input, {total});
                const auto blocks = runBlocks(cut, mode, input, test::blockLengths(total, unsigned(t), {1, 7, 13, 31, 64, 129, 600}));
                ASSERT_EQ(blocks.size(), oneBlock.size());
                const auto expected = reference(whole, type, minimumPhase, mode, input, fast);
                ASSERT_EQ(oneBlock.size(), expected.size());
                double worstCut = 0.0, worstDef = 0.0;
                for (size_t i = 0; i < blocks.size(); ++i) {
                    worstCut = std::max(worstCut, std::fabs(double(blocks[i]) - double(oneBlock[i])));
                    worstDef = std::max(worstDef, std::fabs(double(oneBlock[i]) - expected[i]));
                }
                EXPECT_LT(worstCut, tol);
                EXPECT_LT(worstDef, tol);
            }
        }
    }
}

// Runs the stream through the stage in place (one buffer holds the input and
// receives the output), in blocks of the given lengths.
template <typename T>
std::vector<T> runBlocksInPlace(CResamplerStage<T>& stage, Mode mode, const std::vector<T>& input,
                                const std::vector<int>& lengths) {
    std::vector<T> out, buf;
    size_t consumed = 0;
    for (int n : lengths) {
        const int f = stage.factor;
        const int reads = mode == Mode::kInterpolateKeepCount ? stage.gridCount(n) : n;
        buf.assign(size_t(mode == Mode::kInterpolate ? n * f : n) + 1, T(-7));
        std::copy(input.begin() + long(consumed), input.begin() + long(consumed) + reads, buf.begin());
        int count = -1;
        stage.process(buf.data(), buf.data(), n, false, &count, false, mode == Mode::kInterpolateKeepCount);
        out.insert(out.end(), buf.begin(), buf.begin() + count);
        consumed += size_t(reads);
    }
    return out;
}

// The polyphase code, 256-bit and plain, gives the stage's definition for
// every type, each way of calling, in place or not, with odd call lengths and
// calls longer than a polyphase pass; and a stage that went idle while its
// grid moved on gives, on waking, what a fresh stage on that grid gives.
TYPED_TEST(ResamplerStageTest, PolyphaseCodeInPlaceOrNotMatchesTheDefinition) {
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 2e-5 : 1e-11;
    for (int t = 0; t < kNumResamplerTypes; ++t) {
        const auto type = static_cast<ResamplerType>(t);
        const bool minimumPhase = t % 2 == 0;
        for (Mode mode : {Mode::kInterpolate, Mode::kInterpolateKeepCount, Mode::kDecimate}) {
            for (bool inPlace : {false, true}) {
                const bool wide = t % 3 != 0;  // the plain code for some types
                SCOPED_TRACE(::testing::Message() << "type " << t << " " << modeName(mode)
                                                  << (inPlace ? " in place" : "") << (wide ? "" : " plain"));
                const bool interpolating = mode != Mode::kDecimate;
                CResamplerStage<T> stage(interpolating), fresh(interpolating);
                stage.polyphase.allowWideVectors(wide);
                fresh.polyphase.allowWideVectors(wide);
                configure(stage, type, minimumPhase);
                configure(fresh, type, minimumPhase);
                const int f = stage.factor;
                const int total = mode == Mode::kInterpolate ? 700 : 4000 + 5;
                const int fast = mode == Mode::kInterpolate ? total * f : total;
                std::vector<T> input;
                for (double v : test::noise(fast, unsigned(11 + t))) input.push_back(T(v));
                const auto lengths = test::blockLengths(total, unsigned(3 + t), {1, 3, 17, 33, 200, 701});
                const auto out = inPlace ? runBlocksInPlace(stage, mode, input, lengths)
                                         : runBlocks(stage, mode, input, lengths);
                const auto expected = reference(stage, type, minimumPhase, mode, input, fast);
                ASSERT_EQ(out.size(), expected.size());
                double worst = 0.0;
                for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(double(out[i]) - expected[i]));
                EXPECT_LT(worst, tol);

                // Idle after silence, the grid moved on by an odd block, then a tone.
                std::vector<T> zeros(size_t(64 * f) + 1, T(0)), scratch(size_t(64 * f * f) + 1);
                int count = 0;
                while (!stage.idle) stage.process(scratch.data(), zeros.data(), 61, true, &count, true, false);
                stage.process(scratch.data(), zeros.data(), 3, true, &count, true, false);
                fresh.engine.phase = stage.engine.phase;
                std::vector<T> tone(size_t(64 * f) + 1);
                for (size_t i = 0; i < tone.size(); ++i) tone[i] = T(std::sin(0.03 * double(i)));
                std::vector<T> ya(scratch.size()), yb(scratch.size());
                int na = 0, nb = 0;
                const bool keepCount = mode == Mode::kInterpolateKeepCount;
                stage.process(ya.data(), tone.data(), 45, false, &na, false, keepCount);
                fresh.process(yb.data(), tone.data(), 45, false, &nb, false, keepCount);
                ASSERT_EQ(na, nb);
                for (int i = 0; i < na; ++i) ASSERT_EQ(ya[size_t(i)], yb[size_t(i)]) << i;
            }
        }
    }
}

// An impulse through the factor-2 linear-phase interpolator gives 2 x its
// kernel with the peak at the latency (31); a constant input settles to
// alternate between the two polyphase sums.
TYPED_TEST(ResamplerStageTest, Factor2InterpolatorImpulseAndConstant) {
    using T = TypeParam;
    CResamplerStage<T> stage(true);
    float latency = 0.0f;
    stage.setup(kOversample2, false, &latency, 48000, 0);
    EXPECT_EQ(latency, 31.0f);
    EXPECT_EQ(stage.factor, 2);
    std::vector<T> in(64, T(0)), out(128);
    in[0] = T(1);
    int count = 0;
    stage.process(out.data(), in.data(), 64, false, &count, false, false);
    ASSERT_EQ(count, 128);
    const auto k = resamplerKernel<T>(kOversample2, false);
    int peak = 0;
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(out[size_t(i)], 2 * k.kernel[i], 1e-6) << i;
        if (std::fabs(out[size_t(i)]) > std::fabs(out[size_t(peak)])) peak = i;
    }
    EXPECT_EQ(peak, 31);

    std::fill(in.begin(), in.end(), T(0.5));
    stage.process(out.data(), in.data(), 64, false, &count, false, false);
    stage.process(out.data(), in.data(), 64, false, &count, false, false);
    const double even = double(out[100]) / 0.5, odd = double(out[101]) / 0.5;
    EXPECT_NEAR(std::min(even, odd), 0.985421, 2e-4);
    EXPECT_NEAR(std::max(even, odd), 1.005421, 2e-4);
    EXPECT_NEAR((even + odd) / 2, 0.995421, 2e-4);
}

// A decimator by 4 cut into blocks of 10: the first block keeps its samples
// 0, 4, 8; the second its samples 2 and 6 (stream positions 12 and 16) and
// reports exactly those 2 outputs; the grid position goes 0 -> 2 -> 0.
// keepCount on an interpolator reads ceil(n / factor) inputs from the start.
TYPED_TEST(ResamplerStageTest, GridPositionAndCounts) {
    using T = TypeParam;
    CResamplerStage<T> dec(false);
    float latency = 0.0f;
    dec.setup(kInternal4, true, &latency, 96000, 0);
    std::vector<T> src(10, T(0)), dst(10, T(-1));
    int count = 0;
    dec.process(dst.data(), src.data(), 10, false, &count, false, false);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(dec.engine.phase, 2);
    dec.process(dst.data(), src.data(), 10, false, &count, false, false);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(dec.engine.phase, 0);
    // Turned idle, a skipped silent block still moves the grid on with the stream.
    dec.clear();
    ASSERT_TRUE(dec.idle);
    EXPECT_TRUE(dec.process(dst.data(), src.data(), 7, true, &count, true, false));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(dec.engine.phase, 3);

    CResamplerStage<T> up(true);
    up.setup(kInternal4, false, &latency, 192000, 0);
    EXPECT_EQ(up.gridCount(10), 3);
    std::vector<T> in(3, T(0)), out(10);
    up.process(out.data(), in.data(), 10, false, &count, false, true);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(up.gridCount(10), 2);  // the next block continues the grid at position 2
}

// A decimator that went idle and was skipped while its grid moved on (an odd
// block) wakes with nothing of its earlier input left: zeros give exact zeros,
// and a tone gives what a fresh stage on that grid gives.
TYPED_TEST(ResamplerStageTest, WakingAfterTheGridMovedWhileIdleHearsNoOldInput) {
    using T = TypeParam;
    CResamplerStage<T> dec(false), fresh(false);
    configure(dec, kInternal4, false);
    configure(fresh, kInternal4, false);
    const auto noise = test::noise(400, 3);
    std::vector<T> src(16), dst(16);
    int count = 0;
    // Loud blocks of 7 and 10 samples visit every grid position.
    for (int b = 0, pos = 0; b < 40; ++b) {
        const int n = b % 3 == 0 ? 7 : 10;
        for (int i = 0; i < n; ++i) src[size_t(i)] = T(noise[size_t(pos + i)]);
        dec.process(dst.data(), src.data(), n, false, &count, false, false);
        pos += n;
    }
    std::fill(src.begin(), src.end(), T(0));
    while (!dec.idle) dec.process(dst.data(), src.data(), 8, true, &count, false, false);
    const int32_t before = dec.engine.phase;
    EXPECT_TRUE(dec.process(dst.data(), src.data(), 2, true, &count, true, false));
    ASSERT_EQ(dec.engine.phase, (before + 2) % 4);

    for (int b = 0; b < 10; ++b) {
        std::fill(src.begin(), src.end(), T(0));
        dec.process(dst.data(), src.data(), 16, false, &count, false, false);
        for (int i = 0; i < count; ++i) ASSERT_EQ(dst[size_t(i)], T(0)) << b << " " << i;
    }
    fresh.engine.phase = dec.engine.phase;
    for (int b = 0; b < 8; ++b) {
        std::vector<T> a(16), c(16), ya(16), yc(16);
        for (int i = 0; i < 16; ++i) a[size_t(i)] = c[size_t(i)] = T(std::sin(0.05 * (16 * b + i)));
        int na = 0, nc = 0;
        dec.process(ya.data(), a.data(), 16, false, &na, false, false);
        fresh.process(yc.data(), c.data(), 16, false, &nc, false, false);
        ASSERT_EQ(na, nc);
        for (int i = 0; i < na; ++i) EXPECT_NEAR(ya[size_t(i)], yc[size_t(i)], 1e-6) << b << " " << i;
    }
}

// Idle rule: a silent block on a running stage is run; after tailSamples
// silent samples (63 output samples for 64 taps) the stage turns idle; the
// next silent block is skipped, reports silence and with zeroWhenIdle zeroes
// its output. A disabled stage passes the flag, writes nothing, reports n.
TYPED_TEST(ResamplerStageTest, IdleRuleAndDisabledStage) {
    using T = TypeParam;
    CResamplerStage<T> stage(true);
    float latency = 0.0f;
    stage.setup(kOversample2, false, &latency, 48000, 0);
    EXPECT_EQ(stage.tailSamples, 63);
    std::vector<T> in(16, T(0.25)), out(32, T(3));
    int count = 0;
    EXPECT_FALSE(stage.process(out.data(), in.data(), 16, false, &count, true, false));
    EXPECT_FALSE(stage.idle);
    std::fill(in.begin(), in.end(), T(0));
    EXPECT_FALSE(stage.process(out.data(), in.data(), 16, true, &count, true, false));  // 32
    EXPECT_FALSE(stage.idle);
    EXPECT_FALSE(stage.process(out.data(), in.data(), 16, true, &count, true, false));  // 64 >= 63
    EXPECT_TRUE(stage.idle);
    std::fill(out.begin(), out.end(), T(3));
    EXPECT_TRUE(stage.process(out.data(), in.data(), 16, true, &count, true, false));
    EXPECT_EQ(count, 32);
    EXPECT_EQ(out, std::vector<T>(32, T(0)));

    stage.disable();
    std::fill(out.begin(), out.end(), T(3));
    EXPECT_TRUE(stage.process(out.data(), in.data(), 16, true, &count, true, false));
    EXPECT_FALSE(stage.process(out.data(), in.data(), 16, false, &count, true, false));
    EXPECT_EQ(count, 16);
    EXPECT_EQ(out, std::vector<T>(32, T(3)));

    // A zero-length block writes nothing and reports no output.
    stage.setup(kOversample2, false, &latency, 48000, 0);
    EXPECT_FALSE(stage.process(out.data(), in.data(), 0, false, &count, true, false));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, std::vector<T>(32, T(3)));
}

// The mirrored decimator of an interpolator filters with the same kernel at
// unity gain; an up-then-down round trip keeps a low tone's level.
TYPED_TEST(ResamplerStageTest, MirroredDecimatorHasUnityGain) {
    using T = TypeParam;
    CResamplerStage<T> up(true), down(false);
    float latency = 0.0f;
    up.setup(kOversample4, false, &latency, 48000, 0);
    down.mirrorOf(up);
    EXPECT_EQ(down.factor, 4);
    EXPECT_TRUE(down.isEnabled());
    const auto k = resamplerKernel<T>(kOversample4, false);
    double sum = 0.0;
    for (int i = 0; i < k.taps; ++i) sum += double(k.kernel[i]);
    std::vector<T> in(1024, T(0.5)), mid(4096), out(1024);
    int m = 0, count = 0;
    up.process(mid.data(), in.data(), 1024, false, &m, false, false);
    down.process(out.data(), mid.data(), m, false, &count, false, false);
    ASSERT_EQ(count, 1024);
    // Each pass scales a constant by the kernel's sum (up to the polyphase ripple).
    EXPECT_NEAR(double(out[1000]), 0.5 * sum * sum, 1e-3);
}

// The low-pass after the internal-rate interpolators, designed at 96 kHz:
// 10 kHz within 0.01 dB, 20 kHz at -0.21 dB; capped coefficients below 41.7 kHz.
TYPED_TEST(ResamplerStageTest, OutputLowPassResponse) {
    using T = TypeParam;
    CResamplerStage<T> stage(true);
    float latency = 0.0f;
    stage.setup(kInternal2, false, &latency, 96000, 0);
    ASSERT_NE(stage.flags & kStageLowPass, 0);
    auto dB = [&](double f) {
        const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / 96000.0);
        const auto& s = stage.lowPass;
        const auto h = (double(s.b0) + double(s.b1) * z + double(s.b2) * z * z) /
                       (1.0 + double(s.a1) * z + double(s.a2) * z * z);
        return 20.0 * std::log10(std::abs(h));
    };
    EXPECT_NEAR(dB(10000.0), 0.0, 0.01);
    EXPECT_NEAR(dB(20000.0), -0.21, 0.01);

    stage.setup(kInternal2, false, &latency, 40000, 0);
    EXPECT_NEAR(double(stage.lowPass.b0), 0.9149691441130825, 1e-6);
    EXPECT_NEAR(double(stage.lowPass.a1), 1.8226949251963078, 1e-6);
    EXPECT_NEAR(double(stage.lowPass.a2), 0.8371816512560223, 1e-6);

    CResamplerStage<T> down(false);
    down.setup(kInternal2, false, &latency, 96000, 0);
    EXPECT_EQ(down.flags & kStageLowPass, 0);
}

}  // namespace
