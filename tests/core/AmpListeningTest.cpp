// Listening checks of the whole amp through the engine, with the factory
// presets: every preset plays finite and without DC, float and double agree,
// the presets sound different from each other, distortion grows with
// LOUDNESS1, and the tone controls act. Figures are printed for the notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/FactoryPresets.h"
#include "engine/DSPTestHarness.h"
#include "support/Signals.h"

namespace Tolmer {
namespace {

using testing::EngineHost;

constexpr int kRate = 48000;

// A strummed chord of plucked strings (E2 A2 D3 G3 B3 E4, 12 ms apart), at
// -12 dBFS peak.
std::vector<double> chord(int n) {
    const double f[6] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    for (int s = 0; s < 6; ++s) {
        const int start = s * kRate * 12 / 1000;
        for (int i = start; i < n; ++i) {
            const double t = double(i - start) / kRate;
            double v = 0.0;
            for (int h = 1; h <= 8; ++h) v += std::sin(2.0 * M_PI * f[s] * h * t) / h;
            x[static_cast<size_t>(i)] += std::exp(-3.0 * t) * v;
        }
    }
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    for (double& v : x) v *= 0.25 / peak;
    return x;
}

std::vector<double> sine(int n, double freq, double amplitude = 0.25) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = amplitude * std::sin(2.0 * M_PI * freq * i / kRate);
    return x;
}

// Plays x through an engine at 48 kHz with preset row p (0: the defaults)
// and the given changes on top.
template <typename T>
std::vector<double> play(const std::vector<double>& x, int p, std::vector<std::pair<int, double>> changes = {}) {
    EngineHost<T> h;
    if (p > 0) {
        const FactoryPresetRow& row = factoryPresetTable()[static_cast<size_t>(p)];
        for (int id = 1; id < kNumPresetColumns; ++id)
            if (id != kParamInput && !parameterDefinitions[static_cast<size_t>(id)].notAvailable)
                h.preset(id, row[static_cast<size_t>(id)]);
    }
    h.preset(kParamAmbience, 0);
    h.preset(kParamGateType, 0);
    for (auto [id, v] : changes) h.preset(id, v);
    h.prepare(kRate, 256);
    std::vector<T> in(x.begin(), x.end());
    const std::vector<T> out = h.runMono(in, {256});
    return std::vector<double>(out.begin(), out.end());
}

double rms(const std::vector<double>& y, size_t from = 0) {
    double s = 0.0;
    for (size_t i = from; i < y.size(); ++i) s += y[i] * y[i];
    return std::sqrt(s / double(y.size() - from));
}

double db(double v) { return 20.0 * std::log10(std::max(v, 1e-30)); }

// Levels of the third-octave bands from 80 Hz to 10 kHz, in dB.
std::vector<double> bands(const std::vector<double>& y, size_t from) {
    std::vector<double> b;
    for (double f = 80.0; f < 10000.0; f *= 1.2599) {
        double e = 0.0;
        for (double g = f / 1.12; g < f * 1.12; g *= 1.02)
            e += std::norm(test::dftAt(y.data() + from, y.size() - from, g / kRate));
        b.push_back(10.0 * std::log10(e + 1e-30));
    }
    return b;
}

TEST(AmpListening, FactoryPresetsPlayFiniteWithoutDcAndFloatAgreesWithDouble) {
    const int n = kRate / 2;
    const std::vector<double> x = chord(n);
    std::vector<std::vector<double>> spectra;
    for (int p = 1; p < kNumFactoryPresets; ++p) {
        SCOPED_TRACE(factoryPresetNames[static_cast<size_t>(p)]);
        const std::vector<double> d = play<double>(x, p);
        const std::vector<double> f = play<float>(x, p);
        double peak = 0.0, mean = 0.0, diff = 0.0;
        for (size_t i = 0; i < d.size(); ++i) {
            ASSERT_TRUE(std::isfinite(d[i]) && std::isfinite(f[i])) << i;
            peak = std::max(peak, std::abs(d[i]));
            mean += d[i];
            diff += (d[i] - f[i]) * (d[i] - f[i]);
        }
        mean /= double(d.size());
        diff = std::sqrt(diff / double(d.size()));
        const double level = rms(d);
        std::printf("%-20s peak %6.1f dBFS  rms %6.1f dBFS  dc %6.1f dBFS  float-double %6.1f dB\n",
                    std::string(factoryPresetNames[static_cast<size_t>(p)]).c_str(), db(peak), db(level), db(std::abs(mean)),
                    db(diff) - db(level));
        EXPECT_GT(peak, 0.0);
        EXPECT_LT(db(std::abs(mean)), -60.0);
        EXPECT_LT(db(diff) - db(level), -60.0);
        std::vector<double> b = bands(d, static_cast<size_t>(kRate / 10));
        const double top = *std::max_element(b.begin(), b.end());
        for (double& v : b) v -= top;  // level-matched
        spectra.push_back(b);
    }
    // How far apart the presets' level-matched spectra lie (figures only:
    // "1987X" and "Bassman Tone Stack", "JMP 1987" and "JCM800 2203" come
    // within 3 dB of each other on this chord).
    for (size_t i = 0; i < spectra.size(); ++i)
        for (size_t j = i + 1; j < spectra.size(); ++j) {
            double most = 0.0;
            for (size_t k = 0; k < spectra[i].size(); ++k) most = std::max(most, std::abs(spectra[i][k] - spectra[j][k]));
            std::printf("presets %zu and %zu: largest band difference %4.1f dB\n", i + 1, j + 1, most);
            EXPECT_GT(most, 1.0) << "presets " << i + 1 << " and " << j + 1;
        }
}

// Harmonics of a 220 Hz sine against its fundamental, in dB.
double distortion(const std::vector<double>& y) {
    const size_t from = static_cast<size_t>(kRate / 5);
    const double f0 = std::abs(test::dftAt(y.data() + from, y.size() - from, 220.0 / kRate));
    double h = 0.0;
    for (int k = 2; k <= 10; ++k) h += std::norm(test::dftAt(y.data() + from, y.size() - from, 220.0 * k / kRate));
    return db(std::sqrt(h)) - db(f0);
}

TEST(AmpListening, DistortionGrowsWithLoudness1) {
    const std::vector<double> x = sine(kRate / 2, 220.0);
    double previous = -1000.0;
    for (double loudness : {1.0, 4.0, 7.0, 10.0}) {
        const double thd = distortion(play<double>(
            x, 0, {{kParamChMode, kChMode1High}, {kParamLoudness1, loudness}, {kParamCabinetSim, 0}}));
        std::printf("LOUDNESS1 %4.1f: harmonics %6.1f dB\n", loudness, thd);
        // Beyond 7 the stages are saturated and the harmonics stay level.
        if (loudness <= 7.0) EXPECT_GT(thd, previous) << loudness;
        else EXPECT_GT(thd, previous - 0.5) << loudness;
        previous = thd;
    }
}

TEST(AmpListening, ToneControlsAct) {
    auto ratio = [](const std::vector<double>& y, double f) {
        const size_t from = static_cast<size_t>(kRate / 5);
        return db(std::abs(test::dftAt(y.data() + from, y.size() - from, f / kRate))) -
               db(std::abs(test::dftAt(y.data() + from, y.size() - from, 1000.0 / kRate)));
    };
    std::vector<double> x = sine(kRate / 2, 100.0, 0.01);
    const std::vector<double> x1 = sine(kRate / 2, 1000.0, 0.01);
    const std::vector<double> x4 = sine(kRate / 2, 4000.0, 0.01);
    for (size_t i = 0; i < x.size(); ++i) x[i] += x1[i] + x4[i];
    const std::vector<std::pair<int, double>> clean = {{kParamChMode, kChMode1Low}, {kParamLoudness1, 2.0}, {kParamCabinetSim, 0}};
    auto with = [&](int id, double v) {
        auto c = clean;
        c.push_back({id, v});
        return play<double>(x, 0, c);
    };
    const double bass = ratio(with(kParamBass, 10.0), 100.0) - ratio(with(kParamBass, 0.0), 100.0);
    const double treble = ratio(with(kParamTreble, 10.0), 4000.0) - ratio(with(kParamTreble, 0.0), 4000.0);
    std::printf("BASS 0 -> 10: 100 Hz against 1 kHz %+5.1f dB; TREBLE 0 -> 10: 4 kHz against 1 kHz %+5.1f dB\n", bass, treble);
    EXPECT_GT(bass, 3.0);
    EXPECT_GT(treble, 3.0);
}

// A 2.5 kHz sine at -12 dBFS in "JCM800 2203", the cabinet off: the
// strongest component that is no harmonic of it (aliases of the harmonics
// beyond the oversampled Nyquist fold there), against the fundamental, for
// each up-sampling setting at 48 kHz. More up-sampling gives less.
TEST(AmpListening, AliasingFallsWithUpSampling) {
    const int n = kRate / 2;
    const std::vector<double> x = sine(n, 2500.0);
    double previous = 1000.0;
    for (int setting = 0; setting <= 3; ++setting) {
        std::vector<double> y = play<double>(x, 7, {{kParamUpSampling, setting}, {kParamCabinetSim, 0}});
        const size_t from = static_cast<size_t>(kRate / 4);
        const size_t m = y.size() - from;
        std::vector<double> w(m);
        for (size_t i = 0; i < m; ++i) w[i] = y[from + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(m)));
        const double f0 = std::abs(test::dftAt(w.data(), m, 2500.0 / kRate));
        double worst = 0.0;
        for (double f = 40.0; f < 20000.0; f += 10.0) {
            const double k = f / 2500.0;
            if (std::abs(k - std::round(k)) * 2500.0 < 40.0) continue;
            worst = std::max(worst, std::abs(test::dftAt(w.data(), m, f / kRate)));
        }
        const double level = db(worst) - db(f0);
        std::printf("up-sampling %d: strongest non-harmonic component %6.1f dB against the fundamental\n", setting, level);
        EXPECT_LT(level, previous) << setting;
        previous = level;
    }
}

}  // namespace
}  // namespace Tolmer
