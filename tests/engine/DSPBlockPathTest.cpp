// The engine's block path: input mix, chain, idle stages, output, block cutting.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <vector>

#include "engine/DSPTestHarness.h"

namespace Tolmer {
namespace {

using testing::EngineHost;
using testing::noise;

template <typename T>
class DSPBlockPath : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DSPBlockPath, SampleTypes);

TYPED_TEST(DSPBlockPath, InputMixBySource) {
    using T = TypeParam;
    struct Case {
        double source;
        bool stereo;
        T expected;
    };
    const Case cases[] = {{0, true, T(1)},   {1, true, T(0.25)}, {2, true, T(0.625)}, {3, true, T(1.25)},
                          {0, false, T(1)},  {1, false, T(1)},   {2, false, T(1)},    {3, false, T(1)}};
    for (const Case& c : cases) {
        EngineHost<T> host;
        host.preset(kParamInputSource, c.source);
        host.prepare(44100, 32);
        std::vector<T> left(8, T(1)), right(8, T(0.25)), dst(8, T(-7));
        T* in[2] = {left.data(), right.data()};
        host.engine().mixInput(dst.data(), in, 8, c.stereo);
        for (T x : dst) EXPECT_EQ(x, c.expected) << c.source << (c.stereo ? " stereo" : " mono");
        // In place in the first channel.
        host.engine().mixInput(left.data(), in, 8, c.stereo);
        EXPECT_EQ(left[7], c.expected);
    }
}

// Non-finite samples become 0 and absurd ones are limited; the chain stays
// finite and recovers fully afterwards.
TYPED_TEST(DSPBlockPath, BadInputSamplesNeverPoisonTheChain) {
    using T = TypeParam;
    EngineHost<T> host;
    host.prepare(48000, 128);
    std::vector<T> a = {T(0.5), std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity(), T(1e30), T(-1e30), std::numeric_limits<T>::max(),
                        T(-0.5)};
    std::vector<T> b(a.size(), T(0.25));
    std::vector<T> dst(a.size());
    T* in[2] = {a.data(), b.data()};
    host.set(kParamInputSource, 3.0);  // sum
    host.reset();
    host.engine().mixInput(dst.data(), in, static_cast<int>(a.size()), true);
    const T limit = CDSP<T>::kInputLimit;
    const std::vector<T> expected = {T(0.75), T(0), T(0), T(0), limit, -limit, limit, T(-0.25)};
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(dst[i], expected[i]) << i;

    // Through the whole chain, then clean input: the output stays finite and,
    // once the chain's memory has passed (the ambience off, its one-second
    // decay would keep the limited burst audible), ends where a fresh
    // engine's does, up to what the amp's slowest follower (the supply sag,
    // a 0.1 Hz pole) still carries after a second: -40 dB of the signal.
    std::vector<T> bad = noise<T>(2048, 5);
    for (size_t i = 0; i < bad.size(); i += 7) bad[i] = (i % 2) ? std::numeric_limits<T>::quiet_NaN() : T(1e30);
    const std::vector<T> clean = noise<T>(48000, 6);
    std::vector<T> stream = bad;
    stream.insert(stream.end(), clean.begin(), clean.end());
    std::vector<T> quiet(bad.size(), T(0));
    quiet.insert(quiet.end(), clean.begin(), clean.end());
    for (double ambience : {2.0, 0.0}) {
        EngineHost<T> dirty, fresh;
        for (auto* h : {&dirty, &fresh}) {
            h->preset(kParamAmbience, ambience);
            h->prepare(48000, 128);
        }
        const std::vector<T> out = dirty.runMono(stream, {128});
        for (T x : out) ASSERT_TRUE(std::isfinite(x));
        if (ambience != 0.0) continue;
        const std::vector<T> ref = fresh.runMono(quiet, {128});
        double peak = 0.0;
        for (size_t i = out.size() - 2000; i < out.size(); ++i) peak = std::max(peak, std::abs(double(ref[i])));
        ASSERT_GT(peak, 0.01);
        for (size_t i = out.size() - 2000; i < out.size(); ++i) EXPECT_NEAR(out[i], ref[i], 0.01 * peak) << i;
    }
}

// Silence into an idle chain: no stage runs and the output is silence.
TYPED_TEST(DSPBlockPath, SilentInputWithIdleStagesReturnsSilence) {
    using T = TypeParam;
    EngineHost<T> host;
    host.prepare(44100, 256);
    auto& e = host.engine();
    std::vector<T> buf(256, T(0));
    int32_t silence = kSilentInput0 | kSilentInput1;
    e.processChain(buf.data(), 256, &silence);
    EXPECT_TRUE(silence & kSilentStage);
    for (T x : buf) EXPECT_EQ(x, T(0));
    EXPECT_TRUE(e.gate.isIdle());
    EXPECT_TRUE(e.upsampler.idle);
    EXPECT_TRUE(e.downsampler.idle);
    EXPECT_TRUE(e.cabinet.isIdle());
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(e.amp.trackers[d].idle) << d;

    // After sound the stages ring out and turn idle again; then the chain
    // reports silence.
    std::vector<T> sound = noise<T>(256, 9);
    silence = 0;
    e.processChain(sound.data(), 256, &silence);
    EXPECT_FALSE(silence & kSilentStage);
    EXPECT_FALSE(e.amp.trackers[kDomainOversampled].idle);
    int blocks = 0;
    do {
        std::fill(buf.begin(), buf.end(), T(0));
        silence = kSilentInput0 | kSilentInput1;
        e.processChain(buf.data(), 256, &silence);
        ++blocks;
    } while (!(silence & kSilentStage) && blocks < 2000);
    EXPECT_LT(blocks, 2000);
    EXPECT_TRUE(e.amp.trackers[kDomainOversampled].idle);
    EXPECT_TRUE(e.cabinet.isIdle());

    std::vector<T> out0(256), out1(256);
    T* out[2] = {out0.data(), out1.data()};
    std::fill(out0.begin(), out0.end(), T(0));
    e.processOutput(out, 256, true, &silence);
    EXPECT_TRUE(silence & kSilentStage);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out1[i], T(0));
}

