/*
 * Plays one factory preset through the loaded plug-in module at a given host rate, for each of the
 * four up-sampling settings, once in double and once in float samples, on the same signal set.
 * playPreset sets up a Player, selects the program and then the up-sampling setting, flushing
 * after each so they arrive in that order, and plays the signal while checking that the output
 * stays finite. checkPresetAtRate measures the double output's peak, RMS and DC and its difference
 * from the float output, prints a row, records peak and RMS as test properties keyed by setting,
 * and checks them against fixed bounds.
 */
#include "support/PresetMatrix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/FactoryPresets.h"
#include "params/ParameterDefinitions.h"
#include "support/Listening.h"

namespace Tolmer::listening {

namespace {

// The signal set is 0.5 s long (0.15 s of plucks, 0.2 s of chord, 0.15 s of
// sweep): long enough for every stage to speak, short enough for the matrix.
constexpr double kPlucks = 0.15, kChord = 0.2, kSweep = 0.15;

// A player that fails to open returns an empty output, and the caller's size assertion then stops
// that preset.
template <typename T>
std::vector<double> playPreset(const TestHost::Module& module, int preset, double rate, int upSampling,
                               const std::vector<double>& x) {
    Player<T> player(module, rate);
    EXPECT_TRUE(player.ok());
    if (!player.ok()) return {};
    player.program(preset);
    player.flush();
    // Flushed separately from the program change so the up-sampling setting reaches the plug-in
    // after it.
    player.set(kParamUpSampling, upSampling);
    player.flush();
    bool finite = true;
    std::vector<double> y = player.play(x, {}, &finite);
    EXPECT_TRUE(finite) << (sizeof(T) == 8 ? "double" : "float");
    return y;
}

}  // namespace

void checkPresetAtRate(int preset, double rate) {
    TestHost::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    const SignalSet s = signalSet(rate, kPlucks, kChord, kSweep);
    const std::string name(factoryPresetNames[static_cast<size_t>(preset)]);
    for (int up = 0; up < 4; ++up) {
        SCOPED_TRACE(::testing::Message() << name << " at " << rate << " Hz, up-sampling "
                                          << upSamplingNames[static_cast<size_t>(up)]);
        // Both precisions play the same samples, so any difference comes from the sample type
        // alone.
        const std::vector<double> d = playPreset<double>(module, preset, rate, up, s.samples);
        const std::vector<double> f = playPreset<float>(module, preset, rate, up, s.samples);
        ASSERT_EQ(d.size(), s.samples.size());
        ASSERT_EQ(f.size(), s.samples.size());
        const double level = rms(d), top = peak(d), dc = std::abs(mean(d));
        // Measured against the signal's own level, so the -60 dB bound holds the same way for
        // quiet and loud presets.
        const double floatAgainstDouble = db(rmsDifference(d, f)) - db(level);
        std::printf("%-20s %6.0f Hz  %-13s peak %6.1f dBFS  rms %6.1f dBFS  dc %6.1f dBFS  float-double %6.1f dB\n",
                    name.c_str(), rate, std::string(upSamplingNames[static_cast<size_t>(up)]).c_str(), db(top),
                    db(level), db(dc), floatAgainstDouble);
        // Keys run up0 to up3, so each setting's peak and RMS are kept apart in the test's
        // recorded properties.
        const std::string key = "up" + std::to_string(up);
        ::testing::Test::RecordProperty(key + "_peak_dBFS", std::to_string(db(top)));
        ::testing::Test::RecordProperty(key + "_rms_dBFS", std::to_string(db(level)));
        EXPECT_GT(db(top), -40.0);
        EXPECT_LT(db(top), 6.0);
        EXPECT_LT(db(dc), -60.0);
        EXPECT_LT(floatAgainstDouble, -60.0);
    }
}

}  // namespace Tolmer::listening
