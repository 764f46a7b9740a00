// The amp circuit inside the engine: every channel mode at every up-sampling
// setting, and the recovery from a runaway (fade out, settle, fade in).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "amp/AmpTestCircuit.h"
#include "engine/DSPTestHarness.h"

namespace Tolmer {
namespace {

using testing::designWiredCircuit;
using testing::EngineHost;
using testing::pluck;

template <typename T>
class AmpInEngine : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpInEngine, SampleTypes);

constexpr int kRate = 48000;
constexpr int kBlock = 256;

template <typename T>
struct Run {
    bool finite = true;
    double peak = 0.0;
};

template <typename T>
Run<T> run(EngineHost<T>& host, const std::vector<T>& in) {
    Run<T> r;
    std::vector<T> out(kBlock);
    for (size_t pos = 0; pos + kBlock <= in.size(); pos += kBlock) {
        host.block(in.data() + pos, nullptr, out.data(), nullptr, kBlock);
        for (T v : out) {
            r.finite = r.finite && std::isfinite(v);
            r.peak = std::max(r.peak, double(std::abs(v)));
        }
    }
    return r;
}

TYPED_TEST(AmpInEngine, EveryModeAtEveryUpSamplingStaysFinite) {
    using T = TypeParam;
    const std::vector<T> plucked = pluck<T>(kBlock * 24, kRate, 0.5);
    const std::vector<T> silence(kBlock * 8, T(0));
    const std::vector<T> loudest(kBlock * 8, T(1e30));  // the engine limits it
    for (int up = 0; up < 4; ++up) {
        for (int mode = 0; mode < kNumChannelModes; ++mode) {
            SCOPED_TRACE(::testing::Message() << "up-sampling " << up << " mode " << mode);
            EngineHost<T> host;
            host.preset(kParamUpSampling, up);
            host.prepare(kRate, kBlock);
            designWiredCircuit(host.engine().amp, mode);
            const Run<T> a = run(host, plucked);
            EXPECT_TRUE(a.finite);
            EXPECT_GT(a.peak, 1e-4);
            EXPECT_TRUE(run(host, loudest).finite);
            EXPECT_TRUE(run(host, silence).finite);
            EXPECT_FALSE(host.engine().amp.flags & kFxUnstable);
        }
    }
}

TYPED_TEST(AmpInEngine, RunawayFadesOutSettlesAndComesBack) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // 0: the engine asked to settle a sound circuit (the reference); 1: a
    // section state above 1000; 2: NaN in the followers and fixed sections.
    double reference = 0.0;
    double referenceState[5] = {};
    for (int poison = 0; poison < 3; ++poison) {
        SCOPED_TRACE(poison);
        EngineHost<T> host;
        host.preset(kParamUpSampling, 1);
        host.prepare(kRate, kBlock);
        C1987X<T>& amp = host.engine().amp;
        designWiredCircuit(amp, kChModeParallel);
        std::vector<T> tone(kBlock * 40);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = T(0.05 * std::sin(2 * M_PI * 330.0 * double(i) / kRate));
        ASSERT_GT(run(host, tone).peak, 1e-4);

        if (poison == 0) {
            amp.flags |= kFxUnstable;
        } else if (poison == 1) {
            amp.toneStack.state[0] = T(2000);
        } else {
            amp.sagLevel = nan;
            amp.driveEnvelope = nan;
            amp.dcBlocker.s = nan;
            amp.fizzHighPass.s = nan;
        }
        std::vector<T> out(kBlock);
        host.block(tone.data(), nullptr, out.data(), nullptr, kBlock);
        EXPECT_TRUE(amp.flags & kFxUnstable);
        // The fade-out, the settle at its bottom and the fade-in.
        const Run<T> during = run(host, tone);
        if (poison < 2) {
            EXPECT_TRUE(during.finite);
        }
        EXPECT_FALSE(amp.flags & kFxUnstable);
        EXPECT_FALSE(amp.recoveryPending);
        const Run<T> after = run(host, tone);
        EXPECT_TRUE(after.finite);
        // The circuit is back where a clean settle puts it. (A NaN that left
        // the circuit before the flag could act also went through the
        // chain's own stages; what they make of it is theirs.)
        const double state[5] = {double(amp.sagLevel), double(amp.driveEnvelope), double(amp.powerStageA.bias),
                                 double(amp.triodeStages[0].bias), double(amp.dcBlocker.s)};
        if (poison == 0) {
            reference = after.peak;
            std::copy(state, state + 5, referenceState);
        } else {
            for (int k = 0; k < 5; ++k) EXPECT_NEAR(state[k], referenceState[k], 1e-9 * std::abs(referenceState[k])) << k;
        }
        if (poison == 1) {
            EXPECT_NEAR(after.peak, reference, 0.05 * reference);
        }
        EXPECT_GT(after.peak, 1e-4);
    }
}

}  // namespace
}  // namespace Tolmer
