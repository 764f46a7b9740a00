#include "fx/FX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tolmer {
namespace {

// A module that records what the engine asks of it.
template <typename T>
class RecordingFx : public CFX<T> {
public:
    using CFX<T>::CFX;
    void processPre(T* buf, int) override { ++runs[0], buf[0] += T(1); }
    void processMain(T* buf, int) override { ++runs[1], buf[0] += T(1); }
    void processPost(T* buf, int) override { ++runs[2], buf[0] += T(1); }
    void clearState(int domain) override { ++clears[domain]; }
    void snapRamps(int domain) override { ++snaps[domain]; }
    int runs[3] = {};
    int clears[3] = {};
    int snaps[3] = {};
};

template <typename T>
class FXTest : public ::testing::Test {
protected:
    int32_t rateFields[3] = {48000, 192000, 48000};
    typename CFX<T>::RatePointers rates() { return {&rateFields[0], &rateFields[1], &rateFields[2]}; }
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FXTest, SampleTypes);

TYPED_TEST(FXTest, FreshModuleIsNeutralAndKeepsItsOwnParameterList) {
    using T = TypeParam;
    double values[4] = {1, 2, 3, 4};
    auto list = std::make_unique<std::vector<const double*>>(
        std::vector<const double*>{&values[0], &values[1], &values[2], &values[3]});
    CFX<T> fx(this->rates(), *list);
    list.reset();  // the caller's list is gone; the module's copy stays valid
    ASSERT_EQ(fx.params.size(), 4u);
    EXPECT_EQ(*fx.params[2], 3.0);
    values[2] = 7.0;
    EXPECT_EQ(*fx.params[2], 7.0);

    EXPECT_EQ(fx.flags, 0);
    for (const auto& t : fx.trackers) EXPECT_TRUE(t.idle);
    for (int id : {0, 12, 24, 79}) EXPECT_EQ(fx.getParamDomain(id), kDomainOversampled);
    this->rateFields[1] = 96000;
    EXPECT_EQ(fx.rate(kDomainOversampled), 96000);

    // Both output sections pass the input unchanged.
    fx.flags = kFxOutputFilter;
    T buf[5] = {T(1), T(-0.5), T(0.25), T(0), T(3)};
    const std::vector<T> in(buf, buf + 5);
    EXPECT_FALSE(fx.runOutputSections(buf, 5, false));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[i], in[i]);
}

TYPED_TEST(FXTest, StageWithoutTailRunsOneMoreBlockThenIsSkipped) {
    using T = TypeParam;
    RecordingFx<T> fx(this->rates(), {});
    fx.flags = kFxHasPre | kFxHasPost;
    T buf[8] = {};
    for (int d : {kDomainHost, kDomainInternal}) {
        buf[7] = T(1);  // sound to the block's end
        EXPECT_FALSE(fx.runStage(d, buf, 8, false));
        buf[7] = T(0);
        EXPECT_FALSE(fx.runStage(d, buf, 8, true));  // the block that turns it idle
        EXPECT_EQ(fx.clears[d], 1);
        EXPECT_EQ(fx.snaps[d], 1);
        buf[0] = T(0);
        EXPECT_TRUE(fx.runStage(d, buf, 8, true));
        EXPECT_EQ(buf[0], T(0));  // skipped
        EXPECT_EQ(fx.runs[d], 2);
    }
}

TYPED_TEST(FXTest, MainStageTurnsIdleAfterItsTail) {
    using T = TypeParam;
    RecordingFx<T> fx(this->rates(), {});
    fx.trackers[kDomainOversampled].tailSamples = 100;
    T buf[32] = {};
    buf[29] = T(1);  // sound, then the two silent samples the block ends with
    EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, false));
    EXPECT_EQ(fx.trackers[kDomainOversampled].silentCount, 2);
    buf[29] = T(0);
    // 34, 66, 98 silent samples: still ringing; 130 >= 100: idle.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, true));
    EXPECT_TRUE(fx.trackers[kDomainOversampled].idle);
    EXPECT_EQ(fx.clears[kDomainOversampled], 1);
    EXPECT_TRUE(fx.runStage(kDomainOversampled, buf, 32, true));
    EXPECT_EQ(fx.runs[kDomainOversampled], 5);
    // Sound again: running with a fresh count.
    buf[31] = T(1);
    EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, false));
    EXPECT_EQ(fx.trackers[kDomainOversampled].silentCount, 0);
}

// A circuit that rings on at one level: at its longest tail it fades out in
// a straight line, and only then turns idle and is cleared, so that going
// idle steps nothing; sound during the fade ends it.
template <typename T>
class RingingFx : public CFX<T> {
public:
    using CFX<T>::CFX;
    void processMain(T* buf, int n) override { std::fill(buf, buf + n, T(0.01)); }
    void clearState(int domain) override { ++clears[domain]; }
    int clears[3] = {};
};

