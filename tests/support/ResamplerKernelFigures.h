// The figures each resampler kernel is designed to (its peak tap, where the
// stages' latency lies; the linear-phase kernels' symmetry and the oversampling
// types' polyphase branch sums; pass band, the levels at the fixed points of
// the transition, the stop band and the floor), and their
// measure on any copy of the kernels: the compiled-in table, or a table a
// rerun of its generator has just written.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/tables/ResamplerTypes.h"
#include "support/FigureMisses.h"
#include "support/Signals.h"

namespace TestHost {

struct KernelLevelPoint {
    double nu;  // times fN, the Nyquist frequency of the stage's lower rate
    double lowDb;
    double highDb;
};

struct KernelFigures {
    std::string name;
    Tolmer::ResamplerType type;
    bool minimumPhase;
    double sumLow, sumHigh;
    double passEdge, passDb;              // |level| <= passDb up to passEdge
    std::vector<KernelLevelPoint> points;  // level at nu within [lowDb, highDb]
    double worstFrom;                     // the highest level from worstFrom up ...
    double worstLowDb, worstHighDb;       // ... lies in [worstLowDb, worstHighDb]
    double floorDb;                       // at most this from 1.2 up
    // Linear-phase oversampling kernels: each polyphase branch sums to
    // branchSum / factor, the branch of the centre tap centreExtra more, so
    // that a constant fed to the interpolator comes out at branchSum on all
    // output phases but one (0 where the design leaves them free).
    double branchSum = 0.0, centreExtra = 0.0;
};

// How far a branch's sum may lie from its design (they are equality
// constraints of the design, met to the solver's rounding).
inline constexpr double kBranchSumTolerance = 1e-12;

inline std::vector<KernelFigures> resamplerKernelFigures() {
    using namespace Tolmer;
    const std::vector<KernelLevelPoint> oversampleLinear = {
        {0.89, -1.1, -0.9}, {0.915, -3.1, -2.9}, {1.0, -41.0, -39.0}};
    // -3 dB between 0.91 and 0.92.
    const std::vector<KernelLevelPoint> oversampleMinimum = {
        {0.91, -3.0, 0.0}, {0.92, -12.0, -3.0}, {1.0, -39.0, -37.0}};
    const std::vector<KernelLevelPoint> internal = {
        {0.9, -1.1, -0.9}, {0.94, -3.1, -2.9}, {1.0, -11.2, -10.6}, {1.1, -41.0, -39.0}};
    std::vector<KernelFigures> out;
    const ResamplerType oversample[] = {kOversample2, kOversample4, kOversample8};
    const ResamplerType internalTypes[] = {kInternal16, kInternal8, kInternal4, kInternal2};
    const char* oversampleNames[] = {"Oversample2", "Oversample4", "Oversample8"};
    const char* internalNames[] = {"Internal16", "Internal8", "Internal4", "Internal2"};
    for (int i = 0; i < 3; ++i) {
        out.push_back({std::string(oversampleNames[i]) + "Linear", oversample[i], false, 0.9954205, 0.9954215, 0.82,
                       0.1, oversampleLinear, 1.0, -35.0, -33.0, -37.5, 0.985421, 0.01});
        out.push_back({std::string(oversampleNames[i]) + "Minimum", oversample[i], true, 1.0044, 1.0051, 0.8, 0.16,
                       oversampleMinimum, 1.0, -32.0, -30.0, -37.0});
    }
    for (int i = 0; i < 4; ++i) {
        out.push_back({std::string(internalNames[i]) + "Linear", internalTypes[i], false, 0.9976725, 0.9976735, 0.8,
                       0.026, internal, 1.1, -41.0, -39.5, -80.3});
        out.push_back({std::string(internalNames[i]) + "Minimum", internalTypes[i], true, 0.99768, 0.99773, 0.8,
                       0.026, internal, 1.1, -41.0, -39.5, -76.5});
    }
    return out;
}

// Level in dB, relative to the sum of the taps, at nu times fN (0.5 / factor
// cycles per sample at the kernel's rate).
inline double kernelLevelDb(const double* h, int taps, int factor, double nu) {
    double sum = 0.0;
    for (int j = 0; j < taps; ++j) sum += h[j];
    return 20.0 * std::log10(std::abs(Tolmer::test::dftAt(h, size_t(taps), nu / (2.0 * factor))) / std::abs(sum));
}

// Each figure the kernel misses, said in a line; none when it meets them all.
inline std::vector<std::string> kernelFigureMisses(const double* h, const KernelFigures& f) {
    const Tolmer::ResamplerTypeInfo& info = Tolmer::kResamplerTypes[f.type];
    const int taps = info.taps, factor = info.factor;
    FigureMisses miss(f.name);
    double sum = 0.0;
    int peak = 0;
    for (int j = 0; j < taps; ++j) {
        sum += h[j];
        if (std::abs(h[j]) > std::abs(h[peak])) peak = j;
    }
    miss("sum of the taps", sum, f.sumLow, f.sumHigh);
    const int latency = f.minimumPhase ? info.latencyMinimum : info.latencyLinear;
    miss("largest tap (index: the stage's latency)", peak, latency, latency);
    miss("largest tap's sign", h[peak] > 0.0 ? 1.0 : -1.0, 1.0, 1.0);
    if (!f.minimumPhase) {
        // taps - 1 taps, symmetric about taps / 2 - 1, then a zero: the design
        // writes each pair from one value, so they are equal on any machine.
        int asymmetric = 0;
        for (int j = 0; j < taps - 1; ++j) asymmetric += h[j] != h[taps - 2 - j];
        miss("taps unlike their mirror about tap " + std::to_string(taps / 2 - 1), asymmetric, 0, 0);
        miss("last tap", h[taps - 1], 0.0, 0.0);
    }
    if (f.branchSum != 0.0) {
        const int centre = taps / 2 - 1;
        for (int branch = 0; branch < factor; ++branch) {
            double branchSum = 0.0;
            for (int j = branch; j < taps; j += factor) branchSum += h[j];
            const double wanted = f.branchSum / factor + (branch == centre % factor ? f.centreExtra : 0.0);
            miss("sum of polyphase branch " + std::to_string(branch), branchSum, wanted - kBranchSumTolerance,
                 wanted + kBranchSumTolerance);
        }
    }
    const int steps = 16 * taps;  // grid over 0 .. factor x fN
    double passWorst = 0.0, stopWorst = -400.0, floorWorst = -400.0;
    for (int i = 0; i <= steps; ++i) {
        const double nu = static_cast<double>(factor) * i / steps;
        if (nu > f.passEdge && nu < f.worstFrom) continue;
        const double db = kernelLevelDb(h, taps, factor, nu);
        if (nu <= f.passEdge) passWorst = std::max(passWorst, std::abs(db));
        if (nu >= f.worstFrom) stopWorst = std::max(stopWorst, db);
        if (nu >= 1.2) floorWorst = std::max(floorWorst, db);
    }
    miss("pass-band ripple (dB)", passWorst, 0.0, f.passDb);
    miss("highest stop-band level (dB)", stopWorst, f.worstLowDb, f.worstHighDb);
    miss("floor from 1.2 fN (dB)", floorWorst, -400.0, f.floorDb);
    for (const KernelLevelPoint& p : f.points)
        miss("level at " + std::to_string(p.nu) + " fN (dB)", kernelLevelDb(h, taps, factor, p.nu), p.lowDb,
             p.highDb);
    return miss.lines;
}

}  // namespace TestHost
