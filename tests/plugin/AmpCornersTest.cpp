// The amp's extreme corners while a tone plays, in every channel mode: every
// amp parameter jumps to its minimum, then to its maximum, then the preset
// comes back. Through the whole plug-in the output stays finite and bounded
// and, once the preset is back, plays as the preset does; inside the engine,
// where the amp's instability flag can be watched, each runaway that a jump
// starts is cleared within the engine's change fade and none follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/DSPTestHarness.h"
#include "support/Listening.h"

namespace Tolmer::listening {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kToMinimum = 12, kToMaximum = 60, kBack = 108;
// After the return: the change fade, the settle and the amp's half-second
// fade-in, then 100 ms to compare.
constexpr int kBlocks = 240;

// A sustained tone at -12 dBFS peak: 110 Hz with two weak harmonics.
std::vector<double> tone() {
    std::vector<double> x(static_cast<size_t>(kBlocks * kBlock));
    for (size_t i = 0; i < x.size(); ++i) {
        double s = 0.0;
        for (int h = 1; h <= 3; ++h) s += std::sin(2.0 * M_PI * 110.0 * h * double(i) / kRate) / (h * h * h);
        x[i] = s;
    }
    normalise(x, kSignalPeak);
    return x;
}

// The available amp parameters besides "Ch.Mode".
template <typename F>
void forEveryCorner(F f) {
    for (int id = kFirstAmpParam + 1; id <= kLastAmpParam; ++id) {
        const ParameterDefinition& def = parameterDefinitions[static_cast<size_t>(id)];
        if (!def.notAvailable) f(id, def);
    }
}

template <typename T>
class AmpCorners : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpCorners, SampleTypes);

TYPED_TEST(AmpCorners, ThroughThePluginStayFiniteAndComeBack) {
    using T = TypeParam;
    TestHost::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    const std::vector<double> x = tone();
    const size_t tail = x.size() - static_cast<size_t>(0.1 * kRate);
    for (int mode = 0; mode < kNumChannelModes; ++mode) {
        SCOPED_TRACE(::testing::Message() << "Ch.Mode " << mode);
        // "1987X" with channel 2 open too, so that every mode plays.
        auto start = [&](Player<T>& p) {
            p.program(1);
            p.set(kParamChMode, mode);
            p.set(kParamLoudness2, 5.0);
            p.flush();
        };
        Player<T> held(module, kRate);
        start(held);
        const std::vector<double> a = held.play(x);

        Player<T> p(module, kRate);
        start(p);
        bool finite = true;
        const std::vector<double> y = p.play(x, [&](int b) {
            if (b == kToMinimum || b == kToMaximum)
                forEveryCorner([&](int id, const ParameterDefinition& def) {
                    p.set(id, b == kToMinimum ? def.minValue : def.maxValue);
                });
            if (b == kBack) {
                p.program(1);
                p.set(kParamChMode, mode);
                p.set(kParamLoudness2, 5.0);
            }
        }, &finite);
        EXPECT_TRUE(finite);
        // Peaks once each corner has been reached (100 ms after the jump).
        const size_t settle = static_cast<size_t>(0.1 * kRate);
        std::printf("Ch.Mode %d: peak %+7.1f dBFS at the minima, %+6.1f dBFS at the maxima; back: %+5.2f dB against the "
                    "preset held\n",
                    mode, db(peak(y, kToMinimum * kBlock + settle, kToMaximum * kBlock)),
                    db(peak(y, kToMaximum * kBlock + settle, kBack * kBlock)), db(rms(y, tail)) - db(rms(a, tail)));
        EXPECT_LT(db(peak(y)), 6.0);
        EXPECT_NEAR(db(rms(y, tail)), db(rms(a, tail)), 1.0);
    }
}

// The same jumps inside the engine: the flag that the amp raises on a runaway
// is down again within the change fade (10 ms, under three blocks), and each
// jump raises it at most once.
TYPED_TEST(AmpCorners, InsideTheEngineEachRunawayClearsWithinTheFade) {
    using T = TypeParam;
    const std::vector<double> x = tone();
    const std::vector<T> in(x.begin(), x.end());
    const int fadeBlocks = static_cast<int>(std::ceil(0.010 * kRate / kBlock)) + 1;
    for (int mode = 0; mode < kNumChannelModes; ++mode) {
        SCOPED_TRACE(::testing::Message() << "Ch.Mode " << mode);
        testing::EngineHost<T> h;
        h.preset(kParamChMode, mode);
        h.prepare(static_cast<int>(kRate), kBlock);
        std::vector<T> out(kBlock);
        int trips = 0, longest = 0, run = 0;
        for (int b = 0; b < kBlocks; ++b) {
            if (b == kToMinimum || b == kToMaximum || b == kBack)
                forEveryCorner([&](int id, const ParameterDefinition& def) {
                    h.set(id, b == kToMinimum ? def.minValue : b == kToMaximum ? def.maxValue : def.defaultValue);
                });
            h.block(in.data() + b * kBlock, nullptr, out.data(), nullptr, kBlock);
            for (T v : out) ASSERT_TRUE(std::isfinite(v)) << "block " << b;
            if (h.engine().amp.flags & kFxUnstable) {
                if (run++ == 0) ++trips;
                longest = std::max(longest, run);
            } else {
                run = 0;
            }
        }
        std::printf("Ch.Mode %d: %d runaways, flag up for at most %d blocks of %d\n", mode, trips, longest, kBlock);
        EXPECT_LE(trips, 3);
        EXPECT_LE(longest, fadeBlocks);
        EXPECT_FALSE(h.engine().amp.flags & kFxUnstable);
    }
}

}  // namespace
}  // namespace Tolmer::listening
