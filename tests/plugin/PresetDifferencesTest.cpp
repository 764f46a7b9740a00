// The seven factory presets sound like different amplifiers: through the
// whole plug-in at 48 kHz, each pair's level-matched spectra differ by more
// than 3 dB somewhere, on some part of the test signal set played hard
// (-12 dBFS peak) or softly (-30 dBFS peak, where the presets' gain
// structures part: one cleans up where another still saturates).
//
// "Bassman Tone Stack" differs from "1987X" in four tone-stack parts only
// (slope resistor 56k for 33k, treble capacitor 250p for 470p, bass and
// middle capacitors 20n for 22n). At the presets' knobs that network cuts the
// mids by up to 4.5 dB more, a difference curve that spans 3.5 dB over the
// band the cabinet passes, so level matching leaves about 2 dB either way
// when the amp is driven hard; it shows plainly played softly, and at low
// drive the whole plug-in changes exactly as the tone-stack circuit does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/FactoryPresets.h"
#include "params/ListValues.h"
#include "params/ParameterDefinitions.h"
#include "support/Listening.h"
#include "support/SectionResponse.h"

namespace Tolmer::listening {
namespace {

constexpr double kRate = 48000.0;


// Band spectra from 80 Hz to 10 kHz of each part of the signal set, each
// part's first 25 ms left out: third octaves for the plucks and the chord
// (whose partials are few), sixth octaves for the sweep (which excites every
// band alike). A band more than 30 dB under the part's loudest counts at that
// floor: it is masked, and its estimate is mostly the window's leakage.
using PartSpectra = std::vector<std::vector<double>>;

PartSpectra spectra(const TestHost::Module& module, int preset, double level) {
    SignalSet s = signalSet(kRate, 0.15, 0.2, 0.15);
    for (double& v : s.samples) v *= level / kSignalPeak;
    Player<double> player(module, kRate);
    EXPECT_TRUE(player.ok());
    player.program(preset);
    player.flush();
    const std::vector<double> y = player.play(s.samples);
    const size_t skip = static_cast<size_t>(0.025 * kRate);
    PartSpectra out;
    out.push_back(bandLevels(y, s.plucks + skip, s.chord, kRate, 80.0, 10000.0, 3));
    out.push_back(bandLevels(y, s.chord + skip, s.sweep, kRate, 80.0, 10000.0, 3));
    out.push_back(bandLevels(y, s.sweep + skip, s.end, kRate, 80.0, 10000.0, 6));
    for (auto& b : out) {
        const double top = *std::max_element(b.begin(), b.end());
        for (double& v : b) v = std::max(v, top - 30.0);
    }
    return out;
}

std::string name(int p) { return std::string(factoryPresetNames[static_cast<size_t>(p)]); }

TEST(PresetDifferences, EveryPairsLevelMatchedSpectraDifferByMoreThan3dB) {
    TestHost::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    const double levels[2] = {kSignalPeak, kSignalPeak / 7.943282347242815};  // -12 and -30 dBFS
    std::vector<std::vector<PartSpectra>> all(2, std::vector<PartSpectra>(kNumFactoryPresets));
    for (int l = 0; l < 2; ++l)
        for (int p = 1; p < kNumFactoryPresets; ++p) all[size_t(l)][size_t(p)] = spectra(module, p, levels[l]);
    for (int i = 1; i < kNumFactoryPresets; ++i)
        for (int j = i + 1; j < kNumFactoryPresets; ++j) {
            double most[2] = {0.0, 0.0}, spread = 0.0;
            for (int l = 0; l < 2; ++l)
                for (size_t part = 0; part < 3; ++part) {
                    const std::vector<double>& a = all[size_t(l)][size_t(i)][part];
                    const std::vector<double>& b = all[size_t(l)][size_t(j)][part];
                    most[l] = std::max(most[l], largestLevelMatchedDifference(a, b));
                    if (l == 0) {
                        double hi = -1e9, lo = 1e9;
                        for (size_t k = 0; k < a.size(); ++k) {
                            hi = std::max(hi, a[k] - b[k]);
                            lo = std::min(lo, a[k] - b[k]);
                        }
                        spread = std::max(spread, hi - lo);
                    }
                }
            // spread: how far the difference curve spans at -12 dBFS, with no
            // level matching at all (figures for the notes).
            std::printf("%-20s %-20s level-matched difference: %5.1f dB at -12 dBFS, %5.1f dB at -30 dBFS; spread %5.1f dB\n",
                        name(i).c_str(), name(j).c_str(), most[0], most[1], spread);
            EXPECT_GT(std::max(most[0], most[1]), 3.0) << name(i) << " and " << name(j);
        }
}

// V(out) / V(in) of the tone stack at frequency f: BASS 2, MIDDLE 4, TREBLE 7
// (pot positions 0.028, 0.4 and 0.7367 through their tapers), treble pot
// 250k, bass pot 1M, middle pot 25k, the master pot out of the circuit
// (Master 10 with "Bypass Master" on), the load of 330k (bridged by 27.9 pF,
// the treble position's capacitance) over 180k; the parts as given.
double toneStackDb(double slope, double treble, double bass, double middle, double f) {
    using test::Netlist;
    const double b = 0.028, m = 0.4, t = 0.61 + 0.38 / 3.0;
    const double loadCap = 20e-12 + (t - 0.5) * 12e-12 / 0.36;
    enum { in = Netlist::kInput, I = 2, X, P, W, L, M, N, Q };
    Netlist net;
    net.resistor(in, I, 2700.0);
    net.resistor(I, 0, 100000.0);
    net.resistor(I, X, slope);
    net.capacitor(I, P, treble);
    net.resistor(P, W, (1.0 - t) * 250000.0);
    net.resistor(W, L, t * 250000.0);
    net.capacitor(X, L, bass);
    net.resistor(L, M, b * 1000000.0);
    net.resistor(M, N, (1.0 - m) * 25000.0);
    net.resistor(N, 0, m * 25000.0);
    net.capacitor(X, N, middle);
    net.resistor(W, Q, 330000.0);
    net.capacitor(W, Q, loadCap);
    net.resistor(Q, 0, 180000.0);
    return db(std::abs(net.solve(test::cplx(0.0, 2.0 * M_PI * f))[W]));
}

// At low drive ("Ch.1 Low", LOUDNESS1 at 2, sines at -46 dBFS each, the gate
// open) the amp is near linear, so what "Bassman Tone Stack" changes against
// "1987X" at each frequency is what its tone-stack parts change in the
// circuit: the preset's values reach the network through the processor, the
// updaters and the part tables.
TEST(PresetDifferences, BassmanToneStackChangesTheSoundAsItsToneStackDoes) {
    TestHost::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    const double freqs[] = {100.0, 250.0, 500.0, 920.0, 1500.0, 2500.0, 4000.0};
    const size_t n = static_cast<size_t>(0.3 * kRate), from = static_cast<size_t>(0.1 * kRate);
    std::vector<double> x(n, 0.0);
    for (double f : freqs) {
        const std::vector<double> s = sine(kRate, n, f, 0.005);
        for (size_t i = 0; i < n; ++i) x[i] += s[i];
    }
    auto play = [&](int preset) {
        Player<double> player(module, kRate);
        player.program(preset);
        player.flush();
        player.set(kParamChMode, kChMode1Low);
        player.set(kParamLoudness1, 2.0);
        player.set(kParamGateThreshold, -130.0);
        player.flush();
        return player.play(x);
    };
    const std::vector<double> marshall = play(1), bassman = play(5);
    for (double f : freqs) {
        const double measured = db(magnitudeAt(bassman, from, 0, f, kRate)) - db(magnitudeAt(marshall, from, 0, f, kRate));
        const double circuit =
            toneStackDb(56000.0, 250e-12, 20e-9, 20e-9, f) - toneStackDb(33000.0, 470e-12, 22e-9, 22e-9, f);
        std::printf("%6.0f Hz: Bassman Tone Stack against 1987X %+5.2f dB (the tone stack: %+5.2f dB)\n", f, measured,
                    circuit);
        EXPECT_NEAR(measured, circuit, 0.3) << f << " Hz";
    }
}

}  // namespace
}  // namespace Tolmer::listening
