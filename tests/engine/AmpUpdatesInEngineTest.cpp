// The amp's parameters changed while audio runs through the whole engine:
// a bias-setting part settles the tubes under the change fade without a
// thump, and every part and knob swept from end to end gives no click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/DSPTestHarness.h"

namespace Tolmer {
namespace {

using testing::EngineHost;
using test::largestStep;

template <typename T>
class AmpUpdatesInEngine : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpUpdatesInEngine, SampleTypes);

constexpr int kRate = 48000;
constexpr int kBlock = 240;

// A sustained tone at -12 dBFS peak: 110 Hz with two weak harmonics.
template <typename T>
std::vector<T> tone(int n) {
    std::vector<double> x(static_cast<size_t>(n));
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int h = 1; h <= 3; ++h) s += std::sin(2.0 * M_PI * 110.0 * h * i / kRate) / (h * h * h);
        x[static_cast<size_t>(i)] = s;
        peak = std::max(peak, std::abs(s));
    }
    std::vector<T> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<T>(0.25 * x[i] / peak);
    return out;
}

// An engine at 48 kHz without up-sampling, gate, cabinet and ambience, so
// that what is heard is the amp and the change fade; the amp on a clean
// setting ("Ch.1 Low", LOUDNESS1 at 3), whose smooth output shows a click
// as a step far above its own.
template <typename T>
std::unique_ptr<EngineHost<T>> makeHost(int id = -1, double value = 0.0) {
    auto h = std::make_unique<EngineHost<T>>();
    h->preset(kParamUpSampling, 0);
    h->preset(kParamGateType, 0);
    h->preset(kParamCabinetSim, 0);
    h->preset(kParamAmbience, 0);
    h->preset(kParamChMode, kChMode1Low);
    h->preset(kParamLoudness1, 3.0);
    if (id >= 0) h->preset(id, value);
    h->prepare(kRate, kBlock);
    return h;
}

// Runs x in blocks of kBlock; before block b, change(b) may set parameters.
template <typename T, typename F>
std::vector<T> run(EngineHost<T>& h, const std::vector<T>& x, F change) {
    std::vector<T> out(x.size());
    for (size_t pos = 0, b = 0; pos < x.size(); pos += kBlock, ++b) {
        change(static_cast<int>(b));
        const int n = static_cast<int>(std::min<size_t>(kBlock, x.size() - pos));
        h.block(x.data() + pos, nullptr, out.data() + pos, nullptr, n);
    }
    return out;
}

template <typename T>
std::vector<double> toDouble(const std::vector<T>& v) {
    return std::vector<double>(v.begin(), v.end());
}

// A bias-setting part (or the channel mode) changed while a tone plays: the
// engine fades out, applies it, settles the stages and fades back in. Around
// the change the output stays within the fade's envelope of the tone as
// either setting plays it (the fade's gain is read off a pass-through engine
// given the same change), so the settling makes no thump.
TYPED_TEST(AmpUpdatesInEngine, BiasSettingChangesSettleUnderTheFade) {
    using T = TypeParam;
    struct Case {
        int id;
        double value;
    };
    const Case cases[] = {{kParamR1, 8.0}, {kParamR2, 0.5}, {kParamR11, 9.0},
                          {kParamR17, 10.0}, {kParamR20, 1.0}, {kParamChMode, kChMode1High}};
    const int n = kRate / 4;
    const std::vector<T> x = tone<T>(n);
    const int changeBlock = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " to " << c.value);
        auto held0 = makeHost<T>();
        auto held1 = makeHost<T>(c.id, c.value);
        const std::vector<double> a = toDouble(run(*held0, x, [](int) {}));
        const std::vector<double> b = toDouble(run(*held1, x, [](int) {}));

        auto changed = makeHost<T>();
        const std::vector<double> y =
            toDouble(run(*changed, x, [&](int blk) { if (blk == changeBlock) changed->set(c.id, c.value); }));

        // The fade's gain: a constant through an engine whose amp passes it.
        auto gauge = makeHost<T>();
        gauge->engine().amp.passAudioUnchanged(true);
        const std::vector<T> ones(static_cast<size_t>(n), T(1));
        const std::vector<double> g =
            toDouble(run(*gauge, ones, [&](int blk) { if (blk == changeBlock) gauge->set(c.id, c.value); }));
        ASSERT_LT(*std::min_element(g.begin(), g.end()), 1e-6);  // the fade reached its bottom

        const size_t from = static_cast<size_t>(changeBlock * kBlock);
        const size_t window = kRate / 200;  // 5 ms either side
        for (size_t i = from; i < y.size(); ++i) {
            ASSERT_TRUE(std::isfinite(y[i]));
            double p = 0.0;
            for (size_t k = (i > window ? i - window : 0); k < std::min(y.size(), i + window); ++k)
                p = std::max({p, std::abs(a[k]), std::abs(b[k])});
            ASSERT_LE(std::abs(y[i]), 1.25 * g[i] * p + 1e-4) << "sample " << i;
        }
        EXPECT_LE(largestStep(y, from), 2.0 * std::max(largestStep(a), largestStep(b)));
    }
}

