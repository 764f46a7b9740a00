// The channel networks of every mode against their circuits: each section's
// response equals the gain times the voltage transfer of its netlist, solved
// here by nodal analysis at the complex frequency the damped bilinear mapping
// gives each digital frequency.
#include "amp/design/ChannelNetworks.h"

#include "params/KnobTables.h"
#include "params/TaperTable.h"
#include "params/ParameterDefinitions.h"
#include "support/SectionResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace Tolmer {
namespace {

using design::ChannelNetworkDesign;
using design::ChannelNetworkParts;
using test::cplx;
using test::Netlist;

// The LOUDNESS tapers of the parameter updaters, as the circuit looks them up.
constexpr double kLoudKnots[9] = {0, 1, 2, 4, 6, 7, 8, 9, 10};
// The two LOUDNESS tapers share knots and differ only between knob 2 and 6 and at the top: at knob
// 2 the first gives 0.027 and the second 0.03, and at knob 10 they give 0.998 and 1.
constexpr double kLoud1Values[9] = {0, 0.0065, 0.027, 0.058, 0.09, 0.28, 0.57, 0.99, 0.998};
constexpr double kLoud2Values[9] = {0, 0.0065, 0.03, 0.062, 0.105, 0.28, 0.57, 0.99, 1};
// The network taper has fewer knots than the LOUDNESS1 taper. It gives 0.015 at knob 1 where
// LOUDNESS1 gives 0.0065, and the same 0.57, 0.99 and 0.998 at knobs 8, 9 and 10.
constexpr double kNetKnots[6] = {0, 1, 4, 8, 9, 10};
constexpr double kNetValues[6] = {0, 0.015, 0.11, 0.57, 0.99, 0.998};
// The tables are built at compile time; makeSetting looks each one up with the raw knob value.
constexpr auto kLoudness1Taper = makeTaperTable<double>(kLoudKnots, kLoud1Values);
constexpr auto kLoudness2Taper = makeTaperTable<double>(kLoudKnots, kLoud2Values);
constexpr auto kLoudness1NetworkTaper = makeTaperTable<double>(kNetKnots, kNetValues);

// Damping moves the pole of the bilinear map off z = −1: with 0.001 the denominator vanishes at z
// = −0.999/1.001 ≈ −0.998. Nyquist therefore maps to a large but finite s, and DC still maps to s
// = 0.
constexpr double kDamping = 0.001;
// Upper bound on the prewarp angular frequency, 2π·5000 ≈ 31416 rad/s. At both test rates
// fs·3.0159… is larger (about 133000 at 44.1 kHz), so the bound is always the one used.
constexpr double kCap = 2.0 * M_PI * 5000.0;
// checkSection uses the 44.1 kHz design for the first rate and the 352.8 kHz design for the
// second; it tells them apart by a 100 kHz threshold.
constexpr double kRates[] = {44100.0, 352800.0};
// All test frequencies stay below the 22.05 kHz Nyquist frequency of the lower rate.
constexpr double kFrequencies[] = {20.0, 45.0, 100.0, 220.0, 500.0, 1000.0, 2000.0, 3500.0, 5000.0, 8000.0, 12000.0, 20000.0};

// One setting of every part the channel networks read, from the knobs.
struct Setting {
    std::string name;
    // Part values and tapers come from the knob lookups in makeSetting; channelMode is left for
    // designBoth to set.
    ChannelNetworkParts parts;
    double x = 0.0;  // LOUDNESS1 in the network taper
};

// kRandom draws each knob uniformly over its definition's range. It is the only corner that reads
// the generator.
enum class Corner { kMin, kDefault, kMax, kRandom };

// The random pointer is dereferenced only for kRandom, so any other corner may leave it null.
Setting makeSetting(Corner corner, std::mt19937* random = nullptr) {
    auto knob = [&](int id) {
        const ParameterDefinition& def = parameterDefinitions[static_cast<std::size_t>(id)];
        switch (corner) {
            case Corner::kMin: return def.minValue;
            case Corner::kDefault: return def.defaultValue;
            case Corner::kMax: return def.maxValue;
            // Each knob call advances the generator. The order of the calls below therefore fixes
            // which values a seed gives, and reordering them changes the random settings.
            default: return std::uniform_real_distribution<double>(def.minValue, def.maxValue)(*random);
        }
    };
    Setting s;
    s.name = corner == Corner::kMin ? "min" : corner == Corner::kDefault ? "default" : corner == Corner::kMax ? "max" : "random";
    ChannelNetworkParts& p = s.parts;
    // LOUDNESS1 is read once because it feeds two tapers. The circuit taper and the network taper
    // (x) must see the same knob value.
    const double loud1 = knob(kParamLoudness1);
    p.loudness1Taper = kLoudness1Taper.lookup(loud1);
    s.x = kLoudness1NetworkTaper.lookup(loud1);
    p.loudness2Taper = kLoudness2Taper.lookup(knob(kParamLoudness2));
    p.partVR3 = kPotValueTable<double>.lookup(knob(kParamVR3));
    p.partVR4 = kPotValueTable<double>.lookup(knob(kParamVR4));
    // Each part is quantised through its E12 table: resistors start at 100 Ω or 1 kΩ, capacitors
    // at 220 pF or 10 pF, depending on the part.
    p.partR2 = kResistorE12From100<double>.lookup(knob(kParamR2));
    p.partR7 = kResistorE12From100<double>.lookup(knob(kParamR7));
    p.partR8 = kResistorE12From100<double>.lookup(knob(kParamR8));
    p.partR9 = kResistorE12From1k<double>.lookup(knob(kParamR9));
    p.partR10 = kResistorE12From1k<double>.lookup(knob(kParamR10));
    p.partR11 = kResistorE12From100<double>.lookup(knob(kParamR11));
    p.partR44 = kResistorE12From100<double>.lookup(knob(kParamR44));
    p.partR46 = kResistorE12From1k<double>.lookup(knob(kParamR46));
    p.partC3 = kCapacitorE12From220p<double>.lookup(knob(kParamC3));
    p.partC4 = kCapacitorE12From220p<double>.lookup(knob(kParamC4));
    p.partC5 = kCapacitorE12From220p<double>.lookup(knob(kParamC5));
    p.partC6 = kCapacitorE12From10p<double>.lookup(knob(kParamC6));
    p.partC26 = kCapacitorE12From10p<double>.lookup(knob(kParamC26));
    p.partC27 = kCapacitorE12From10p<double>.lookup(knob(kParamC27));
    return s;
}

// Three corner settings come first, then six random ones. The names get suffixes 0…5 so failure
// messages tell the random settings apart.
std::vector<Setting> settings() {
    std::vector<Setting> all{makeSetting(Corner::kMin), makeSetting(Corner::kDefault), makeSetting(Corner::kMax)};
    // A fixed seed makes the random settings the same on every run.
    std::mt19937 random(1987);
    for (int i = 0; i < 6; ++i) {
        all.push_back(makeSetting(Corner::kRandom, &random));
        all.back().name += std::to_string(i);
    }
    return all;
}

// Gives the complex s that the design's damped bilinear map assigns to a digital frequency. k is
// the usual prewarp constant w/tan(w/2fs): at 44.1 kHz it is 31416/tan(0.3562) ≈ 8.4e4. The damped
// denominator (1+d)z + (1−d) replaces z + 1. At z = 1 the numerator is zero, so DC stays at s = 0
// for any damping.
cplx mappedS(double freq, double fs) {
    const double w = std::min(fs * 3.015928947446201, kCap);
    const double k = w / std::tan(w / (2.0 * fs));
    const cplx z = std::polar(1.0, 2.0 * M_PI * freq / fs);
    return k * (z - 1.0) / ((1.0 + kDamping) * z + (1.0 - kDamping));
}

// A network under test: its netlist, the node it is read at, and, where the
// section is knowingly normalised by a constant other than the network's own
// DC denominator, that constant (the network's own is dcDen).
struct Network {
    Netlist net;
    // Index into the node-voltage vector that solve returns.
    int out = 0;
    double dcDen = 0.0;   // constant term of the network's denominator
    // When left equal to dcDen (including both left at 0), expected returns the plain transfer.
    double usedDen = 0.0; // what the section puts in its place
};

// V(out)/V(in) at s; with a replaced constant term, N/(D − D(0) + used) where
// D(s) = D(0)·det(s)/det(0) (the determinant's zeros are the network's poles).
cplx expected(const Network& n, cplx s) {
    // Returns the network's voltage transfer, with its denominator's constant term swapped for
    // usedDen when that differs from dcDen.
    cplx det;
    // solve returns the node voltages at s for the driven input, indexed by node number, and
    // writes the system determinant into det.
    const cplx h = n.net.solve(s, &det)[static_cast<std::size_t>(n.out)];
    // The comparison is exact because networks that keep their own scale set both fields from one
    // expression or leave both at 0.
    if (n.usedDen == n.dcDen) return h;
    cplx det0;
    // This solve is made only for the determinant at DC; its node voltages are discarded.
    n.net.solve(cplx(0.0, 0.0), &det0);
    // The determinant is rescaled so that d(0) equals dcDen, giving the network's denominator D(s)
    // in the section's units.
    const cplx d = n.dcDen * det / det0;
    // Because h = N/D, this gives N/(D − D(0) + used). At s = 0 it reduces to h·dcDen/usedDen, so
    // only the DC scale and the pole positions change, not the zeros.
    return h * d / (d - n.dcDen + n.usedDen);
}

// Checks one designed section at both rates.
template <std::size_t N>
void checkSection(const std::array<double, N>& designedAt44k, const std::array<double, N>& designedAt352k, int m,
                  const Network& n, double gain, const std::string& what) {
    // Compares a designed coefficient array with gain times the circuit's transfer at every test
    // frequency and both rates. The same check is repeated on the array rounded to float, with a
    // looser tolerance.
    for (double fs : kRates) {
        const auto& c = fs < 100000.0 ? designedAt44k : designedAt352k;
        ASSERT_TRUE(design::allFinite(c)) << what;
        // peak is the largest target magnitude over the frequencies. It sets the absolute part of
        // the tolerance, so targets near a deep dip are not held to a purely relative bound.
        double peak = 0.0;
        std::vector<cplx> want;
        for (double f : kFrequencies) {
            want.push_back(gain * expected(n, mappedS(f, fs)));
            peak = std::max(peak, std::abs(want.back()));
        }
        // The float engine loads the same targets rounded to float.
        std::array<double, N> rounded;
        // Rounded to float and widened back, so the response is evaluated in double from
        // float-precision coefficients.
        for (std::size_t i = 0; i < N; ++i) rounded[i] = static_cast<float>(c[i]);
        ASSERT_TRUE(design::allFinite(rounded)) << what;
        for (std::size_t i = 0; i < std::size(kFrequencies); ++i) {
            // m and N are passed through unchanged to sectionResponse, which evaluates the
            // coefficient array at f under the same rate.
            const cplx got = test::sectionResponse(c.data(), static_cast<int>(N), m, kFrequencies[i], fs);
            // The tolerance is relative 1e-7, plus 1e-9 of the peak, plus 1e-15 for zero targets.
            // For example, want 0.5 with peak 1 allows about 5.1e-8.
            EXPECT_LE(std::abs(got - want[i]), 1e-7 * std::abs(want[i]) + 1e-9 * peak + 1e-15)
                << what << " at " << fs << " Hz, " << kFrequencies[i] << " Hz: got " << got << " want " << want[i];
            const cplx gotFloat = test::sectionResponse(rounded.data(), static_cast<int>(N), m, kFrequencies[i], fs);
            // Float coefficients allow 1e-4 relative and 1e-6 of the peak. For example, want 0.5
            // with peak 1 allows about 5.1e-5.
            EXPECT_LE(std::abs(gotFloat - want[i]), 1e-4 * std::abs(want[i]) + 1e-6 * peak + 1e-15)
                << what << " rounded to float at " << fs << " Hz, " << kFrequencies[i] << " Hz";
        }
    }
}

// Node numbers: 1 is the driving source, 0 ground.
enum { kIn = Netlist::kInput };

// A resistor bridged by an optional capacitor.
void rc(Netlist& n, int a, int b, double r, double c) {
    n.resistor(a, b, r);
    // A capacitance of 0 or less means no capacitor; the Sides without a bright or mixing
    // capacitor pass 0.0.
    if (c > 0.0) n.capacitor(a, b, c);
}

// The two-sided mixer: each side a source resistance, coupling capacitor, pot
// (upper part with an optional bright capacitor, lower part to ground) and a
// mixing resistor (with an optional capacitor) into M; M loaded by 5 kohm and
// the grid capacitance.
struct Side {
    // rs is the source resistance and cc the coupling capacitor. y and x are the upper and lower
    // parts of the pot, cb is the capacitor across y, r is the mixing resistor and cm is the
    // capacitor across r.
    double rs, cc, y, x, cb, r, cm;
};

// Only side d is driven from the input; side o's source resistance goes to ground at kAo. Both
// sides meet at kM, which is loaded by 5 kΩ in series with cg to ground.
Network mixer(const Side& d, const Side& o, double cg) {
    Network n;
    enum { kAd = 2, kTd, kWd, kAo, kTo, kWo, kM, kG };
    n.net.resistor(kIn, kAd, d.rs);
    n.net.capacitor(kAd, kTd, d.cc);
    rc(n.net, kTd, kWd, d.y, d.cb);
    n.net.resistor(kWd, 0, d.x);
    rc(n.net, kWd, kM, d.r, d.cm);
    // The undriven side's source returns to ground, so it loads the mix point without feeding it.
    n.net.resistor(kAo, 0, o.rs);
    n.net.capacitor(kAo, kTo, o.cc);
    rc(n.net, kTo, kWo, o.y, o.cb);
    n.net.resistor(kWo, 0, o.x);
    rc(n.net, kWo, kM, o.r, o.cm);
    n.net.resistor(kM, kG, 5000.0);
    n.net.capacitor(kG, 0, cg);
    n.out = kM;
    // Both are set to the sum of the lower pot parts and mixing resistances of both sides, so the
    // mixer keeps its own scale unless a caller overrides usedDen.
    n.dcDen = n.usedDen = d.r + d.x + o.r + o.x;
    return n;
}

Network channel1Network(const ChannelNetworkParts& p) {
    const double l1 = p.loudness1Taper, l2 = p.loudness2Taper;
    // The VR4 side is driven through 34 kΩ and C4, its pot split by the LOUDNESS1 taper and
    // bridged by C5, with C6 across R9. The VR3 side is split by LOUDNESS2 and has no capacitors.
    // The grid capacitance is 45 pF. With l1 = 0.57, the upper part is 0.43·VR4.
    return mixer({34000.0, p.partC4, (1 - l1) * p.partVR4, l1 * p.partVR4, p.partC5, p.partR9, p.partC6},
                 {20000.0, p.partC3, (1 - l2) * p.partVR3, l2 * p.partVR3, 0.0, p.partR10, 0.0}, 4.5e-11);
}

Network jumpBranchNetwork(const ChannelNetworkParts& p, double x) {
    // u stops the wiper at 0.97: x = 0.99 gives a lower part of 0.97·VR4, the same as x = 0.97.
    // VR3 is scaled by 1/0.97 in this branch.
    const double l2 = p.loudness2Taper, u = std::min(x, 0.97), vr3 = p.partVR3 / 0.97;
    // The roles of channel 1 are swapped here: the VR3 side is driven through 40 kΩ, and the VR4
    // side is the undriven one, with a 20 kΩ source to ground.
    Network n = mixer({40000.0, p.partC3, (1 - l2) * vr3, l2 * vr3, 0.0, p.partR10, 0.0},
                      {20000.0, p.partC4, (1 - u) * p.partVR4, u * p.partVR4, p.partC5, p.partR9, p.partC6}, 3e-11);
    // The branch is normalised by the channel-1 network's DC resistance
    // (L1·VR4 + L2·VR3 + R9 + R10), which the section keeps in place of the
    // branch's own (u·VR4 + L2·VR3/0.97 + R9 + R10): kept as designed, since
    // both sections of Jump share that scale.
    n.usedDen = p.loudness1Taper * p.partVR4 + l2 * p.partVR3 + p.partR9 + p.partR10;
    return n;
}

// The VR3 side is driven through 40 kΩ. The VR4 side is not grounded directly: it reaches ground
// through C4, 10 kΩ, and 80 kΩ bridged by 1 nF. Its wiper follows the network taper x rather than
// L1.
Network channel2Network(const ChannelNetworkParts& p, double x) {
    Network n;
    enum { kP2 = 2, kT2, kW2, kM, kX, kW1, kT1, kP1, kQ };
    const double l2 = p.loudness2Taper;
    n.net.resistor(kIn, kP2, 40000.0);
    n.net.capacitor(kP2, kT2, p.partC3);
    n.net.resistor(kT2, kW2, (1 - l2) * p.partVR3);
    n.net.resistor(kW2, 0, l2 * p.partVR3);
    n.net.resistor(kW2, kM, p.partR10);
    n.net.resistor(kM, kX, 5000.0);
    n.net.capacitor(kX, 0, 30e-12);
    rc(n.net, kW1, kM, p.partR9, p.partC6);
    rc(n.net, kT1, kW1, (1 - x) * p.partVR4, p.partC5);
    n.net.resistor(kW1, 0, x * p.partVR4);
    n.net.capacitor(kT1, kP1, p.partC4);
    n.net.resistor(kP1, kQ, 10000.0);
    // 80 kΩ with 1 nF across it, to ground, at the far end of the VR4 side.
    rc(n.net, kQ, 0, 80000.0, 1e-9);
    n.out = kM;
    n.dcDen = p.partR9 + p.partR10 + l2 * p.partVR3 + x * p.partVR4;
    // The section's scale takes LOUDNESS1 in its own taper (L1) where the
    // network takes the network taper (x); the two agree at knob 0 and from 8
    // up. Kept as designed: the denominator's constant term becomes
    // L2·VR3 + R10 + L1·VR4 + R9.
    n.usedDen = l2 * p.partVR3 + p.partR10 + p.loudness1Taper * p.partVR4 + p.partR9;
    return n;
}

// Only the VR3 side of the mixer, with a 30 pF load. dcDen and usedDen stay at 0, so expected
// gives the plain transfer.
Network cascadeCouplingNetwork(const ChannelNetworkParts& p) {
    Network n;
    enum { kP = 2, kT, kW, kM, kG };
    const double l2 = p.loudness2Taper;
    n.net.resistor(kIn, kP, 40000.0);
    n.net.capacitor(kP, kT, p.partC3);
    n.net.resistor(kT, kW, (1 - l2) * p.partVR3);
    n.net.resistor(kW, 0, l2 * p.partVR3);
    n.net.resistor(kW, kM, p.partR10);
    n.net.resistor(kM, kG, 5000.0);
    n.net.capacitor(kG, 0, 30e-12);
    n.out = kM;
    return n;
}

// Only the VR4 side of channel 1, with its bright and mixing capacitors and a 45 pF load. The
// output is read at the mix node kM.
Network cascadeOutputNetwork(const ChannelNetworkParts& p) {
    Network n;
    enum { kP = 2, kT, kW, kM, kG };
    const double l1 = p.loudness1Taper;
    n.net.resistor(kIn, kP, 34000.0);
    n.net.capacitor(kP, kT, p.partC4);
    rc(n.net, kT, kW, (1 - l1) * p.partVR4, p.partC5);
    n.net.resistor(kW, 0, l1 * p.partVR4);
    rc(n.net, kW, kM, p.partR9, p.partC6);
    n.net.resistor(kM, kG, 5000.0);
    n.net.capacitor(kG, 0, 45e-12);
    n.out = kM;
    return n;
}

// C3 feeds R46 bridged by C26, then VR3 split by the LOUDNESS1 taper with C27 across its upper
// part. The output is read at the wiper kW.
Network highCouplingNetwork(const ChannelNetworkParts& p) {
    Network n;
    enum { kP = 2, kA, kT, kW, kG };
    const double l1 = p.loudness1Taper;
    n.net.resistor(kIn, kP, 34000.0);
    n.net.capacitor(kP, kA, p.partC3);
    rc(n.net, kA, kT, p.partR46, p.partC26);
    rc(n.net, kT, kW, (1 - l1) * p.partVR3, p.partC27);
    n.net.resistor(kW, 0, l1 * p.partVR3);
    n.net.resistor(kW, kG, 5000.0);
    n.net.capacitor(kG, 0, 45e-12);
    n.out = kW;
    return n;
}

// Built exactly as drawn; the section follows the circuit in all its terms.
Network highLowNetwork(const ChannelNetworkParts& p) {
    // No pot: R9 bridged by C6 into R10 to ground, read at kJ.
    Network n;
    enum { kP = 2, kB, kJ, kG };
    n.net.resistor(kIn, kP, 34000.0);
    n.net.capacitor(kP, kB, p.partC4);
    rc(n.net, kB, kJ, p.partR9, p.partC6);
    n.net.resistor(kJ, 0, p.partR10);
    n.net.resistor(kJ, kG, 5000.0);
    n.net.capacitor(kG, 0, 45e-12);
    n.out = kJ;
    return n;
}

// Driven directly through R46 bridged by C26, with no source resistance or coupling capacitor.
Network lowInputNetwork(const ChannelNetworkParts& p) {
    Network n;
    enum { kT = 2, kW, kG };
    // VR3 is scaled up by 1/0.997 so that at the clamp's top the lower part equals VR3 exactly.
    const double vr3 = p.partVR3 / 0.997;
    // The clamp keeps the wiper off both ends. A taper of 0 gives a lower part of 0.009·VR3/0.997,
    // so the output is not silent. A taper of 1 gives the same network as 0.997, which PotEndStops
    // checks.
    const double lc = std::clamp(p.loudness1Taper, 0.009, 0.997);
    rc(n.net, kIn, kT, p.partR46, p.partC26);
    rc(n.net, kT, kW, (1 - lc) * vr3, p.partC27);
    n.net.resistor(kW, 0, lc * vr3);
    n.net.resistor(kW, kG, 5000.0);
    n.net.capacitor(kG, 0, 45e-12);
    n.out = kW;
    return n;
}

// The expected channelGain; EXPECT_DOUBLE_EQ compares it with the design's value within a few
// ULPs.
double thirdStageGain(const ChannelNetworkParts& p) { return p.partR44 / (0.1 * p.partR11 + 1505.3015873015872); }

struct Designs {
    ChannelNetworkDesign at44k, at352k;
};

// The mode is set on a copy, and both rates are designed from the same parts and the same
// network-taper value x.
Designs designBoth(const Setting& s, int mode) {
    ChannelNetworkParts p = s.parts;
    p.channelMode = mode;
    return {design::designChannelNetworks(p, s.x, 44100.0), design::designChannelNetworks(p, s.x, 352800.0)};
}

TEST(ChannelNetworks, EveryModeMatchesItsCircuit) {
    for (const Setting& s : settings()) {
        const ChannelNetworkParts& p = s.parts;
        const double g = thirdStageGain(p);
        // Every mode is checked at every setting. Each branch below names the sections that mode
        // writes and the network each section must match.
        for (int mode = 0; mode < kNumChannelModes; ++mode) {
            const Designs d = designBoth(s, mode);
            const std::string what = s.name + " mode " + std::to_string(mode);
            // Only the 44.1 kHz design's channelGain is compared with the third-stage gain.
            EXPECT_DOUBLE_EQ(d.at44k.channelGain, g) << what;
            // Modes 0, 1, 4 and 5 write the channel-1 network, and each must match the same
            // circuit.
            if (mode <= 1 || mode == 4 || mode == 5) {
                ASSERT_TRUE(d.at44k.channelNetwork1.written) << what;
                checkSection(d.at44k.channelNetwork1.coefs, d.at352k.channelNetwork1.coefs, 5, channel1Network(p), g,
                             what + " channel 1");
            }
            if (mode == 2 || mode == 3 || mode == 5) {
                ASSERT_TRUE(d.at44k.channelNetwork2.written) << what;
                checkSection(d.at44k.channelNetwork2.coefs, d.at352k.channelNetwork2.coefs, 6,
                             channel2Network(p, s.x), 0.86 * g, what + " channel 2");
            }
            if (mode == 4) {
                ASSERT_TRUE(d.at44k.jumpNetwork2.written) << what;
                checkSection(d.at44k.jumpNetwork2.coefs, d.at352k.jumpNetwork2.coefs, 5, jumpBranchNetwork(p, s.x),
                             0.86 * g, what + " jump branch");
            }
            if (mode == 6) {
                // In Cascade the first section carries its own gain from R7 and R2, scaled by
                // 0.86. The output section uses the third-stage gain g.
                const double g1 = p.partR7 / (0.1 * p.partR2 + 1769.851851851852);
                ASSERT_TRUE(d.at44k.channel1GainWritten) << what;
                EXPECT_DOUBLE_EQ(d.at44k.channel1Gain, g1) << what;
                checkSection(d.at44k.cascadeCoupling.coefs, d.at352k.cascadeCoupling.coefs, 2,
                             cascadeCouplingNetwork(p), 0.86 * g1, what + " cascade coupling");
                // cascadeHighSection is shared by two modes: here it must match the cascade output
                // network, in mode 7 the high coupling network.
                checkSection(d.at44k.cascadeHighSection.coefs, d.at352k.cascadeHighSection.coefs, 4,
                             cascadeOutputNetwork(p), g, what + " cascade output");
            }
            if (mode == 7) {
                const double g2 = p.partR8 / (0.1 * p.partR2 + 1769.851851851852);
                ASSERT_TRUE(d.at44k.channel2GainWritten) << what;
                EXPECT_DOUBLE_EQ(d.at44k.channel2Gain, g2) << what;
                checkSection(d.at44k.cascadeHighSection.coefs, d.at352k.cascadeHighSection.coefs, 4,
                             highCouplingNetwork(p), g2, what + " high coupling");
                checkSection(d.at44k.highLowSection.coefs, d.at352k.highLowSection.coefs, 3, highLowNetwork(p), g,
                             what + " high output");
            }
            if (mode == 8) {
                // Mode 8 divides the mode-7 expression by a further 54, with R8 in place of R7.
                const double g2 = p.partR8 / (54.0 * (0.1 * p.partR2 + 1769.851851851852));
                ASSERT_TRUE(d.at44k.channel2GainWritten) << what;
                EXPECT_DOUBLE_EQ(d.at44k.channel2Gain, g2) << what;
                checkSection(d.at44k.lowInputSection.coefs, d.at352k.lowInputSection.coefs, 3, lowInputNetwork(p), g2,
                             what + " low input");
                // The same highLow network serves as the output in modes 7 and 8.
                checkSection(d.at44k.highLowSection.coefs, d.at352k.highLowSection.coefs, 3, highLowNetwork(p), g,
                             what + " low output");
            }
        }
    }
}

// Which sections each mode writes, and that the modes sharing a network write
// the same targets for it.
TEST(ChannelNetworks, ModesWriteTheirOwnSectionsAndShareCommonOnes) {
    const Setting s = makeSetting(Corner::kDefault);
    ChannelNetworkParts p = s.parts;
    // At the default setting this taper may leave the channel-2 side silent. 0.57 keeps its
    // coefficients meaningful for comparison.
    p.loudness2Taper = 0.57;  // a live channel-2 side
    auto at = [&](int mode) {
        ChannelNetworkParts q = p;
        q.channelMode = mode;
        // 88.2 kHz is not one of the checked rates; sharing must hold at any rate.
        return design::designChannelNetworks(q, s.x, 88200.0);
    };
    const ChannelNetworkDesign ch1 = at(0), ch2 = at(2), jump = at(4), parallel = at(5), cascade = at(6),
                               high = at(7), low = at(8);
    // Modes that share a network must give identical coefficient arrays, compared exactly rather
    // than within a tolerance.
    EXPECT_EQ(at(1).channelNetwork1.coefs, ch1.channelNetwork1.coefs);
    EXPECT_EQ(jump.channelNetwork1.coefs, ch1.channelNetwork1.coefs);
    EXPECT_EQ(parallel.channelNetwork1.coefs, ch1.channelNetwork1.coefs);
    EXPECT_EQ(at(3).channelNetwork2.coefs, ch2.channelNetwork2.coefs);
    EXPECT_EQ(parallel.channelNetwork2.coefs, ch2.channelNetwork2.coefs);
    EXPECT_EQ(high.highLowSection.coefs, low.highLowSection.coefs);

    struct Row {
        const ChannelNetworkDesign& d;
        // One flag per section, in the order checked below: c1 channel 1, c2 channel 2, j2 jump
        // branch, cc cascade coupling, li low input, hl high/low, ch cascade high.
        bool c1, c2, j2, cc, li, hl, ch;
    } rows[] = {{ch1, true, false, false, false, false, false, false},
                {ch2, false, true, false, false, false, false, false},
                {jump, true, false, true, false, false, false, false},
                {parallel, true, true, false, false, false, false, false},
                {cascade, false, false, false, true, false, false, true},
                {high, false, false, false, false, false, true, true},
                {low, false, false, false, false, true, true, false}};
    // Every section's written flag is checked for each mode, so a mode that writes an extra
    // section fails here.
    for (const Row& r : rows) {
        EXPECT_EQ(r.d.channelNetwork1.written, r.c1);
        EXPECT_EQ(r.d.channelNetwork2.written, r.c2);
        EXPECT_EQ(r.d.jumpNetwork2.written, r.j2);
        EXPECT_EQ(r.d.cascadeCoupling.written, r.cc);
        EXPECT_EQ(r.d.lowInputSection.written, r.li);
        EXPECT_EQ(r.d.highLowSection.written, r.hl);
        EXPECT_EQ(r.d.cascadeHighSection.written, r.ch);
    }
    // A second design with the same parts gives the same targets (no ramp).
    EXPECT_EQ(at(4).jumpNetwork2.coefs, jump.jumpNetwork2.coefs);
}

TEST(ChannelNetworks, ModesOutsideTheListAreClamped) {
    const Setting s = makeSetting(Corner::kDefault);
    ChannelNetworkParts p = s.parts;
    // A negative mode must design exactly as mode 0.
    p.channelMode = -4;
    const ChannelNetworkDesign below = design::designChannelNetworks(p, s.x, 96000.0);
    p.channelMode = 0;
    EXPECT_EQ(below.channelNetwork1.coefs, design::designChannelNetworks(p, s.x, 96000.0).channelNetwork1.coefs);
    // A mode far above the list is clamped to the top mode, whose design writes the low input
    // section.
    p.channelMode = 31;
    EXPECT_TRUE(design::designChannelNetworks(p, s.x, 96000.0).lowInputSection.written);
    EXPECT_EQ(design::clampChannelMode(-1.0), 0);
    // NaN maps to mode 0.
    EXPECT_EQ(design::clampChannelMode(std::nan("")), 0);
    // Fractions are cut down, not rounded: 5.9 gives 5.
    EXPECT_EQ(design::clampChannelMode(5.9), 5);
    EXPECT_EQ(design::clampChannelMode(kNumChannelModes - 1.0), kNumChannelModes - 1);
    EXPECT_EQ(design::clampChannelMode(1e30), kNumChannelModes - 1);
}

// End stops of the volume pots: silent paths stay finite and silent, the Jump
// wiper stops at 0.97 and the Ch.Low wiper never reaches an end.
TEST(ChannelNetworks, PotEndStops) {
    Setting s = makeSetting(Corner::kDefault);
    ChannelNetworkParts p = s.parts;
    // Both tapers at 0 put each volume wiper at ground.
    p.loudness1Taper = 0.0;
    p.loudness2Taper = 0.0;
    auto at = [&](int mode, double x) {
        ChannelNetworkParts q = p;
        q.channelMode = mode;
        return design::designChannelNetworks(q, x, 192000.0);
    };
    // True when every coefficient from index m up is exactly 0 and the whole array is finite.
    auto silentTaps = [](const auto& coefs, int m) {
        for (std::size_t i = static_cast<std::size_t>(m); i < coefs.size(); ++i)
            if (coefs[i] != 0.0) return false;
        return design::allFinite(coefs);
    };
    // x = 0 puts the network-taper wiper at ground as well.
    EXPECT_TRUE(silentTaps(at(0, 0.0).channelNetwork1.coefs, 5)) << "the channel-1 wiper at ground";
    EXPECT_TRUE(silentTaps(at(2, 0.0).channelNetwork2.coefs, 6)) << "the channel-2 wiper at ground";
    EXPECT_TRUE(silentTaps(at(4, 0.0).jumpNetwork2.coefs, 5));
    EXPECT_TRUE(silentTaps(at(6, 0.0).cascadeCoupling.coefs, 2));
    EXPECT_TRUE(silentTaps(at(6, 0.0).cascadeHighSection.coefs, 4));
    EXPECT_TRUE(silentTaps(at(7, 0.0).cascadeHighSection.coefs, 4));
    const auto low = at(8, 0.0).lowInputSection.coefs;
    // Ch.Low's clamp at 0.009 keeps a path to the output, so the DC response at 192 kHz is nonzero
    // even with the taper at 0.
    EXPECT_GT(std::abs(test::sectionResponse(low.data(), 7, 3, 0.0, 192000.0)), 0.0) << "Ch.Low keeps 0.009";

    // A live channel-2 side makes the Jump branch depend on x.
    p.loudness2Taper = 0.5;
    // x = 0.998 and x = 0.97 give identical Jump targets because the wiper stops at 0.97. Below
    // the stop, 0.9 must differ.
    EXPECT_EQ(at(4, 0.998).jumpNetwork2.coefs, at(4, 0.97).jumpNetwork2.coefs);
    EXPECT_NE(at(4, 0.9).jumpNetwork2.coefs, at(4, 0.97).jumpNetwork2.coefs);
    // A LOUDNESS1 taper of 1 and of 0.997 must give identical Ch.Low targets, since the clamp's
    // top is 0.997.
    p.loudness1Taper = 1.0;
    ChannelNetworkParts top = p;
    top.loudness1Taper = 0.997;
    top.channelMode = 8;
    p.channelMode = 8;
    EXPECT_EQ(design::designChannelNetworks(p, 0.0, 192000.0).lowInputSection.coefs,
              design::designChannelNetworks(top, 0.0, 192000.0).lowInputSection.coefs);
}

}  // namespace
}  // namespace Tolmer

