// The amp changed while a tone plays through the whole plug-in, as a host
// automates it: program changes between the factory presets, every amp knob,
// part and list jumped from one end to the other, and every knob and part
// swept from end to end. Around a change the
// output makes no click (its largest sample-to-sample step stays within
// twice that of the tone played with either setting held) and no level jump
// (its peak stays within the larger of the two held settings' peaks nearby,
// and once the change has settled it plays at the new setting's own level).
// A change of a bias-setting part ("Ch.Mode", R1, R2, R11, R17, R20) has the
// engine fade out, settle the tubes and fade in, and the amp then brings its
// output back over half a second; a jump of R18, R21 or VR8 moves the power
// stage's operating point, which the running circuit finds again by itself
// (its settle waits for the next fade or silence): those runs last long
// enough for that. The program changes play the presets' own room (the
// ambience); for the parameter jumps it is off, as it is no part of the amp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/FactoryPresets.h"
#include "params/ParameterDefinitions.h"
#include "support/Listening.h"

namespace Tolmer::listening {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = Player<float>::kBlock;
constexpr int kChangeBlock = 12;  // the change comes with this block (64 ms in)
constexpr int kShortRun = 64;     // 341 ms in all
constexpr int kLongRun = 150;     // 800 ms in all: the change, the fades and the amp's half-second fade-in

// Whether a change of the id moves the tubes' operating points.
bool movesTheOperatingPoint(int id) {
    const int route = parameterDefinitions[static_cast<size_t>(id)].route;
    return route == kRouteDeferred || route == kRouteDirectSettle;
}

// A sustained tone at -12 dBFS peak: 110 Hz with two weak harmonics.
std::vector<double> tone(int blocks) {
    std::vector<double> x(static_cast<size_t>(blocks * kBlock));
    for (size_t i = 0; i < x.size(); ++i) {
        double s = 0.0;
        for (int h = 1; h <= 3; ++h) s += std::sin(2.0 * M_PI * 110.0 * h * double(i) / kRate) / (h * h * h);
        x[i] = s;
    }
    normalise(x, kSignalPeak);
    return x;
}

using test::largestStep;

// One setting: a program, then plain values on top.
struct Setting {
    int program = 1;
    std::vector<std::pair<int, double>> values;
    bool room = false;  // the ambience as the program sets it, else off
};

template <typename T>
std::vector<double> play(const TestHost::Module& module, const Setting& from, const Setting* to, int blocks) {
    Player<T> player(module, kRate);
    EXPECT_TRUE(player.ok());
    player.program(from.program);
    if (!from.room) player.set(kParamAmbience, 0.0);
    player.flush();
    for (auto [id, v] : from.values) player.set(id, v);
    player.flush();
    bool finite = true;
    std::vector<double> y = player.play(tone(blocks), [&](int b) {
        if (b != kChangeBlock || !to) return;
        if (to->program != from.program) {
            player.program(to->program);
            if (!to->room) player.set(kParamAmbience, 0.0);
        }
        for (auto [id, v] : to->values) player.set(id, v);
    }, &finite);
    EXPECT_TRUE(finite);
    return y;
}

struct Verdict {
    double stepRatio;  // largest step after the change / largest step held
    double overshoot;  // dB of the largest peak over the held settings' nearby peaks
    double settled;    // dB of the settled level against the new setting's own (0 when both
                       // lie below -80 dBFS)
};

// Compares the changed run y with the two held runs a (old) and b (new).
Verdict judge(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& y) {
    const size_t change = static_cast<size_t>(kChangeBlock * kBlock);
    Verdict v{};
    v.stepRatio = largestStep(y, change, y.size()) /
                  std::max(largestStep(a, change, a.size()), largestStep(b, change, b.size()));
    // Peaks in 5 ms windows against the held runs' peaks within 5 ms of them.
    const size_t w = static_cast<size_t>(kRate / 200);
    v.overshoot = -100.0;
    for (size_t i = change; i + w <= y.size(); i += w) {
        const size_t lo = i > w ? i - w : 0, hi = std::min(y.size(), i + 2 * w);
        const double held = std::max(peak(a, lo, hi), peak(b, lo, hi));
        v.overshoot = std::max(v.overshoot, db(peak(y, i, i + w)) - db(held));
    }
    // The last 64 ms: the change and any fade are done.
    const size_t tail = y.size() - static_cast<size_t>(kRate * 0.064);
    const double now = db(rms(y, tail)), own = db(rms(b, tail));
    v.settled = std::max(now, -80.0) - std::max(own, -80.0);
    return v;
}

void expectSmooth(const Verdict& v) {
    EXPECT_LE(v.stepRatio, 2.0);
    EXPECT_LE(v.overshoot, 2.0);  // 1.26 times the held peaks
    EXPECT_NEAR(v.settled, 0.0, 1.0);
}

template <typename T>
class AmpChangesWhilePlaying : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpChangesWhilePlaying, SampleTypes);

