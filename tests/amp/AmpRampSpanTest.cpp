// The circuit ticks its ramped sets only while one that its channel mode runs
// is moving and then runs on without the ticks: ramps that end inside a block
// give the same output however the host cuts its blocks, land on their
// targets after their length, and sets the mode does not run keep their
// ramps for when it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <vector>

#include "amp/AmpTestCircuit.h"
#include "amp/ChannelModes.h"

namespace Tolmer {
namespace {

using testing::AmpFixture;
using testing::kAllModes;
using testing::designWiredCircuit;
using testing::pluck;

template <typename T>
class AmpRampSpanTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpRampSpanTest, SampleTypes);

// The straight-through tap of a wired section moves from 1 to g.
template <typename T, int N, int M>
void rampTap(CRampedFilter<T, N, M>& f, T g) {
    f.coefs.setTarget(M, g);
}

// New targets on every set of the oversampled and internal domains, each a
// change a listener would hear, and the output fade from 0.5 to 1.5.
template <typename T>
void startRamps(C1987X<T>& a) {
    a.inputNetwork1.coefs.setTarget(1, T(0.8));
    a.inputNetwork2.coefs.setTarget(1, T(0.7));
    a.jumpNetwork.coefs.setTarget(2, T(0.9));
    a.jumpNetwork.coefs.setTarget(5, T(0.6));
    rampTap(a.cascadeCoupling, T(0.8));
    rampTap(a.lowInputSection, T(0.75));
    rampTap(a.highLowSection, T(0.85));
    rampTap(a.cascadeHighSection, T(0.9));
    rampTap(a.channelNetwork1, T(0.7));
    rampTap(a.jumpNetwork2, T(0.6));
    rampTap(a.channelNetwork2, T(0.8));
    rampTap(a.toneStack, T(0.9));
    rampTap(a.attenuatorNetwork, T(0.8));
    rampTap(a.powerNetworkA, T(0.9));
    rampTap(a.powerNetworkB, T(1.1));
    a.phaseInverter.coefs.setTarget(6, T(-0.4));
    for (auto& s : a.triodeStages) s.network.setTarget(2, s.network.current[2] * 0.8);
    a.powerTubeCurve.coefs.setTarget(0, a.powerTubeCurve.coefs.current[0] * T(0.95));
    a.postLowShelf.coefs.setTargets(T(-0.01), T(0.02), T(0.2), T(0.1));
    a.postHighShelf.coefs.setTargets(T(-0.2), T(0.05), T(-0.3), T(0.1));
    a.outputFade.begin(T(0.5), T(1.5));
}

// Calls f(ramp, k, bit) for the ramped sets of the oversampled domain, k
// counting them in the amp's own order.
template <typename T, typename F>
void forEachSet(C1987X<T>& a, F f) {
    int k = 0;
    for (uint32_t bit = 1; bit & kSetsAll; bit <<= 1)
        if (bit & kSetsOversampled)
            a.forEachSet(bit, [&](auto& owner) {
                // (The host-rate ramped value, not among them, has no coefficient arrays.)
                if constexpr (requires { std::size(rampOf(owner).current); }) f(rampOf(owner), k++, bit);
            });
}
constexpr int kSets = std::popcount(kSetsOversampled);

TYPED_TEST(AmpRampSpanTest, ARampThatOutlastsTheOthersStillLands) {
    using T = TypeParam;
    // Each set in turn ramps three times longer than the others: once the
    // others have landed, it must go on to its target, in every mode that
    // runs it (the sets its row names); a set the mode does not run stays
    // where it was.
    for (int mode : kAllModes) {
        AmpFixture<T> f(44100, 4);
        C1987X<T>& a = f.amp;
        designWiredCircuit(a, mode);
        std::vector<std::vector<double>> wired;  // holds a set of either sample type
        forEachSet(a, [&](auto& set, int, uint32_t) { wired.emplace_back(std::begin(set.current), std::end(set.current)); });
        for (int longSet = 0; longSet < kSets; ++longSet) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " set " << longSet);
            // Back to the wired circuit at rest, then the ramps.
            const RampLength<T> normal = RampLength<T>::fromSamples(T(353));
            const RampLength<T> longer = RampLength<T>::fromSamples(T(1059));
            forEachSet(a, [&](auto& set, int k, uint32_t) {
                const std::vector<double>& w = wired[static_cast<size_t>(k)];
                std::remove_cvref_t<decltype(set.current)> targets;
                std::copy(w.begin(), w.end(), std::begin(targets));
                set.setTargets(targets);
                set.finishAll();
                set.setLength(k == longSet ? longer : normal);
            });
            a.clearState(kDomainOversampled);
            startRamps(a);
            std::vector<T> x = pluck<T>(1100, 176400, 0.3);
            a.processMain(x.data(), 200);
            a.processMain(x.data() + 200, 900);
            // The sets that the mode's row names have landed; the others
            // were not ticked.
            const uint32_t runs = kSetsEveryMode | kChannelModes[static_cast<size_t>(mode)].sets;
            forEachSet(a, [&](auto& set, int k, uint32_t bit) {
                EXPECT_EQ(set.running == 0, (runs & bit) != 0) << "set " << k;
                for (int i = 0; i < static_cast<int>(sizeof(set.current) / sizeof(set.current[0])); ++i) {
                    if (set.isRunning(i)) {
                        EXPECT_EQ(set.count[i], 0) << "set " << k << " left half-way, coefficient " << i;
                    } else {
                        EXPECT_EQ(set.current[i], set.target[i]) << k << " " << i;
                    }
                }
            });
        }
    }
}

