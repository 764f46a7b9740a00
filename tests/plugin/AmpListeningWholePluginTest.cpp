// Listening checks through the whole plug-in (cabinet, gate and ambience in,
// as a host runs it) at 44.1, 48 and 96 kHz: distortion of a 220 Hz sine
// grows with LOUDNESS1 in a high-gain mode, BASS and TREBLE tilt the response
// at low drive, and aliasing of a 2.5 kHz sine in the highest-gain preset
// falls with every up-sampling step. Figures are printed for the notes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/FactoryPresets.h"
#include "params/ListValues.h"
#include "params/ParameterDefinitions.h"
#include "support/Listening.h"

namespace Tolmer::listening {
namespace {

class AtRate : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }
    TestHost::Module module;
};

// The analysis window: 0.2 s after 0.1 s of settling.
size_t from(double rate) { return static_cast<size_t>(0.1 * rate); }
size_t length(double rate) { return static_cast<size_t>(0.3 * rate); }

// A 220 Hz sine at -12 dBFS in "Ch.1 High": the harmonics grow against the
// fundamental as LOUDNESS1 opens, until the stages clip it nearly square (a
// square wave's harmonics lie at -6.4 dB) from about 2 on; from there they
// hold.
TEST_P(AtRate, DistortionGrowsWithLoudness1) {
    const double rate = GetParam();
    const std::vector<double> x = sine(rate, length(rate), 220.0, kSignalPeak);
    double previous = -1000.0;
    for (double loudness : {1.0, 1.5, 2.0, 4.0, 7.0, 10.0}) {
        Player<double> p(module, rate);
        p.set(kParamChMode, kChMode1High);
        p.set(kParamLoudness1, loudness);
        p.flush();
        const double h = harmonicsAgainstFundamental(p.play(x), from(rate), 0, 220.0, rate);
        std::printf("%6.0f Hz  LOUDNESS1 %4.1f: harmonics %6.1f dB against the fundamental\n", rate, loudness, h);
        if (loudness <= 2.0) EXPECT_GT(h, previous + 0.5) << loudness;
        else EXPECT_GT(h, previous - 1.0) << loudness;
        previous = h;
    }
}

TEST_P(AtRate, BassAndTrebleTiltTheResponseAtLowDrive) {
    const double rate = GetParam();
    // Three sines at -40 dBFS each: the amp stays near linear.
    std::vector<double> x = sine(rate, length(rate), 100.0, 0.01);
    for (double f : {1000.0, 4000.0}) {
        const std::vector<double> s = sine(rate, x.size(), f, 0.01);
        for (size_t i = 0; i < x.size(); ++i) x[i] += s[i];
    }
    auto against1k = [&](int id, double value, double f) {
        Player<double> p(module, rate);
        p.set(kParamChMode, kChMode1Low);
        p.set(kParamLoudness1, 2.0);
        p.set(id, value);
        p.flush();
        const std::vector<double> y = p.play(x);
        return db(magnitudeAt(y, from(rate), 0, f, rate)) - db(magnitudeAt(y, from(rate), 0, 1000.0, rate));
    };
    const double bass = against1k(kParamBass, 10.0, 100.0) - against1k(kParamBass, 0.0, 100.0);
    const double treble = against1k(kParamTreble, 10.0, 4000.0) - against1k(kParamTreble, 0.0, 4000.0);
    std::printf("%6.0f Hz  BASS 0 -> 10: 100 Hz against 1 kHz %+5.1f dB; TREBLE 0 -> 10: 4 kHz against 1 kHz %+5.1f dB\n",
                rate, bass, treble);
    EXPECT_GT(bass, 6.0);
    EXPECT_GT(treble, 6.0);
}

// A 2.5 kHz sine at -12 dBFS in "JCM800 2203", the preset with the most
// gain: the strongest component that is no harmonic of it, against the
// fundamental, for each up-sampling setting. Harmonics beyond the circuit's
// Nyquist fold back between the harmonics; more up-sampling leaves fewer. At
// 48 kHz every setting doubles the circuit's rate and takes off at least
// 3 dB; at 44.1 kHz the last step gains less, and at 96 kHz "Off" and
// "88.2/96kHz" both run the circuit at the host rate: there no setting may
// give more.
TEST_P(AtRate, AliasingFallsWithUpSampling) {
    const double rate = GetParam();
    const std::vector<double> x = sine(rate, length(rate), 2500.0, kSignalPeak);
    double previous = 1000.0;
    for (int up = 0; up < 4; ++up) {
        Player<double> p(module, rate);
        p.program(7);
        p.flush();
        p.set(kParamUpSampling, up);
        p.flush();
        double at = 0.0;
        const double level = strongestNonHarmonic(p.play(x), from(rate), 0, 2500.0, rate, 40.0, &at);
        std::printf("%6.0f Hz  up-sampling %-13s strongest non-harmonic component %6.1f dB (at %5.0f Hz)\n", rate,
                    std::string(upSamplingNames[static_cast<size_t>(up)]).c_str(), level, at);
        EXPECT_LT(level, previous - (rate == 48000.0 ? 3.0 : -0.5)) << up;
        previous = level;
    }
}

INSTANTIATE_TEST_SUITE_P(HostRates, AtRate, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "At" + std::to_string(static_cast<int>(info.param));
                         });

}  // namespace
}  // namespace Tolmer::listening
