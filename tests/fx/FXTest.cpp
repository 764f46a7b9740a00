#include "fx/FX.h"

#include <gtest/gtest.h>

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
        EXPECT_FALSE(fx.runStage(d, buf, 8, false));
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
    EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, false));
    // 32, 64, 96 silent samples: still ringing; 128 >= 100: idle.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, true));
    EXPECT_TRUE(fx.trackers[kDomainOversampled].idle);
    EXPECT_EQ(fx.clears[kDomainOversampled], 1);
    EXPECT_TRUE(fx.runStage(kDomainOversampled, buf, 32, true));
    EXPECT_EQ(fx.runs[kDomainOversampled], 5);
    // Sound again: running with a fresh count.
    EXPECT_FALSE(fx.runStage(kDomainOversampled, buf, 32, false));
    EXPECT_EQ(fx.trackers[kDomainOversampled].silentCount, 0);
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
