// Parameter routing, deferred settings and the change fade.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/DSPTestHarness.h"

namespace Tolmer {
namespace {

using testing::EngineHost;

template <typename T>
class DSPRouting : public ::testing::Test {
protected:
    // A running engine at 48 kHz with the gate and the cabinet off (they
    // would shape the test signals), no ambience, and the amp passing its
    // input unchanged (it would block the constant).
    void SetUp() override {
        host.preset(kParamGateType, 0);
        host.preset(kParamCabinetSim, 0);
        host.preset(kParamAmbience, 0);
        host.prepare(48000, 256);
        e().amp.passAudioUnchanged(true);
        e().takeLatencyChange();
        // Audio runs: changes from here on go under the change fade.
        host.play();
    }
    CTolmerDSP<T>& e() { return host.engine(); }

    // Runs n samples of a constant through the chain (mono), returns the output.
    std::vector<T> run(int n, T level = T(0.25), int blockLength = 64) {
        std::vector<T> in(static_cast<size_t>(n), level);
        return host.runMono(in, {blockLength});
    }

    EngineHost<T> host;
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DSPRouting, SampleTypes);

TYPED_TEST(DSPRouting, InputGainRampsOver2msOrWaitsForTheFadeBottom) {
    using T = TypeParam;
    auto& e = this->e();
    const T target = T(0.50118723362727224);  // -6 dB
    this->host.set(kParamInput, -6.0);
    EXPECT_TRUE(e.gains.isRunning(0));
    std::vector<T> buf(200, T(1));
    T* in[1] = {buf.data()};
    e.mixInput(buf.data(), in, 200, false);
    for (int i = 0; i < 95; ++i) EXPECT_NEAR(buf[i], 1 + (target - 1) * T(i + 1) / T(96), 1e-5) << i;
    EXPECT_EQ(buf[95], target);
    EXPECT_EQ(buf[199], target);

    // With a deferred setting waiting the gain stays until the fade's bottom.
    this->host.set(kParamSrcPhase, 1.0);
    this->host.set(kParamInput, 0.0);
    EXPECT_FALSE(e.gains.isRunning(0));
    EXPECT_EQ(e.gains.current[0], target);
    this->run(479);
    EXPECT_EQ(e.gains.current[0], target);
    EXPECT_EQ(e.pending[kPendingSrcPhase].applied, 0.0);
    this->run(1, T(0.25), 1);
    EXPECT_EQ(e.pending[kPendingSrcPhase].applied, 1.0);
    EXPECT_EQ(e.gains.current[0], T(1));
}

// The fade falls over round(fs x 0.01) samples, the setting changes at its
// last sample, and the output rises back over as many samples.
TYPED_TEST(DSPRouting, DeferredSettingChangesOnlyAtTheFadeBottom) {
    using T = TypeParam;
    auto& e = this->e();
    this->run(4800);  // settle the chain on a constant
    const std::vector<T> steady = this->run(64);
    const T level = steady.back();
    ASSERT_GT(std::abs(level), T(0.1));

    this->host.set(kParamSrcPhase, 1.0);
    EXPECT_TRUE(e.fade.flags & kFadeRequested);
    EXPECT_TRUE(e.flags & kDspSettingsPending);
    std::vector<T> out;
    for (int i = 0; i < 480; ++i) {
        EXPECT_EQ(e.pending[kPendingSrcPhase].applied, 0.0) << i;
        out.push_back(this->run(1, T(0.25), 1)[0]);
    }
    EXPECT_EQ(e.pending[kPendingSrcPhase].applied, 1.0);
    EXPECT_TRUE(e.takeLatencyChange());
    EXPECT_NEAR(e.latencyHostSamples(), 31.5, 1e-3);
    // Falling: the steady output times (1 - (j+1)/480), 0 at the bottom.
    for (int j = 0; j < 479; j += 37)
        EXPECT_NEAR(out[j], level * (1 - T(j + 1) / T(480)), 2e-4) << j;
    EXPECT_NEAR(out[479], T(0), 1e-6);
    this->run(480);
    EXPECT_FALSE(e.fade.gain.running);
    EXPECT_EQ(e.fade.gain.current, T(1));
    EXPECT_EQ(e.fade.flags & (kFadeFalling | kFadeRequested), 0);
}

// Bypass on: the chain fades out; at the bottom the rest of the block is
// dropped, then the dry input fades in as input x (j+1)/L and passes bit for
// bit.
TYPED_TEST(DSPRouting, BypassFade) {
    using T = TypeParam;
    auto& e = this->e();
    const int L = 480;
    this->run(2000);
    this->host.set(kParamBypass, 1.0);
    const std::vector<T> falling = this->run(512, T(0.25), 512);
    EXPECT_EQ(e.pending[kPendingBypass].applied, 1.0);
    for (int i = L; i < 512; ++i) EXPECT_EQ(falling[i], T(0)) << i;

    const std::vector<T> in = testing::noise<T>(1024, 3);
    const std::vector<T> out = this->host.runMono(in, {100, 7, 333});
    for (int j = 0; j < L; ++j) EXPECT_NEAR(out[j], in[j] * T(j + 1) / T(L), 1e-5) << j;
    for (size_t j = L; j < in.size(); ++j) ASSERT_EQ(out[j], in[j]) << j;
}

// A request while the fade falls lets it fall on; one while it rises turns
// it round from the gain it has reached.
TYPED_TEST(DSPRouting, RequestsWhileFallingOrRising) {
    using T = TypeParam;
    auto& e = this->e();
    this->run(2000);
    this->host.set(kParamSrcPhase, 1.0);
    this->run(200);
    this->host.set(kParamInputSource, 1.0);
    this->run(279, T(0.25), 1);
    EXPECT_EQ(e.pending[kPendingSrcPhase].applied, 0.0);
    this->run(1, T(0.25), 1);
    EXPECT_EQ(e.pending[kPendingSrcPhase].applied, 1.0);
    EXPECT_EQ(e.pending[kPendingInputSource].applied, 1.0);

    this->run(240);
    EXPECT_NEAR(e.fade.gain.current, T(0.5), 1e-5);
    this->host.set(kParamInputSource, 2.0);
    this->run(1, T(0.25), 1);
    EXPECT_TRUE(e.fade.flags & kFadeFalling);
    EXPECT_NEAR(e.fade.gain.current, T(0.5) - T(0.5) / T(480), 1e-5);
    this->run(478, T(0.25), 1);
    EXPECT_EQ(e.pending[kPendingInputSource].applied, 1.0);
    this->run(1, T(0.25), 1);
    EXPECT_EQ(e.pending[kPendingInputSource].applied, 2.0);
}

// A request that comes just after the fade reached its bottom at the end of a
// block is applied at once, and the output goes on rising from 0; a bypass
// flipped that way drops the block that was made in the old mode.
TYPED_TEST(DSPRouting, RequestRightAfterTheFadeBottom) {
    using T = TypeParam;
    auto& e = this->e();
    const T level = this->run(4800).back();
    ASSERT_GT(std::abs(level), T(0.1));
    auto fallToTheBottom = [&] {
        this->host.set(kParamInputSource, e.pending[kPendingInputSource].applied == 0.0 ? 1.0 : 0.0);
        this->run(480, T(0.25), 480);
        ASSERT_TRUE(e.fade.flags & kFadeAtBottom);
    };

    fallToTheBottom();
    this->host.set(kParamInputSource, 2.0);
    const std::vector<T> rising = this->run(64, T(0.25), 64);
    EXPECT_EQ(e.pending[kPendingInputSource].applied, 2.0);
    for (int j = 0; j < 64; ++j) EXPECT_NEAR(rising[j], level * T(j + 1) / T(480), 1e-5) << j;
    this->run(480);
    EXPECT_EQ(e.fade.flags, 0);
    EXPECT_EQ(e.fade.gain.current, T(1));
    // Later settings still switch under a whole fade.
    this->host.set(kParamInputSource, 0.0);
    this->run(479, T(0.25), 1);
    EXPECT_EQ(e.pending[kPendingInputSource].applied, 2.0);
    this->run(1, T(0.25), 1);
    EXPECT_EQ(e.pending[kPendingInputSource].applied, 0.0);
    this->run(480);

    fallToTheBottom();
    this->host.set(kParamBypass, 1.0);
    const std::vector<T> dropped = this->run(64, T(0.25), 64);
    EXPECT_EQ(e.pending[kPendingBypass].applied, 1.0);
    for (int j = 0; j < 64; ++j) EXPECT_EQ(dropped[j], T(0)) << j;
    const std::vector<T> in = testing::noise<T>(64, 4);
    const std::vector<T> dry = this->host.runMono(in, {64});
    for (int j = 0; j < 64; ++j) EXPECT_NEAR(dry[j], in[j] * T(j + 1) / T(480), 1e-6) << j;
}

TYPED_TEST(DSPRouting, BypassToggledTwiceRunsOneFadeAndChangesNothing) {
    auto& e = this->e();
    this->host.set(kParamBypass, 1.0);
    this->host.set(kParamBypass, 0.0);
    EXPECT_TRUE(e.flags & kDspSettingsPending);
    this->run(480);
    EXPECT_FALSE(e.flags & kDspSettingsPending);
    EXPECT_EQ(e.pending[kPendingBypass].applied, 0.0);
    EXPECT_TRUE(e.fade.gain.running);  // rising again
    EXPECT_FALSE(e.applyPendingSettings());

    // The applied value, or a NaN, requests nothing.
    this->run(480);
    this->host.set(kParamBypass, 0.0);
    this->host.set(kParamInputSource, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(e.fade.flags, 0);
    EXPECT_FALSE(e.flags & kDspSettingsPending);
}

TYPED_TEST(DSPRouting, TopologyIdsAlwaysRequestARefresh) {
    auto& e = this->e();
    for (int id : {kParamChMode, kParamR1, kParamR2, kParamR11, kParamR17, kParamR20}) {
        this->host.set(id, this->host.values[id]);  // same value
        EXPECT_EQ(e.pending[kPendingTopology].target, 1.0) << id;
        EXPECT_TRUE(e.fade.flags & kFadeRequested) << id;
        e.applyPendingSettings();
        e.resetState();
        EXPECT_EQ(e.pending[kPendingTopology].target, -1.0);
        EXPECT_EQ(e.pending[kPendingTopology].applied, -1.0);
    }
}

TYPED_TEST(DSPRouting, SettleRequestWaitsForTheNextApplication) {
    auto& e = this->e();
    this->host.set(kParamR18, 3.0);
    EXPECT_TRUE(e.flags & kDspSettleRequested);
    EXPECT_FALSE(e.flags & kDspSettingsPending);
    EXPECT_EQ(e.fade.flags, 0);
    EXPECT_FALSE(e.applyPendingSettings());
    EXPECT_FALSE(e.flags & kDspSettleRequested);
}

TYPED_TEST(DSPRouting, RampedChangesHoldWhileSettingsWait) {
    using T = TypeParam;
    auto& e = this->e();
    this->host.set(kParamUpSampling, 3.0);
    this->host.set(kParamOutput, 6.0);
    this->host.set(kParamAmbience, 10.0);
    EXPECT_FALSE(e.gains.isRunning(1));
    EXPECT_EQ(e.gains.current[1], T(1));
    e.applyPendingSettings();
    EXPECT_EQ(e.oversamplingFactor, 8);
    EXPECT_EQ(e.domainRates[kDomainOversampled].rate, 384000);
    EXPECT_NEAR(e.gains.current[1], T(1.9952623149688795), 1e-6);
    EXPECT_FALSE(e.gains.isRunning(1));
}

TYPED_TEST(DSPRouting, LatencyChangeIsFlaggedOnceUntilReported) {
    auto& e = this->e();
    this->host.set(kParamBypass, 1.0);
    e.applyPendingSettings();
    EXPECT_TRUE(e.takeLatencyChange());  // latency 2.5 samples -> 0
    EXPECT_FALSE(e.takeLatencyChange());  // reported once
    this->host.set(kParamSrcPhase, 1.0);
    e.applyPendingSettings();
    EXPECT_FALSE(e.takeLatencyChange());  // bypassed: still 0
    this->host.set(kParamBypass, 0.0);
    e.applyPendingSettings();
    EXPECT_TRUE(e.takeLatencyChange());
}

// An unstable amp model asks for a fade; at its bottom the flag is cleared
// and the model settled.
TYPED_TEST(DSPRouting, InstabilityFadesOutAndSettles) {
    auto& e = this->e();
    this->run(256);
    e.amp.flags |= kFxUnstable;
    this->run(64);
    EXPECT_TRUE(e.fade.flags & kFadeFalling);
    EXPECT_TRUE(e.flags & kDspSettleRequested);
    this->run(480);
    EXPECT_FALSE(e.amp.flags & kFxUnstable);
    EXPECT_FALSE(e.flags & kDspSettleRequested);
    this->run(480);
    EXPECT_EQ(e.fade.gain.current, TypeParam(1));
}

TYPED_TEST(DSPRouting, ResetDuringAFadeLeavesItAtRest) {
    auto& e = this->e();
    this->run(256);
    this->host.set(kParamSrcPhase, 1.0);
    this->run(100);
    EXPECT_TRUE(e.fade.gain.running);
    e.resetState();
    EXPECT_EQ(e.fade.flags, 0);
    EXPECT_FALSE(e.fade.gain.running);
    EXPECT_EQ(e.fade.gain.current, TypeParam(1));
}

}  // namespace
}  // namespace Tolmer