// Every factory preset to the next and back (a cycle both ways).
TYPED_TEST(AmpChangesWhilePlaying, ProgramChangesBetweenThePresets) {
    using T = TypeParam;
    TestHost::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    std::vector<std::vector<double>> held(kNumFactoryPresets);
    for (int p = 1; p < kNumFactoryPresets; ++p)
        held[static_cast<size_t>(p)] = play<T>(module, Setting{p, {}, true}, nullptr, kLongRun);
    for (int p = 1; p < kNumFactoryPresets; ++p)
        for (int q : {p % (kNumFactoryPresets - 1) + 1, (p + kNumFactoryPresets - 3) % (kNumFactoryPresets - 1) + 1}) {
            SCOPED_TRACE(std::string(factoryPresetNames[static_cast<size_t>(p)]) + " to " +
                         std::string(factoryPresetNames[static_cast<size_t>(q)]));
            const Setting to{q, {}, true};
            const Verdict v = judge(held[static_cast<size_t>(p)], held[static_cast<size_t>(q)],
                                    play<T>(module, Setting{p, {}, true}, &to, kLongRun));
            std::printf("%-20s -> %-20s step x%.2f  overshoot %+5.1f dB  settled %+5.2f dB\n",
                        std::string(factoryPresetNames[static_cast<size_t>(p)]).c_str(),
                        std::string(factoryPresetNames[static_cast<size_t>(q)]).c_str(), v.stepRatio, v.overshoot,
                        v.settled);
            expectSmooth(v);
        }
}

// Every available amp parameter from its minimum to its maximum in one host
// change, and back, in the default preset ("1987X", high gain); and every
// knob and part swept from its minimum to its maximum over 24 blocks (one
// automation point a block, 128 ms): no click either, and no peak beyond
// 6 dB over the louder end (a setting in between may be louder than both
// ends, not much more).
TYPED_TEST(AmpChangesWhilePlaying, EveryAmpParameterJumpedAndSweptEndToEnd) {
    using T = TypeParam;
    // The heaviest run here (328 plays): under the sanitizers the 32-bit run
    // covers the same code, and the 64-bit one is left to the plain build.
    if (kSanitized && sizeof(T) == 8) GTEST_SKIP() << "64-bit jumps run in the build without sanitizers";
    TestHost::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    constexpr int kSweepBlocks = 24;
    for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
        const ParameterDefinition& def = parameterDefinitions[static_cast<size_t>(id)];
        if (def.notAvailable) continue;
        const Setting lo{1, {{id, def.minValue}}}, hi{1, {{id, def.maxValue}}};
        const int blocks = movesTheOperatingPoint(id) ? kLongRun : kShortRun;
        const std::vector<double> a = play<T>(module, lo, nullptr, blocks);
        const std::vector<double> b = play<T>(module, hi, nullptr, blocks);
        for (int up = 0; up < 2; ++up) {
            SCOPED_TRACE(::testing::Message() << "id " << id << " " << def.name << (up ? " up" : " down"));
            const Verdict v = up ? judge(a, b, play<T>(module, lo, &hi, blocks)) : judge(b, a, play<T>(module, hi, &lo, blocks));
            std::printf("%-18s %s step x%.2f  overshoot %+5.1f dB  settled %+5.2f dB\n",
                        std::string(def.name).c_str(), up ? "up  " : "down", v.stepRatio, v.overshoot, v.settled);
            expectSmooth(v);
        }
        if (def.kind != kParamKindRange || movesTheOperatingPoint(id)) continue;
        SCOPED_TRACE(::testing::Message() << "id " << id << " " << def.name << " swept");
        Player<T> player(module, kRate);
        player.program(1);
        player.set(kParamAmbience, 0.0);
        player.set(id, def.minValue);
        player.flush();
        bool finite = true;
        const std::vector<double> y = player.play(tone(kShortRun), [&](int blk) {
            const int k = blk - kChangeBlock + 1;
            if (k >= 1 && k <= kSweepBlocks) player.set(id, def.minValue + def.range * k / kSweepBlocks);
        }, &finite);
        EXPECT_TRUE(finite);
        const size_t change = static_cast<size_t>(kChangeBlock * kBlock);
        const double stepRatio = largestStep(y, change, y.size()) /
                                 std::max(largestStep(a, change, a.size()), largestStep(b, change, b.size()));
        const double over = db(peak(y, change)) - std::max(db(peak(a, change)), db(peak(b, change)));
        std::printf("%-18s swept step x%.2f  peak %+5.1f dB over the louder end\n", std::string(def.name).c_str(),
                    stepRatio, over);
        EXPECT_LE(stepRatio, 2.0);
        EXPECT_LE(over, 6.0);
    }
}

}  // namespace
}  // namespace Tolmer::listening