// A new wiring redesigns every part of the amp. In short blocks that work
// goes in over several blocks while the output rests, silent, at the fade's
// bottom; then the fade rises and, once the amp's own half-second fade-in
// is over, the tone plays as with the setting held from the start.
TYPED_TEST(AmpUpdatesInEngine, NewWiringInShortBlocksGoesInOverSeveralBlocks) {
    using T = TypeParam;
    constexpr int kShort = 32;
    const int n = kRate * 6 / 5;
    const std::vector<T> x = tone<T>(n);
    auto changed = makeHost<T>();
    auto held = makeHost<T>(kParamR1, 8.0);
    std::vector<T> y(x.size()), z(x.size());
    const int changeAt = 100 * kShort;
    int stagedBlocks = 0;
    for (int pos = 0; pos < n; pos += kShort) {
        if (pos == changeAt) changed->set(kParamR1, 8.0);
        changed->block(x.data() + pos, nullptr, y.data() + pos, nullptr, kShort);
        held->block(x.data() + pos, nullptr, z.data() + pos, nullptr, kShort);
        if (changed->engine().settingsStaged()) ++stagedBlocks;
    }
    EXPECT_GE(stagedBlocks, 3);
    EXPECT_LE(stagedBlocks, 12);

    // Settings applied from outside the staged blocks (a silent block, a
    // reset) take what is staged at once, and the fade rises from there.
    auto cut = makeHost<T>();
    std::vector<T> w(kShort);
    for (int pos = 0; pos < changeAt + 40 * kShort && !cut->engine().settingsStaged(); pos += kShort) {
        if (pos == changeAt) cut->set(kParamR1, 8.0);
        cut->block(x.data() + pos, nullptr, w.data(), nullptr, kShort);
    }
    ASSERT_TRUE(cut->engine().settingsStaged());
    cut->engine().applyPendingSettings();
    EXPECT_FALSE(cut->engine().settingsStaged());
    EXPECT_TRUE(cut->engine().fade.gain.running);
    EXPECT_EQ(cut->engine().fade.gain.target, T(1));
    // Silent from the fade's bottom to the rise: at least the staged blocks.
    int silentRun = 0, longest = 0;
    for (int i = changeAt; i < n; ++i) {
        silentRun = y[static_cast<size_t>(i)] == T(0) ? silentRun + 1 : 0;
        longest = std::max(longest, silentRun);
    }
    EXPECT_GE(longest, stagedBlocks * kShort);
    // The last 0.1 s: as if the setting had been there all along.
    double difference = 0.0, peak = 0.0;
    for (size_t i = x.size() - kRate / 10; i < x.size(); ++i) {
        difference = std::max(difference, std::abs(static_cast<double>(y[i]) - static_cast<double>(z[i])));
        peak = std::max(peak, std::abs(static_cast<double>(z[i])));
    }
    EXPECT_GT(peak, 1e-3);
    EXPECT_LT(difference, 1e-3 * peak);
}

// Every part from its minimum to its maximum and every knob from 0 to 10,
// swept in steps while the tone plays: the output stays finite and its
// largest sample-to-sample step stays within twice the largest of the tone
// played with the setting held at either end.
TYPED_TEST(AmpUpdatesInEngine, SweepsOfEveryPartAndKnobGiveNoClick) {
    using T = TypeParam;
    const int steps = 24;
    const int n = (steps + 8) * kBlock;
    const std::vector<T> x = tone<T>(n);
    for (int id = kParamAttenuator; id <= kLastAmpParam; ++id) {
        const ParameterDefinition& def = parameterDefinitions[static_cast<size_t>(id)];
        if (def.notAvailable || def.kind != kParamKindRange) continue;
        SCOPED_TRACE(::testing::Message() << "id " << id << " " << def.name);
        auto lo = makeHost<T>(id, def.minValue);
        auto hi = makeHost<T>(id, def.maxValue);
        const double held = std::max(largestStep(toDouble(run(*lo, x, [](int) {}))),
                                     largestStep(toDouble(run(*hi, x, [](int) {}))));

        auto swept = makeHost<T>(id, def.minValue);
        const std::vector<double> y = toDouble(run(*swept, x, [&](int blk) {
            if (blk >= 4 && blk < 4 + steps)
                swept->set(id, def.minValue + (def.maxValue - def.minValue) * (blk - 3) / steps);
        }));
        for (double v : y) ASSERT_TRUE(std::isfinite(v));
        EXPECT_LE(largestStep(y), 2.0 * held);
    }
}

}  // namespace
}  // namespace Tolmer