TYPED_TEST(FXTest, StageStillRingingAtItsLongestTailFadesOutBeforeItIsCleared) {
    using T = TypeParam;
    RingingFx<T> fx(this->rates(), {});
    IdleTracker& t = fx.trackers[kDomainOversampled];
    t.tailSamples = 100;
    t.longestTailSamples = 1000;
    t.restFadeSamples = 80;
    T buf[32] = {};
    buf[31] = T(1);  // sound to the block's end
    EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, false));
    std::vector<T> out;
    while (!t.idle && out.size() < 4000) {
        EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, true));
        out.insert(out.end(), buf, buf + 32);
    }
    ASSERT_TRUE(t.idle);
    EXPECT_EQ(fx.clears[kDomainOversampled], 1);
    // Full level up to the longest tail, then down by one eightieth per
    // sample from the sample after it, whatever the blocks, then silence
    // from where the fade ends, within its block: never a step larger than
    // a fade step.
    const size_t fadeFrom = 1000;
    EXPECT_EQ(out[fadeFrom - 1], T(0.01));
    for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1] - out[i], T(0.01 / 80 * 1.001)) << i;
    EXPECT_NEAR(double(out[fadeFrom + 40]), 0.005, 1e-6);
    EXPECT_GT(out[fadeFrom + 79], T(0));
    EXPECT_EQ(out[fadeFrom + 80], T(0));
    EXPECT_EQ(out.back(), T(0));
    EXPECT_EQ(out.size(), 1088u);  // the block that holds the fade's end

    // Once more, with sound in the middle of the fade: full level again and
    // a fresh fade at the next longest tail.
    buf[31] = T(1);
    EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, false));
    for (int i = 0; i < 33; ++i) fx.runStage(kDomainOversampled, buf, 32, true);
    EXPECT_LT(buf[31], T(0.01));
    buf[31] = T(1);
    EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, false));
    EXPECT_EQ(buf[0], T(0.01));
    EXPECT_EQ(t.restFadeDone, -1);
    EXPECT_FALSE(t.idle);
}

// A circuit that rings after each input sample: a sine of 40 samples a
// cycle that decays, crossing zero twice a cycle.
template <typename T>
class DecayingFx : public CFX<T> {
public:
    using CFX<T>::CFX;
    void processMain(T* buf, int n) override {
        for (int i = 0; i < n; ++i) {
            if (buf[i] != T(0)) k = 0;
            buf[i] = static_cast<T>(0.5 * std::pow(0.995, k) * std::sin(2.0 * M_PI * k / 40.0 + 0.3));
            ++k;
        }
    }
    void clearState(int) override { k = 1 << 20; }
    int k = 1 << 20;
};

// Where the ring turns idle does not follow the blocks: a ring that crosses
// zero is not quiet until a whole span of it is, and the block that holds
// that point plays nothing after it.
TYPED_TEST(FXTest, MainStageTurnsIdleAtTheSameSampleWhateverTheBlocks) {
    using T = TypeParam;
    constexpr int kLength = 6000;
    auto render = [this](int block, int* idleAt) {
        DecayingFx<T> fx(this->rates(), {});
        IdleTracker& t = fx.trackers[kDomainOversampled];
        t.tailSamples = 100;
        t.longestTailSamples = kLength;
        t.quietSpanSamples = 50;
        t.restFadeSamples = 80;
        std::vector<T> out(kLength, T(0));
        out[0] = T(1);
        *idleAt = -1;
        for (int pos = 0; pos < kLength; pos += block) {
            const int n = std::min(block, kLength - pos);
            fx.runStage(kDomainOversampled, out.data() + pos, n, pos > 0);
            if (t.idle && *idleAt < 0) *idleAt = pos + n;
        }
        return out;
    };
    int idleAt1 = 0;
    const std::vector<T> one = render(1, &idleAt1);
    // The ring falls below the rest level at about 3000 samples.
    ASSERT_GT(idleAt1, 2900);
    ASSERT_LT(idleAt1, 3300);
    for (int i = idleAt1 - 50; i < idleAt1; ++i) EXPECT_LE(std::abs(double(one[i])), kRestLevel) << i;
    for (const int block : {7, 64, 4096}) {
        int idleAt = 0;
        const std::vector<T> out = render(block, &idleAt);
        EXPECT_EQ(out, one) << "blocks of " << block;
        EXPECT_GE(idleAt, idleAt1) << "blocks of " << block;  // the end of the block that holds the point
        EXPECT_LT(idleAt, idleAt1 + block) << "blocks of " << block;
    }
}

TYPED_TEST(FXTest, StagesTheModuleLacksPassTheSilenceFlag) {
    using T = TypeParam;
    RecordingFx<T> fx(this->rates(), {});
    T buf[4] = {};
    EXPECT_TRUE(fx.runStage(kDomainHost, buf, 4, true));
    EXPECT_FALSE(fx.runStage(kDomainInternal, buf, 4, false));
    EXPECT_TRUE(fx.runOutputSections(buf, 4, true));
    EXPECT_EQ(fx.runs[0] + fx.runs[2], 0);
}

TYPED_TEST(FXTest, OutputSectionsTurnIdleWithoutClearing) {
    using T = TypeParam;
    CFX<T> fx(this->rates(), {});
    fx.flags = kFxOutputFilter;
    fx.outputLowPass.b0 = T(0.5);
    fx.outputLowPass.b1 = T(0.5);
    T buf[4] = {T(1), T(1), T(1), T(1)};
    fx.runOutputSections(buf, 4, false);
    EXPECT_FALSE(fx.runOutputSections(buf, 4, true));
    EXPECT_TRUE(fx.trackers[kFxOutputTracker].idle);
    EXPECT_NE(fx.outputLowPass.s, T(0));  // ran, and turning idle cleared nothing
    EXPECT_TRUE(fx.runOutputSections(buf, 4, true));
}

TYPED_TEST(FXTest, MakingADomainIdleClearsItOnlyWhenItRan) {
    using T = TypeParam;
    RecordingFx<T> fx(this->rates(), {});
    fx.makeDomainIdle(kDomainOversampled);
    EXPECT_EQ(fx.clears[kDomainOversampled], 0);
    T buf[4] = {};
    fx.runStage(kDomainOversampled, buf, 4, false);
    fx.makeDomainIdle(kDomainOversampled);
    EXPECT_EQ(fx.clears[kDomainOversampled], 1);
    EXPECT_TRUE(fx.trackers[kDomainOversampled].idle);
}

}  // namespace
}  // namespace Tolmer
