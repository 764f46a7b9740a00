/*
 * Turns a shelf's frequency, quality and gain into the four coefficients k0..k3 of the
 * integrator-pair sections in ShelfDesign.h. Both public designers call one shared routine, which
 * differs between low and high only in the corner shift and in how k2 and k3 carry the gain.
 */
#include "amp/design/ShelfDesign.h"

#include <algorithm>
#include <cmath>

#include "amp/design/Bilinear.h"
#include "dsp/DspMath.h"

namespace Tolmer::design {

namespace {

enum class Shelf { Low, High };

SectionTargets<4> designShelf(Shelf shelf, double freq, double q, double gainDb, double rate) {
    const double G = std::exp2(gainDb * kDbToLog2);  // 10^(gainDb/20)
    const double rootG = std::sqrt(G);
    // The corner moves with the gain, so that the shelf's midpoint stays near freq.
    double fc = freq;
    if (G != 1.0) {
        const double fourthRoot = std::sqrt(rootG);
        // Example: a 12 dB low shelf at 100 Hz has G ≈ 3.98 and fourthRoot ≈ 1.41, so fc ≈ 71 Hz.
        fc = shelf == Shelf::Low ? freq / fourthRoot : freq * fourthRoot;
    }
    // The angular frequency is capped at kPrewarpFactor·rate before it becomes the per-sample
    // angle theta.
    const double theta = std::min(6.283185307179586 * fc, kPrewarpFactor * rate) / rate;
    // t tends to 1 as theta goes to 0, so at low frequencies b is close to 1/q.
    const double t = (theta * 0.5) / std::tan(theta * 0.5);
    const double b = 1.0 / (t * q);

    const double cs = std::cos(theta), sn = std::sin(theta);
    const double theta2 = theta * theta;
    const double E = theta2 * (2.0 + b * sn);
    const double A = std::sqrt((1.0 + cs) / E);
    const double W = theta * sn * A / (1.0 + cs);

    std::array<double, 4> k{};
    k[0] = 2.0 * W;
    k[1] = A * theta * b;
    if (shelf == Shelf::Low) {
        k[2] = (G - 1.0) / 2.0;
        k[3] = (k[1] * (rootG - 1.0) + W * (G - 1.0)) / 2.0;
    } else {
        k[2] = ((G - 1.0) * theta2 * (1.0 + cs) - b * theta2 * sn * (rootG - 1.0)) / E;
        k[3] = k[1] * (rootG - 1.0);
    }
    SectionTargets<4> targets;
    targets.set(k);
    return targets;
}

}  // namespace

SectionTargets<4> designLowShelf(double freq, double q, double gainDb, double rate) {
    return designShelf(Shelf::Low, freq, q, gainDb, rate);
}

SectionTargets<4> designHighShelf(double freq, double q, double gainDb, double rate) {
    return designShelf(Shelf::High, freq, q, gainDb, rate);
}

}  // namespace Tolmer::design