TYPED_TEST(AmpRampSpanTest, RampsEndingInsideABlockGiveTheSameOutputHoweverTheBlocksAreCut) {
    using T = TypeParam;
    for (int mode : kAllModes) {
        SCOPED_TRACE(mode);
        AmpFixture<T> one(44100, 4), cut(44100, 4);
        designWiredCircuit(one.amp, mode);
        designWiredCircuit(cut.amp, mode);
        startRamps(one.amp);
        startRamps(cut.amp);
        // The fade ramps over half a second at the internal rate: keep it short
        // here so that both stages switch from ramping to still inside the run.
        for (C1987X<T>* a : {&one.amp, &cut.amp}) a->outputFade.setLength(RampLength<T>::fromSamples(T(700)));
        for (C1987X<T>* a : {&one.amp, &cut.amp}) a->outputFade.begin(T(0.5), T(1.5));

        std::vector<T> x = pluck<T>(3000, 176400, 0.3);
        std::vector<T> y = x;
        one.amp.processMain(x.data(), 3000);
        one.amp.processPost(x.data(), 3000);
        for (int i = 0, n = 1; i < 3000; i += n, n = n * 5 % 181 + 1) {
            const int m = std::min(n, 3000 - i);
            cut.amp.processMain(y.data() + i, m);
            cut.amp.processPost(y.data() + i, m);
        }
        for (int i = 0; i < 3000; ++i) ASSERT_EQ(x[i], y[i]) << i;
        EXPECT_EQ(one.amp.toneStack.coefs.current[4], T(0.9));
        EXPECT_EQ(one.amp.postHighShelf.coefs.running, 0u);
        EXPECT_EQ(one.amp.outputFade.current, T(1.5));
    }
}

TYPED_TEST(AmpRampSpanTest, RampsLandOnTheirTargetsAfterTheirLength) {
    using T = TypeParam;
    AmpFixture<T> f(44100, 4);
    C1987X<T>& a = f.amp;
    designWiredCircuit(a, kChModeJump);
    startRamps(a);
    const int length = a.toneStack.coefs.length[4];
    ASSERT_GT(length, 300);  // 2 ms at 176.4 kHz
    std::vector<T> x = pluck<T>(length + 200, 176400, 0.3);
    a.processMain(x.data(), length - 1);
    EXPECT_TRUE(a.toneStack.coefs.isRunning(4));
    EXPECT_TRUE(a.channelNetwork1.coefs.isRunning(5));
    a.processMain(x.data() + length - 1, 1);
    EXPECT_FALSE(a.toneStack.coefs.isRunning(4));
    EXPECT_EQ(a.toneStack.coefs.current[4], T(0.9));
    EXPECT_EQ(a.channelNetwork1.coefs.current[5], T(0.7));
    EXPECT_EQ(a.phaseInverter.coefs.current[6], T(-0.4));
    a.processMain(x.data() + length, 200);
    EXPECT_EQ(a.toneStack.coefs.current[4], T(0.9));
    EXPECT_TRUE(std::isfinite(x.back()));
}

TYPED_TEST(AmpRampSpanTest, SetsTheModeDoesNotRunKeepTheirRampsForLater) {
    using T = TypeParam;
    AmpFixture<T> f(44100, 4);
    C1987X<T>& a = f.amp;
    designWiredCircuit(a, kChModeJump);
    startRamps(a);
    std::vector<T> x = pluck<T>(2000, 176400, 0.3);
    a.processMain(x.data(), 1000);
    // Jump runs neither the channel-2 network nor the cascade sections.
    EXPECT_EQ(a.toneStack.coefs.running, 0u);
    EXPECT_TRUE(a.channelNetwork2.coefs.isRunning(6));
    EXPECT_EQ(a.channelNetwork2.coefs.count[6], 0);
    EXPECT_EQ(a.channelNetwork2.coefs.current[6], T(1));
    EXPECT_TRUE(a.cascadeCoupling.coefs.isRunning(2));

    // In channel 2 the network ramps from where it stood and lands.
    a.channelMode = kChMode2High;
    a.processMain(x.data() + 1000, 10);
    EXPECT_GT(a.channelNetwork2.coefs.current[6], T(0.8));
    EXPECT_LT(a.channelNetwork2.coefs.current[6], T(1));
    a.processMain(x.data() + 1010, 990);
    EXPECT_EQ(a.channelNetwork2.coefs.running, 0u);
    EXPECT_EQ(a.channelNetwork2.coefs.current[6], T(0.8));
}

}  // namespace
}  // namespace Tolmer
