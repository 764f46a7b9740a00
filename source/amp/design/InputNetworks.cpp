/*
 * Designs the first-order input networks that feed the first triode stages, with one choice per
 * channel mode. `designInputNetwork` clamps the mode and computes both stage gains, the prewarp
 * frequency w and its tangent b. It then loads RC low-pass targets into `inputNetwork1`,
 * `inputNetwork2` or both, or in "Jump" fills one eight-coefficient `jumpNetwork`. The
 * capacitances are looked up from tables by the tapered LOUDNESS1 position. "Ch.Low" writes
 * nothing.
 */
#include "amp/design/InputNetworks.h"

#include "params/TaperTable.h"

#include "params/ListValues.h"

#include <algorithm>
#include <cmath>

namespace Tolmer::design {
namespace {

// Input capacitances (farads) against the tapered LOUDNESS1 position.
constexpr double kCap1Knots[7] = {0, 0.027, 0.058, 0.09, 0.28, 0.57, 1};
constexpr double kCap1Values[7] = {55e-12, 135e-12, 155e-12, 175e-12, 200e-12, 220e-12, 220e-12};
constexpr double kCap2Knots[5] = {0, 0.0065, 0.03, 0.046, 1};
constexpr double kCap2Values[5] = {230e-12, 185e-12, 150e-12, 140e-12, 140e-12};
constexpr double kJumpCapAKnots[5] = {0, 0.027, 0.09, 0.28, 1};
constexpr double kJumpCapAValues[5] = {65e-12, 110e-12, 150e-12, 175e-12, 175e-12};
constexpr double kJumpCapBKnots[3] = {0, 0.09, 1};
constexpr double kJumpCapBValues[3] = {195e-12, 125e-12, 125e-12};

// Each table is built at compile time from paired knot and value arrays, so each knot array must
// have the same length as its value array.
constexpr TaperTable<double, 7> kInputCapTable1 = makeTaperTable<double>(kCap1Knots, kCap1Values);
constexpr TaperTable<double, 5> kInputCapTable2 = makeTaperTable<double>(kCap2Knots, kCap2Values);
constexpr TaperTable<double, 5> kJumpCapTableA = makeTaperTable<double>(kJumpCapAKnots, kJumpCapAValues);
constexpr TaperTable<double, 3> kJumpCapTableB = makeTaperTable<double>(kJumpCapBKnots, kJumpCapBValues);

constexpr double kSourceResistance = 34000.0;
// Only "Ch.High" uses this doubled source resistance.
constexpr double kSourceResistanceHigh = 68000.0;

// G / (1 + s·R·C) under s = (w/b)·(z − 1)/(z + 1), for the recursion
// u = s + x; s' = s + a0·u; y = a1·u + a2·s'.
std::array<double, 3> lowPass(double r, double c, double gain, double w, double b) {
    // b + R·C·w is b times the denominator 1 + s·R·C at s = w/b. Check at DC: a steady state needs
    // a0·u = 0, so u = 0 and s = −x, which gives y = −gain·s = gain·x.
    const double d = 1.0 / std::fma(r * w, c, b);
    return {(-2.0 * b) * d, (gain * -b) * d, -gain};
}

}  // namespace

double inputStageGain(double rp, double rk) {
    // This is 1/54 of the chained-stage gain. Example: rp = 100 kohm and rk = 820 ohm give 0.1·820
    // + 1769.85 = 1851.85 and 100000/54 = 1851.85, so the gain is 1.0.
    return (0.018518518518518517 * rp) / std::fma(0.1, rk, 1769.851851851852);
}

InputNetworkDesign designInputNetwork(const InputNetworkParts& parts, double fs) {
    InputNetworkDesign out;
    const int mode = std::clamp(parts.channelMode, 0, kNumChannelModes - 1);
    // "Ch.Low" returns with gainsWritten false and no section set.
    if (mode == kChModeLow) return out;

    out.gainsWritten = true;
    // Only "Ch.High" takes R8 as channel 1's plate resistor; every other mode uses R7.
    out.channel1Gain = inputStageGain(mode == kChModeHigh ? parts.partR8 : parts.partR7, parts.partR1);
    out.channel2Gain = inputStageGain(parts.partR7, parts.partR2);
    const double g1 = out.channel1Gain;
    const double g2 = out.channel2Gain;

    // This is the same frequency that `prewarp()` gives with this file's cap. Here b is only the
    // tangent; `lowPass` forms the ratio w/b itself.
    const double w = std::min(fs * kPrewarpFactor, kInputNetworkPrewarpCap);
    const double b = std::tan(0.5 * w / fs);
    const double l1 = parts.loudness1Taper;

    switch (mode) {
        case kChMode1High: out.inputNetwork1.set(lowPass(kSourceResistance, kInputCapTable1.lookup(l1), g1, w, b)); break;
        // The "Low" variants use the same network at half the stage gain.
        case kChMode1Low: out.inputNetwork1.set(lowPass(kSourceResistance, kInputCapTable1.lookup(l1), 0.5 * g1, w, b)); break;
        case kChMode2High: out.inputNetwork2.set(lowPass(kSourceResistance, kInputCapTable2.lookup(l1), g2, w, b)); break;
        case kChMode2Low: out.inputNetwork2.set(lowPass(kSourceResistance, kInputCapTable2.lookup(l1), 0.5 * g2, w, b)); break;
        case kChModeParallel:
            out.inputNetwork1.set(lowPass(kSourceResistance, kInputCapTable1.lookup(l1), g1, w, b));
            out.inputNetwork2.set(lowPass(kSourceResistance, kInputCapTable2.lookup(l1), g2, w, b));
            break;
        case kChModeCascade: out.inputNetwork2.set(lowPass(kSourceResistance, kInputCapTable2.lookup(l1), g2, w, b)); break;
        case kChModeHigh: out.inputNetwork1.set(lowPass(kSourceResistanceHigh, kInputCapTable1.lookup(l1), g1, w, b)); break;
        case kChModeJump: {
            // H1(s) = g1·(267/284 + 91823.94·Cb·s) / D(s) to stage 1 and
            // H2(s) = g2·(250/284) / D(s) to stage 2, with
            // D(s) = 1 + τ·s + 6244028169.014085·Ca·Cb·s².
            const double ca = kJumpCapTableA.lookup(l1);
            const double cb = kJumpCapTableB.lookup(l1);
            const double q = ca * 9876864000000000.0 + cb * 23748864000000000.0;
            const double tau = q * 6.4726594863297435e-12;
            // den is b²·D(w/b), and r divides it out of the feedback gain and the stage-1 taps.
            const double den = (w * w * 6244028169.014085 * ca) * cb + b * b + (b * w) * tau;
            const double r = 1.0 / den;
            out.jumpNetwork.set({
                (-2.0 * b) * (tau * w) * r,
                2.0 * b / (tau * w),
                ((b * w) * (cb * -91823.94366197183) + b * b * 0.9401408450704226) * g1 * r,
                cb * -1.4186432e16 * g1 / q,
                -0.9401408450704226 * g1,
                b * b * 0.8802816901408451 * r * g2,
                0.0,
                g2 * -0.8802816901408451,
            });
            break;
        }
        default: break;
    }
    return out;
}

}  // namespace Tolmer::design