// With up-sampling off at 48 kHz, the gate off, no ambience and the amp
// passing its input unchanged, the engine's impulse response is the
// cabinet's, whose response follows its table.
TYPED_TEST(DSPBlockPath, CabinetResponseThroughTheWholeEngine) {
    using T = TypeParam;
    EngineHost<T> host;
    host.preset(kParamUpSampling, 0);
    host.preset(kParamGateType, 0);
    host.preset(kParamAmbience, 0);
    host.prepare(48000, 512);
    host.engine().amp.passAudioUnchanged(true);
    const int n = 16384;
    std::vector<T> in(n, T(0));
    in[0] = T(1);
    const std::vector<T> out = host.runMono(in, {512});

    const double hz[] = {40, 56, 80, 113, 160, 320, 452, 640, 905, 1280,
                         1522, 2152, 2560, 3417, 4305, 6088, 7240, 10240, 14481, 20480};
    const double db[] = {-23.7, -15.0, -8.4, -0.7, 1.7, 2.4, 3.3, 9.3, 3.3, 0.9,
                         -4.3, 8.1, 9.2, 9.5, 8.5, -2.5, -13.7, -16.9, -24.4, -25.3};
    for (int p = 0; p < 20; ++p) {
        const double level = 20 * std::log10(std::abs(test::dftAt(out.data(), size_t(n), hz[p] / 48000.0)));
        EXPECT_NEAR(level, db[p], 1.0) << hz[p] << " Hz";
    }
}

struct StreamCase {
    int rate;
    int setting;
    int srcPhase;
};

// Any cutting of the stream into blocks, odd lengths and blocks longer than
// the activation size included, gives the output of one long block.
template <typename T>
void checkBlockCutting(const StreamCase& c) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, setting " << c.setting << ", phase " << c.srcPhase);
    const int maxBlock = 96;
    auto make = [&] {
        auto host = std::make_unique<EngineHost<T>>();
        host->preset(kParamUpSampling, c.setting);
        host->preset(kParamSrcPhase, c.srcPhase);
        host->prepare(c.rate, maxBlock);
        return host;
    };
    const std::vector<T> in = noise<T>(6000, 11);
    auto whole = make();
    const std::vector<T> ref = whole->runMono(in, {maxBlock});
    auto cut = make();
    const std::vector<T> out = cut->runMono(in, {1, 7, 96, 13, 250, 2, 95, 33, 5, 64, 3});
    double peak = 0;
    for (T x : ref) peak = std::max(peak, std::abs(double(x)));
    ASSERT_GT(peak, 0.01);
    const double tol = (sizeof(T) == 4 ? 2e-5 : 1e-12) * peak;
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], ref[i], tol) << "sample " << i;
}

TYPED_TEST(DSPBlockPath, RandomBlockLengthsMatchOneLongBlock) {
    const StreamCase cases[] = {{44100, 2, 0}, {48000, 3, 1}, {48000, 1, 0}, {96000, 0, 1}, {96000, 3, 0},
                                {192000, 2, 1}, {352800, 2, 0}, {768000, 1, 1}};
    for (const StreamCase& c : cases) checkBlockCutting<TypeParam>(c);
}

TEST(DSPBlockPathTypes, FloatAndDoubleAgree) {
    EngineHost<float> f;
    EngineHost<double> d;
    f.prepare(44100, 128);
    d.prepare(44100, 128);
    const std::vector<double> in = noise<double>(8192, 21);
    std::vector<float> inF(in.begin(), in.end());
    const std::vector<float> outF = f.runMono(inF, {128});
    const std::vector<double> outD = d.runMono(std::vector<double>(inF.begin(), inF.end()), {128});
    double peak = 0;
    for (double x : outD) peak = std::max(peak, std::abs(x));
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(outF[i], outD[i], 5e-4 * peak) << i;
}

// Without buffers (never activated) the chain answers silence.
TYPED_TEST(DSPBlockPath, BlockWithoutBuffersIsSilence) {
    using T = TypeParam;
    EngineHost<T> host;
    host.engine().setSampleRate(48000);
    host.reset();
    std::vector<T> in = noise<T>(64, 2), out0(64, T(1)), out1(64, T(1));
    host.block(in.data(), nullptr, out0.data(), out1.data(), 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(out0[i], T(0));
        EXPECT_EQ(out1[i], T(0));
    }
}

}  // namespace
}  // namespace Tolmer
