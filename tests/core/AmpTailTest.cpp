// Notes fade into silence: a decaying note, then three seconds of digital
// silence, through every factory preset at 44.1, 48 and 96 kHz with the
// up-sampling off, at "176.4/192kHz" and at "352.8/384kHz", with the
// preset's own Ambience and with none, in 32-bit and in 64-bit samples.
// After the input falls silent the output only falls (no 10 ms window
// peaks more than 6 dB above the ones before it: no burst when the chain
// goes idle), the float tail keeps to the double one until that is below
// -100 dBFS (no tail that stalls in float), and within 2.5 s the output is
// below -120 dBFS and the chain idle. (With the room on, the chain turns
// idle a second later: the room runs its one-second tail on the silence the
// cabinet hands it once its own tail, 65472 internal-rate samples, is over.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/FactoryPresets.h"
#include "engine/DSPTestHarness.h"
#include "support/CaseNames.h"

namespace {

using namespace Tolmer;
using Tolmer::testing::EngineHost;

struct TailCase {
    int preset;  // factory preset row; row 0 loads nothing and plays the defaults
    int rate;
    int upSampling;
};

constexpr int kBlock = 256;

// A plucked note of half a second, two partials that decay.
double note(size_t i, int rate) {
    const double t = static_cast<double>(i) / rate;
    return 0.3 * std::exp(-t / 0.3) * (std::sin(2.0 * M_PI * 110.0 * t + 0.5) + 0.5 * std::sin(2.0 * M_PI * 220.0 * t + 1.0));
}
size_t noteLength(int rate) { return static_cast<size_t>(rate) / 2; }

// Below this a window's level is rounding of the last bits, not a tail:
// rises there are not heard.
constexpr double kRiseFloorDb = -140.0;
// A 10 ms window is held against the loudest of the windows in the 30 ms
// before it: a tail whose lowest partials beat (the room's, or the
// circuit's near 50 Hz) can leave one window in a dip 7 dB below its
// neighbours, in float and double alike; a burst rises far above all three.
constexpr size_t kRiseWindowsBefore = 3;

inline double db(double v) { return v > 0.0 ? 20.0 * std::log10(v) : -1000.0; }

struct Render {
    std::vector<double> out;  // the larger magnitude of the two output channels
    bool idleBy = false;      // the chain idle by idleAfter(...)
};

// When the chain must be idle, in samples after the input fell silent.
size_t idleAfter(int rate, bool ambienceOff) { return static_cast<size_t>(rate) * (ambienceOff ? 25 : 35) / 10; }

// The preset arrives after activation, as a host's preset load does;
// stereo out, so that the room runs as a host plays it.
template <typename T>
Render render(const TailCase& c, bool ambienceOff) {
    EngineHost<T> h;
    h.preset(kParamUpSampling, c.upSampling);
    h.prepare(c.rate, kBlock);
    const FactoryPresetRow& row = factoryPresetTable()[static_cast<size_t>(c.preset)];
    if (isLoadablePreset(c.preset))
        for (int id = 1; id < kNumPresetColumns; ++id)
            if (isPresetLoadedId(id) && id != kParamUpSampling) h.set(id, row[static_cast<size_t>(id)]);
    if (ambienceOff) h.set(kParamAmbience, 0.0);

    const size_t silentFrom = noteLength(c.rate);
    const size_t idleBy = silentFrom + idleAfter(c.rate, ambienceOff);
    const size_t length = std::max(silentFrom + 3 * static_cast<size_t>(c.rate), idleBy);
    std::vector<T> in(length, T(0)), left(length), right(length);
    for (size_t i = 0; i < silentFrom; ++i) in[i] = static_cast<T>(note(i, c.rate));

    Render r;
    for (size_t pos = 0; pos < length; pos += kBlock) {
        const int n = static_cast<int>(std::min<size_t>(kBlock, length - pos));
        h.block(in.data() + pos, nullptr, left.data() + pos, right.data() + pos, n);
        if (pos + static_cast<size_t>(n) <= idleBy) r.idleBy = (h.silence & kSilentStage) != 0;
    }
    r.out.resize(length);
    for (size_t i = 0; i < length; ++i)
        r.out[i] = std::max(std::abs(static_cast<double>(left[i])), std::abs(static_cast<double>(right[i])));
    return r;
}

// Peaks of consecutive windows of w samples from `from` on.
std::vector<double> windowPeaks(const std::vector<double>& x, size_t from, size_t w) {
    std::vector<double> peaks;
    for (size_t s = from; s + w <= x.size(); s += w) peaks.push_back(*std::max_element(x.begin() + s, x.begin() + s + w));
    return peaks;
}

// (a) and (c) for one render.
void checkFading(const Render& r, const TailCase& c, const std::string& what) {
    const size_t silentFrom = noteLength(c.rate);
    const std::vector<double> peaks = windowPeaks(r.out, silentFrom, static_cast<size_t>(c.rate) / 100);
    for (size_t k = 1; k < peaks.size(); ++k) {
        if (db(peaks[k]) < kRiseFloorDb) continue;
        const double before = *std::max_element(peaks.begin() + static_cast<long>(k - std::min(k, kRiseWindowsBefore)),
                                                peaks.begin() + static_cast<long>(k));
        EXPECT_LE(db(peaks[k]), db(before) + 6.0)
            << what << ": the 10 ms window " << k * 10 << " ms after the note rises from " << db(before) << " to "
            << db(peaks[k]) << " dBFS";
    }
    const size_t quietFrom = silentFrom + static_cast<size_t>(c.rate) * 5 / 2;
    const double late = *std::max_element(r.out.begin() + static_cast<long>(quietFrom), r.out.end());
    EXPECT_LT(db(late), -120.0) << what << ": 2.5 s after the note";
    EXPECT_TRUE(r.idleBy) << what << ": the chain is not idle in time";
}

// (b): float's 50 ms windows against double's until double's are below
// -100 dBFS.
void checkFloatFollowsDouble(const Render& f, const Render& d, const TailCase& c, const char* what) {
    const size_t silentFrom = noteLength(c.rate);
    const size_t w = static_cast<size_t>(c.rate) / 20;
    const std::vector<double> pf = windowPeaks(f.out, silentFrom, w), pd = windowPeaks(d.out, silentFrom, w);
    for (size_t k = 0; k < pd.size() && db(pd[k]) >= -100.0; ++k)
        EXPECT_NEAR(db(pf[k]), db(pd[k]), 6.0) << what << ": the 50 ms window " << k * 50 << " ms after the note";
}

class AmpTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(AmpTail, FadesIntoSilenceAndGoesIdleQuietly) {
    const TailCase& c = GetParam();
    for (bool ambienceOff : {false, true}) {
        const char* what = ambienceOff ? "Ambience 0" : "the preset's Ambience";
        const Render f = render<float>(c, ambienceOff);
        const Render d = render<double>(c, ambienceOff);
        checkFading(f, c, std::string("float, ") + what);
        checkFading(d, c, std::string("double, ") + what);
        checkFloatFollowsDouble(f, d, c, what);
    }
}

std::string tailCaseName(const ::testing::TestParamInfo<TailCase>& info) {
    const TailCase& c = info.param;
    std::ostringstream name;
    name << factoryPresetNames[static_cast<size_t>(c.preset)] << "_" << c.rate << "_up" << c.upSampling;
    return TestHost::indexedName(info.index, name.str());
}

std::vector<TailCase> tailCases() {
    std::vector<TailCase> cases;
    for (int preset = 0; preset < kNumFactoryPresets; ++preset)
        for (int rate : {44100, 48000, 96000})
            for (int upSampling : {0, 2, 3}) cases.push_back({preset, rate, upSampling});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, AmpTail, ::testing::ValuesIn(tailCases()), tailCaseName);

}  // namespace
