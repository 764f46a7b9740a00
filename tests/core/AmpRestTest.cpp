// Waking from silence: after two seconds of digital silence, in which the chain
// falls idle, a note comes out as it would from an instance that never went
// idle, and nothing comes out before it (the amp rests where silence settles
// it, so the block that holds the pick attack starts silent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/FactoryPresets.h"
#include "engine/DSPTestHarness.h"
#include "support/CaseNames.h"

namespace {

using namespace Tolmer;
using Tolmer::testing::EngineHost;

struct RestCase {
    int preset;        // factory preset row; 0 keeps the defaults
    int mode;          // "Ch.Mode", or -1 for the preset's own
    int presenceType;  // "Presence Type", or -1 for the preset's own
    int rate;
    int upSampling;
};

constexpr int kBlock = 256;
constexpr int kOnsetInBlock = 100;

// A plucked note: two partials that decay, non-zero from its first sample.
double note(int i, int rate) {
    const double t = static_cast<double>(i) / rate;
    return 0.3 * std::exp(-t / 0.3) * (std::sin(2.0 * M_PI * 110.0 * t + 0.5) + 0.5 * std::sin(2.0 * M_PI * 220.0 * t + 1.0));
}

// A note of 0.3 s before the silence.
size_t leadIn(int rate) { return static_cast<size_t>(rate) * 3 / 10; }

template <typename T>
struct Render {
    std::vector<T> out;
    bool idleBeforeOnset = false;
};

// The preset, channel mode and presence type arrive after activation, as a
// host's preset load does; then a note, two seconds of silence and the
// note again. The room and the gate are off: a room that wakes fades its
// lines in again, and a gate keeps its detectors where they were when it
// fell idle, both by design; the amp is what is asked here.
template <typename T>
Render<T> render(const RestCase& c, size_t onset, bool neverIdle) {
    EngineHost<T> h;
    h.neverIdle = neverIdle;
    h.preset(kParamUpSampling, c.upSampling);
    h.prepare(c.rate, kBlock);
    if (c.preset > 0) {
        const FactoryPresetRow& row = factoryPresetTable()[static_cast<size_t>(c.preset)];
        for (int id = 1; id < kNumPresetColumns; ++id)
            if (isPresetLoadedId(id) && id != kParamUpSampling) h.set(id, row[static_cast<size_t>(id)]);
    }
    h.set(kParamAmbience, 0.0);
    h.set(kParamGateType, kGateTypeOff);
    if (c.mode >= 0) h.set(kParamChMode, c.mode);
    if (c.presenceType >= 0) h.set(kParamPresenceType, c.presenceType);

    const size_t length = onset + static_cast<size_t>(c.rate / 20);
    std::vector<T> in(length, T(0));
    for (size_t i = 0; i < leadIn(c.rate); ++i) in[i] = static_cast<T>(note(static_cast<int>(i), c.rate));
    for (size_t i = onset; i < length; ++i) in[i] = static_cast<T>(note(static_cast<int>(i - onset), c.rate));

    Render<T> r;
    r.out.assign(length, T(0));
    for (size_t pos = 0; pos < length; pos += kBlock) {
        if (pos + kBlock > onset && pos <= onset) r.idleBeforeOnset = h.engine().amp.trackers[kDomainOversampled].idle;
        h.block(in.data() + pos, nullptr, r.out.data() + pos, nullptr, static_cast<int>(std::min<size_t>(kBlock, length - pos)));
    }
    return r;
}

// The note's onset: in the middle of a block, after the lead-in and two
// seconds of silence.
size_t onsetOf(const RestCase& c) {
    const size_t silence = leadIn(c.rate) + 2 * static_cast<size_t>(c.rate);
    return (silence + kBlock - 1) / kBlock * kBlock + kOnsetInBlock;
}

// awake: the same input through a double instance that never went idle,
// the most exact account of what the amp plays there.
template <typename T>
void checkWake(const RestCase& c, const Render<double>& awake) {
    const size_t onset = onsetOf(c);
    const Render<T> woken = render<T>(c, onset, false);
    const char* type = sizeof(T) == 4 ? "float" : "double";
    EXPECT_TRUE(woken.idleBeforeOnset) << type;

    // The last half second before the note (the chain idle) and the block
    // that holds its onset, up to it.
    const double before = test::peak(woken.out, onset - static_cast<size_t>(c.rate / 2), onset);
    EXPECT_LT(before, std::pow(10.0, -120.0 / 20.0)) << type << ": " << 20.0 * std::log10(before) << " dBFS before the note";

    // The first 50 ms of the note.
    double notePeak = 0.0, difference = 0.0;
    for (size_t i = onset; i < woken.out.size(); ++i) {
        notePeak = std::max(notePeak, std::abs(awake.out[i]));
        difference = std::max(difference, std::abs(static_cast<double>(woken.out[i]) - awake.out[i]));
    }
    // A channel turned all the way down plays nothing in either.
    EXPECT_LT(difference, std::max(notePeak * 1e-3, 1e-5))
        << type << ": " << 20.0 * std::log10(difference) << " dBFS apart, the note peaks at " << 20.0 * std::log10(notePeak);
}

class AmpRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(AmpRest, WakesFromSilenceAsIfNeverIdle) {
    const Render<double> awake = render<double>(GetParam(), onsetOf(GetParam()), true);
    checkWake<float>(GetParam(), awake);
    checkWake<double>(GetParam(), awake);
}

std::string restCaseName(const ::testing::TestParamInfo<RestCase>& info) {
    const RestCase& c = info.param;
    std::string name = "preset";
    name += std::to_string(c.preset);
    if (c.mode >= 0) name.append("_mode").append(std::to_string(c.mode));
    if (c.presenceType >= 0) name.append("_presence").append(std::to_string(c.presenceType));
    name.append("_").append(std::to_string(c.rate)).append("_up").append(std::to_string(c.upSampling));
    return TestHost::indexedName(info.index, name);
}

// Every preset in every channel mode at 48 kHz with the default up-sampling;
// the two presence types at every rate and up-sampling setting.
std::vector<RestCase> restCases() {
    std::vector<RestCase> cases;
    for (int preset = 0; preset < kNumFactoryPresets; ++preset)
        for (int mode = 0; mode < kNumChannelModes; ++mode) cases.push_back({preset, mode, -1, 48000, 2});
    for (int presenceType = 0; presenceType < 2; ++presenceType)
        for (int rate : {44100, 48000, 96000, 192000})
            for (int up = 0; up < 4; ++up) cases.push_back({presenceType == 0 ? 7 : 4, -1, presenceType, rate, up});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, AmpRest, ::testing::ValuesIn(restCases()), restCaseName);

}  // namespace
