#include "support/Signals.h"
#include "fx/NoiseGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace Tolmer {
namespace {

constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

template <typename T>
std::vector<T> tones(int n, std::initializer_list<std::pair<double, double>> parts) {
    std::vector<T> x(n, T(0));
    for (int i = 0; i < n; ++i)
        for (const auto& [freq, amp] : parts) x[i] += T(amp * std::sin(kTwoPi * freq * i / kRate));
    return x;
}

// Amplitude of the component at freq over the last n samples (whole periods).
template <typename T>
double amplitudeAt(const std::vector<T>& x, double freq, int n) {
    const size_t start = x.size() - size_t(n);
    return 2.0 * std::abs(test::dftAt(x.data() + start, size_t(n), freq / kRate, start)) / n;
}

template <typename T>
class NoiseGateTest : public ::testing::Test {
protected:
    // A gate of the given type at 48 kHz, threshold -105 dB, amount 1.
    CNoiseGate<T> makeGate(int type, T amount = T(1)) {
        CNoiseGate<T> g;
        g.setSampleRate(kRate);
        g.applyType(type, kRate);
        g.setThresholdDb(-105.0);
        g.setAmount(amount);
        g.finishAmount();
        return g;
    }
    std::vector<T> run(CNoiseGate<T>& g, std::vector<T> x) {
        g.process(x.data(), int(x.size()), false);
        return x;
    }
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(NoiseGateTest, SampleTypes);

TYPED_TEST(NoiseGateTest, EachModeRingsOutItsTailThenSkipsSilence) {
    using T = TypeParam;
    const struct {
        int type;
        int tail;
        int silentBlocksRun;  // blocks of 64
    } cases[] = {{kGateTypeXover, 288, 5}, {kGateTypePhKeep, 144, 3}, {kGateTypeAttenuate, 0, 1}};
    for (const auto& c : cases) {
        CNoiseGate<T> g = this->makeGate(c.type);
        EXPECT_EQ(g.getTailSamples(), c.tail);
        std::vector<T> buf = tones<T>(64, {{1000.0, 0.5}});
        EXPECT_FALSE(g.process(buf.data(), 64, false));
        // Past its tail it runs on until its filters have stopped ringing
        // (within 50 ms), then turns idle.
        int run = 0;
        for (; run < 40 && !g.isIdle(); ++run) {
            std::vector<T> zeros(64, T(0));
            EXPECT_FALSE(g.process(zeros.data(), 64, true)) << c.type << " block " << run;
        }
        EXPECT_GE(run, c.silentBlocksRun) << c.type;
        EXPECT_TRUE(g.isIdle());
        std::vector<T> marker(64, T(0.25));
        EXPECT_TRUE(g.process(marker.data(), 64, true));
        EXPECT_EQ(marker[10], T(0.25));  // skipped, untouched
    }
}

TYPED_TEST(NoiseGateTest, TailFollowsTheRate) {
    using T = TypeParam;
    CNoiseGate<T> g = this->makeGate(kGateTypeXover);
    g.setSampleRate(44100.0);
    EXPECT_EQ(g.getTailSamples(), 264);  // trunc(0.006 x 44100)
    g.applyType(kGateTypePhKeep, 96000.0);
    EXPECT_EQ(g.getTailSamples(), 288);  // trunc(0.003 x 96000)
}

TYPED_TEST(NoiseGateTest, FullBandModeSilencesWhatStaysBelowThreshold) {
    using T = TypeParam;
    CNoiseGate<T> g = this->makeGate(kGateTypeAttenuate);
    const std::vector<T> quiet = tones<T>(4800, {{1000.0, 0.001}});  // -60 dBFS
    for (T y : this->run(g, quiet)) ASSERT_EQ(y, T(0));

    const std::vector<T> loud = tones<T>(4800, {{1000.0, 0.5}});
    const std::vector<T> out = this->run(g, loud);
    const double gain = amplitudeAt(out, 1000.0, 2400) / 0.5;
    EXPECT_GT(gain, 0.6);
    EXPECT_LE(gain, 1.0);

    // With amount 0 the gate changes nothing.
    CNoiseGate<T> bypassed = this->makeGate(kGateTypeAttenuate, T(0));
    EXPECT_EQ(this->run(bypassed, quiet), quiet);
}

TYPED_TEST(NoiseGateTest, BandSplitIsAnAllPassWhenEveryBandGainIsOne) {
    using T = TypeParam;
    for (double freq : {100.0, 480.0, 1000.0, 1450.0, 3000.0, 12000.0}) {
        CNoiseGate<T> g = this->makeGate(kGateTypeXover, T(0));
        const std::vector<T> out = this->run(g, tones<T>(9600, {{freq, 0.5}}));
        EXPECT_NEAR(amplitudeAt(out, freq, 4800) / 0.5, 1.0, 2e-3) << freq;
    }
}

// A loud note passes an open gate whole: both half-waves drive the detector,
// so the gain neither drops nor swings within the note's cycle, in every mode.
TYPED_TEST(NoiseGateTest, AnOpenGatePassesALoudNoteUnmodulated) {
    using T = TypeParam;
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    for (int type : {kGateTypeXover, kGateTypeAttenuate, kGateTypePhKeep}) {
        for (double freq : {82.0, 1000.0}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << ", " << freq << " Hz");
            CNoiseGate<T> g = this->makeGate(type);
            // One second; the last half second holds whole periods of both tones.
            const std::vector<T> out = this->run(g, tones<T>(48000, {{freq, amplitude}}));
            const double gainDb = 20.0 * std::log10(amplitudeAt(out, freq, 24000) / amplitude);
            // The band split passes it at unity; the phase-keeping mode's
            // gated low-passes may take a little off a note above 1 kHz.
            EXPECT_NEAR(gainDb, 0.0, type == kGateTypePhKeep ? 1.0 : 0.5);
            // Peaks of the positive and the negative half-waves.
            double top = 0.0, bottom = 0.0;
            for (size_t i = 24000; i < out.size(); ++i) {
                top = std::max(top, static_cast<double>(out[i]));
                bottom = std::max(bottom, -static_cast<double>(out[i]));
            }
            EXPECT_NEAR(20.0 * std::log10(top / bottom), 0.0, 0.1);
        }
    }
}

// The threshold keeps its scale: the full-band detector answers once
// 1600 x^2 exceeds 1600 x threshold, as it did for positive samples. A note
// whose peaks stay below that is gated to silence; one ten times above it
// passes.
TYPED_TEST(NoiseGateTest, QuietNotesMeetTheThresholdAsBefore) {
    using T = TypeParam;
    const double opening = std::sqrt(std::pow(10.0, -105.0 / 20.0));
    const double below = opening * 0.9, above = opening * 10.0;
    CNoiseGate<T> g1 = this->makeGate(kGateTypeAttenuate);
    for (T y : this->run(g1, tones<T>(4800, {{1000.0, below}}))) ASSERT_EQ(y, T(0));
    CNoiseGate<T> g2 = this->makeGate(kGateTypeAttenuate);
    EXPECT_GT(amplitudeAt(this->run(g2, tones<T>(48000, {{1000.0, above}})), 1000.0, 24000), 0.5 * above);
}

TYPED_TEST(NoiseGateTest, ALoudHighBandOpensTheLowerBandsButNotTheReverse) {
    using T = TypeParam;
    // A quiet 100 Hz component alone is gated away.
    CNoiseGate<T> g1 = this->makeGate(kGateTypeXover);
    EXPECT_LT(amplitudeAt(this->run(g1, tones<T>(9600, {{100.0, 0.001}})), 100.0, 4800), 1e-9);
    // Beside a loud 5 kHz tone it passes.
    CNoiseGate<T> g2 = this->makeGate(kGateTypeXover);
    const auto withHigh = this->run(g2, tones<T>(9600, {{100.0, 0.001}, {5000.0, 0.5}}));
    EXPECT_GT(amplitudeAt(withHigh, 100.0, 4800), 0.6 * 0.001);
    // A loud 100 Hz tone opens its own band only: a quiet 5 kHz component stays gated.
    CNoiseGate<T> g3 = this->makeGate(kGateTypeXover);
    const auto withLow = this->run(g3, tones<T>(9600, {{100.0, 0.04}, {5000.0, 0.001}}));
    EXPECT_GT(amplitudeAt(withLow, 100.0, 4800), 0.6 * 0.04);
    EXPECT_LT(amplitudeAt(withLow, 5000.0, 4800), 0.02 * 0.001);
}

TYPED_TEST(NoiseGateTest, OffGateLeavesBufferAndSilenceFlagAlone) {
    using T = TypeParam;
    CNoiseGate<T> g = this->makeGate(kGateTypeXover);
    g.applyType(kGateTypeOff, kRate);
    EXPECT_FALSE(g.isOn());
    std::vector<T> x = tones<T>(256, {{1000.0, 0.001}});
    const std::vector<T> in = x;
    EXPECT_TRUE(g.process(x.data(), 256, true));
    EXPECT_FALSE(g.process(x.data(), 256, false));
    EXPECT_EQ(x, in);
}

// After a clear, every filter of the network is empty: zeros in give exact
// zeros out, with nothing of the earlier signal left in any section.
TYPED_TEST(NoiseGateTest, ClearingEmptiesEverySection) {
    using T = TypeParam;
    for (int type : {kGateTypeXover, kGateTypePhKeep}) {
        CNoiseGate<T> g = this->makeGate(type, T(0));
        this->run(g, tones<T>(2000, {{90.0, 0.5}, {700.0, 0.4}, {4000.0, 0.3}}));
        g.makeIdleAndClear();
        for (T y : this->run(g, std::vector<T>(512, T(0)))) ASSERT_EQ(y, T(0)) << type;
    }
}

TYPED_TEST(NoiseGateTest, NonFiniteSamplesAreTakenAsZero) {
    using T = TypeParam;
    for (int type : {kGateTypeXover, kGateTypePhKeep, kGateTypeAttenuate}) {
        std::vector<T> clean = tones<T>(1024, {{300.0, 0.3}, {3000.0, 0.2}});
        clean[100] = T(0);
        clean[101] = T(0);
        std::vector<T> bad = clean;
        bad[100] = std::numeric_limits<T>::quiet_NaN();
        bad[101] = std::numeric_limits<T>::infinity();
        CNoiseGate<T> a = this->makeGate(type);
        CNoiseGate<T> b = this->makeGate(type);
        EXPECT_EQ(this->run(a, bad), this->run(b, clean)) << type;
    }
}

TEST(NoiseGateSampleTypes, FloatAndDoubleAgree) {
    CNoiseGate<float> f;
    CNoiseGate<double> d;
    for (int type : {kGateTypeXover, kGateTypePhKeep}) {
        f.setSampleRate(kRate);
        d.setSampleRate(kRate);
        f.applyType(type, kRate);
        d.applyType(type, kRate);
        f.setThresholdDb(-105.0);
        d.setThresholdDb(-105.0);
        f.setAmount(1.0f);
        d.setAmount(1.0);
        std::vector<float> xf = tones<float>(4800, {{110.0, 0.05}, {2500.0, 0.02}});
        std::vector<double> xd(xf.begin(), xf.end());
        f.process(xf.data(), 4800, false);
        d.process(xd.data(), 4800, false);
        for (int i = 0; i < 4800; ++i) ASSERT_NEAR(xf[i], xd[i], 1e-4) << type << " at " << i;
    }
}

}  // namespace
}  // namespace Tolmer