namespace Tolmer {
namespace {

// A part or rate that is not a number, or no rate at all, gives targets that
// must not be loaded (the sections keep their previous ones).
TEST(ChannelNetworks, BadValuesGiveTargetsThatAreNotLoaded) {
    const Setting s = makeSetting(Corner::kDefault);
    for (int mode = 0; mode < kNumChannelModes; ++mode) {
        // The NaN tapers and NaN R9 reach every mode's sections. The second design keeps good
        // parts and uses a rate of 0.
        ChannelNetworkParts bad = s.parts;
        bad.channelMode = mode;
        bad.loudness1Taper = std::nan("");
        bad.loudness2Taper = std::nan("");
        bad.partR9 = std::nan("");
        for (const ChannelNetworkDesign& d :
             {design::designChannelNetworks(bad, s.x, 96000.0), design::designChannelNetworks(s.parts, s.x, 0.0)}) {
            // Every section is checked, whether or not the mode writes it; none may be loadable.
            for (bool loadable : {d.channelNetwork1.loadable(), d.channelNetwork2.loadable(), d.jumpNetwork2.loadable(),
                                  d.cascadeCoupling.loadable(), d.cascadeHighSection.loadable(),
                                  d.highLowSection.loadable(), d.lowInputSection.loadable()})
                EXPECT_FALSE(loadable) << "mode " << mode;
        }
    }
}

}  // namespace
}  // namespace Tolmer
