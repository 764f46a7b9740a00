// The figures that tools/design_cabinet.py fits each rate family of the
// cabinet to (its kernels' sums, first tap and peak, the measured response
// at its 20 fixed frequencies, the bounds each band keeps outside its range),
// and their measure on any copy of the kernels: the compiled-in table, or a
// table a rerun of the generator has just written. The response is measured
// through the stage itself (CCabinetConvolver), filters and images included.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/tables/CabinetTables.h"
#include "fx/CabinetConvolver.h"
#include "support/FigureMisses.h"
#include "support/Signals.h"

namespace TestHost {

// The cabinet's measured response (both bands, filters included) at 48000 Hz:
// the curve the generator fits both families to.
inline constexpr double kCabinetCurveHz[20] = {40,   56,   80,   113,  160,  320,  452,   640,   905,   1280,
                                               1522, 2152, 2560, 3417, 4305, 6088, 7240, 10240, 14481, 20480};
inline constexpr double kCabinetCurveDb[20] = {-23.7, -15.0, -8.4, -0.7, 1.7,  2.4,  3.3,   9.3,   3.3,   0.9,
                                               -4.3,  8.1,   9.2,  9.5,  8.5,  -2.5, -13.7, -16.9, -24.4, -25.3};

struct CabinetFamilyFigures {
    const char* name;
    int32_t family;
    double rate;
    int32_t headPeak;  // the head kernel's largest tap
    double headSum;    // its taps' sum, within 1e-6
    double tailFirst;  // the tail kernel's first tap, its largest, within 1e-9
    double tailSum;    // its taps' sum, within 1e-6
    double curveUpTo;  // the 20 levels are held up to here (Hz), each within 0.5 dB
};

inline constexpr CabinetFamilyFigures kCabinetFamilyFigures[Tolmer::kCabinetFamilyCount] = {
    {"Rate48000", Tolmer::kCabinetFamilyIndex48000, 48000.0, 17, 4.5e-4, 1.409, 0.125, 24000.0},
    // The 44100 Hz family is held to the curve up to 17 kHz.
    {"Rate44100", Tolmer::kCabinetFamilyIndex44100, 44100.0, 11, -2.8e-4, 1.398, 0.0376, 17000.0},
};

inline constexpr double kCabinetCurveDbTolerance = 0.5;
// The head kernel keeps below this under 1 kHz; the low band (tail kernel,
// filters and the images zero-stuffing leaves) below this from 3 kHz up: the
// generator aims at -70 dB there and gives up what the tail's first tap needs
// where the room does not suffice (-69.1 dB at 3 kHz, 48000 Hz family).
inline constexpr double kCabinetHeadBelow1kHzDb = -60.0;
inline constexpr double kCabinetLowBandAbove3kHzDb = -69.0;

inline double cabinetEnergyFraction(const double* h, int n, int first) {
    double part = 0.0, all = 0.0;
    for (int i = 0; i < n; ++i) {
        all += h[i] * h[i];
        if (i < first) part += h[i] * h[i];
    }
    return part / all;
}

// The stage's response to an impulse on its first, kept sample, with these
// kernels (either may be all zeros: that band alone).
inline std::vector<double> cabinetImpulseResponse(const double* head, const double* tail, double rate,
                                                  size_t length = 16384) {
    Tolmer::CCabinetConvolver<double> cab;
    cab.setSampleRate(rate);
    cab.setBlockSize(512);
    cab.loadKernels(head, tail);
    std::vector<double> y(length, 0.0);
    y[0] = 1.0;
    for (size_t done = 0; done < y.size(); done += 512)
        cab.process(y.data() + done, static_cast<int>(std::min<size_t>(512, y.size() - done)), false);
    return y;
}

inline double cabinetLevelDb(const std::vector<double>& y, double hz, double rate) {
    return 20.0 * std::log10(std::abs(Tolmer::test::dftAt(y.data(), y.size(), hz / rate)));
}

// Each figure the family's kernels miss, said in a line; none when they meet all.
inline std::vector<std::string> cabinetFigureMisses(const double* head, const double* tail,
                                                    const CabinetFamilyFigures& f) {
    constexpr int taps = Tolmer::kCabinetKernelLength;
    FigureMisses miss(f.name);
    double headSum = 0.0, tailSum = 0.0;
    int headPeak = 0, tailPeak = 0;
    for (int i = 0; i < taps; ++i) {
        headSum += head[i];
        tailSum += tail[i];
        if (std::abs(head[i]) > std::abs(head[headPeak])) headPeak = i;
        if (std::abs(tail[i]) > std::abs(tail[tailPeak])) tailPeak = i;
    }
    miss("head kernel's sum of the taps", headSum, f.headSum - 1e-6, f.headSum + 1e-6);
    miss("head kernel's largest tap (index)", headPeak, f.headPeak, f.headPeak);
    miss("head kernel's energy in its first 128 taps (share)", cabinetEnergyFraction(head, taps, 128), 0.99, 1.0);
    miss("tail kernel's sum of the taps", tailSum, f.tailSum - 1e-6, f.tailSum + 1e-6);
    miss("tail kernel's first tap", tail[0], f.tailFirst - 1e-9, f.tailFirst + 1e-9);
    miss("tail kernel's largest tap (index)", tailPeak, 0, 0);
    miss("tail kernel's energy in its first 128 taps (share)", cabinetEnergyFraction(tail, taps, 128), 0.999, 1.0);

    const std::vector<double> both = cabinetImpulseResponse(head, tail, f.rate);
    for (int p = 0; p < 20; ++p) {
        if (kCabinetCurveHz[p] > f.curveUpTo) continue;
        miss("level at " + std::to_string(static_cast<int>(kCabinetCurveHz[p])) + " Hz (dB)",
             cabinetLevelDb(both, kCabinetCurveHz[p], f.rate), kCabinetCurveDb[p] - kCabinetCurveDbTolerance,
             kCabinetCurveDb[p] + kCabinetCurveDbTolerance);
    }
    const std::vector<double> zeros(taps, 0.0);
    const std::vector<double> headBand = cabinetImpulseResponse(head, zeros.data(), f.rate, 4096);
    double headWorst = -400.0;
    for (double hz = 0.0; hz < 1000.0; hz += 10.0) headWorst = std::max(headWorst, cabinetLevelDb(headBand, hz, f.rate));
    miss("head band's highest level under 1 kHz (dB)", headWorst, -400.0, kCabinetHeadBelow1kHzDb);
    const std::vector<double> lowBand = cabinetImpulseResponse(zeros.data(), tail, f.rate);
    double lowWorst = -400.0;
    for (double hz = 3000.0; hz < f.rate / 2.0; hz += 25.0)
        lowWorst = std::max(lowWorst, cabinetLevelDb(lowBand, hz, f.rate));
    miss("low band's highest level from 3 kHz up (dB)", lowWorst, -400.0, kCabinetLowBandAbove3kHzDb);
    return miss.lines;
}

}  // namespace TestHost
