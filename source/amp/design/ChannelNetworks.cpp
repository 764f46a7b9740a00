#include "amp/design/ChannelNetworks.h"

#include "amp/design/Bilinear.h"
#include "amp/design/NetworkPolynomials.h"

#include "params/ListValues.h"

#include <algorithm>
#include <cmath>

namespace Tolmer::design {
namespace {

// Gain of the third stage, which every channel network's section applies.
double thirdStageGain(const ChannelNetworkParts& p) { return p.partR44 / (0.1 * p.partR11 + 1505.3015873015872); }

// Inter-stage gain of a chained stage (plate resistor rp, cathode resistor rk).
double chainedStageGain(double rp, double rk) { return rp / (0.1 * rk + 1769.851851851852); }

// ---------------------------------------------------------------------------
// The two-sided mixer: two volume networks meeting at the mixing node M, which
// a grid capacitance in series with 5 kohm loads. Side k: source resistance rs
// at node A (the driven side's source carries the signal, the other is
// grounded); coupling capacitor cc from A to the pot top; the pot's upper part
// y, bridged by the bright capacitor cb; its lower part x to ground; the mixing
// resistor r from the wiper to M, bridged by cm.
struct MixerSide {
    double rs, cc, y, x, cb, r, cm;
};

struct MixerPolys {
    Poly u, v, m, b;
};

MixerPolys mixerSide(const MixerSide& k) {
    MixerPolys p;
    p.b = Poly::linear(1.0, k.cb * k.y);
    const Poly top = Poly::linear(0.0, k.cc * k.y) + p.b * Poly::linear(1.0, k.cc * k.rs);
    p.m = Poly::linear(1.0, k.cm * k.r);
    p.v = (k.cc * k.x) * p.b.timesS() + top;
    p.u = (k.cc * k.x * k.r) * p.b.timesS() + top * (Poly::constant(k.r) + k.x * p.m);
    return p;
}

// Voltage at M over the driven source, both polynomials divided by sigma.
void mixerPolynomials(const MixerSide& d, const MixerSide& o, double cg, double sigma, double (&a)[6],
                      double (&b)[6]) {
    const MixerPolys pd = mixerSide(d);
    const MixerPolys po = mixerSide(o);
    const Poly q = Poly::linear(1.0, 5000.0 * cg);
    const Poly num = (d.cc * d.x) * (pd.b * pd.m * q * po.u).timesS();
    const Poly den = cg * (pd.u * po.u).timesS() + q * (pd.m * pd.v * po.u + po.m * po.v * pd.u);
    for (int i = 0; i <= 5; ++i) {
        a[i] = den[i] / sigma;
        b[i] = num[i] / sigma;
    }
}

// g·N(s)/D(s) of fifth order (D(0) taken as 1, N(0) as 0) as the ten
// coefficients of a five-state chain under the channel networks' damped
// mapping. N(0) = 0 makes the last tap 0, which the section does not keep.
std::array<double, 10> bilinearChainFifthOrder(const double (&a)[6], const double (&b)[6], double fs, double g) {
    SPolynomial<5> num, den;
    for (int i = 0; i <= 5; ++i) {
        num[static_cast<std::size_t>(i)] = i == 0 ? 0.0 : b[i];
        den[static_cast<std::size_t>(i)] = i == 0 ? 1.0 : a[i];
    }
    const Prewarp pw = prewarp(fs, kChannelNetworkPrewarpCap);
    return sectionCoefs<10, 5>(bilinearChain<5>(num, den, pw.scale, kChannelDamping, g));
}

// Σ = L1·VR4 + L2·VR3 + R9 + R10: the channel-1 network's resistance at DC,
// by which both mixer sections are normalised.
double mixerSigma(const ChannelNetworkParts& p) {
    return p.loudness1Taper * p.partVR4 + p.loudness2Taper * p.partVR3 + p.partR9 + p.partR10;
}

std::array<double, 10> channel1Section(const ChannelNetworkParts& p, double g, double fs) {
    const double l1 = p.loudness1Taper, l2 = p.loudness2Taper;
    const MixerSide driven{34000.0, p.partC4, (1.0 - l1) * p.partVR4, l1 * p.partVR4, p.partC5, p.partR9, p.partC6};
    const MixerSide other{20000.0, p.partC3, (1.0 - l2) * p.partVR3, l2 * p.partVR3, 0.0, p.partR10, 0.0};
    double a[6], b[6];
    mixerPolynomials(driven, other, 4.5e-11, mixerSigma(p), a, b);
    return bilinearChainFifthOrder(a, b, fs, g);
}

// The Jump branch: stage 2 through the mixer from the channel-2 side, its pot
// taken as VR3/0.97. The section is normalised by the channel-1 network's Σ,
// which stands in for the branch's own constant denominator term.
std::array<double, 10> jumpBranchSection(const ChannelNetworkParts& p, double x, double g, double fs) {
    const double l2 = p.loudness2Taper;
    const double u = std::min(x, 0.97);
    const double vr3 = p.partVR3 * 1.0309278350515465;
    const MixerSide driven{40000.0, p.partC3, (1.0 - l2) * vr3, l2 * vr3, 0.0, p.partR10, 0.0};
    const MixerSide other{20000.0, p.partC4, (1.0 - u) * p.partVR4, u * p.partVR4, p.partC5, p.partR9, p.partC6};
    double a[6], b[6];
    mixerPolynomials(driven, other, 3e-11, mixerSigma(p), a, b);
    return bilinearChainFifthOrder(a, b, fs, g);
}

// ---------------------------------------------------------------------------
// Ladder networks through the damped chain transform.

template <int M>
void ladderPolynomials(const TwoPort& net, SPolynomial<M>& num, SPolynomial<M>& den) {
    const Poly n = net.transferNumerator();
    const Poly d = net.transferDenominator();
    for (int i = 0; i <= M; ++i) {
        num[i] = n[i];
        den[i] = d[i];
    }
}

template <int N, int M>
std::array<double, N> chainSection(const SPolynomial<M>& num, const SPolynomial<M>& den, double gain, double fs) {
    const Prewarp pw = prewarp(fs, kChannelNetworkPrewarpCap);
    return sectionCoefs<N, M>(bilinearChain<M>(num, den, pw.scale, kChannelDamping, gain));
}

// A ladder's response, normalised to a denominator of 1 at DC.
template <int N, int M>
std::array<double, N> ladderSection(const TwoPort& net, double gain, double fs) {
    SPolynomial<M> num{}, den{};
    ladderPolynomials<M>(net, num, den);
    const double norm = 1.0 / den[0];
    for (int i = 0; i <= M; ++i) {
        num[i] *= norm;
        den[i] *= norm;
    }
    den[0] = 1.0;
    return chainSection<N, M>(num, den, gain, fs);
}

// The channel-2 network: stage 2 (40 kohm) through C3 and VR3 (wiper L2), R10 to
// M; M loaded by 5 kohm + 30 pF and by the undriven channel-1 side: R9 ∥ C6 to
// VR4's wiper (x), VR4's upper part ∥ C5, C4, and the first stage's plate
// (10 kohm, then 80 kohm ∥ 1 nF). The coefficients are scaled by A·S, with
// S = R9 + R10 + L2·VR3 + x·VR4 the network's own DC resistance and
// A = 1/(L2·VR3 + R10 + L1·VR4 + R9), while the denominator's constant term is
// taken as 1: where the two tapers of LOUDNESS1 part (L1 ≠ x) the section's
// denominator carries (L1 − x)·VR4 more at DC than the network's.
std::array<double, 12> channel2Section(const ChannelNetworkParts& p, double x, double g, double fs) {
    const double l1 = p.loudness1Taper, l2 = p.loudness2Taper;
    const double vr3 = p.partVR3, vr4 = p.partVR4;
    const TwoPort load = TwoPort::seriesRParallelC(p.partR9, p.partC6)
                             .then(TwoPort::shuntR(x * vr4))
                             .then(TwoPort::seriesRParallelC((1.0 - x) * vr4, p.partC5))
                             .then(TwoPort::seriesC(p.partC4))
                             .then(TwoPort::seriesR(10000.0))
                             .then(TwoPort::shuntRParallelC(80000.0, 1e-9));
    const TwoPort net = TwoPort::seriesR(40000.0)
                            .then(TwoPort::seriesC(p.partC3))
                            .then(TwoPort::seriesR((1.0 - l2) * vr3))
                            .then(TwoPort::shuntR(l2 * vr3))
                            .then(TwoPort::seriesR(p.partR10))
                            .then(TwoPort::shuntRSeriesC(5000.0, 3e-11))
                            .then(TwoPort::shuntNetwork(load));
    SPolynomial<6> num{}, den{};
    ladderPolynomials<6>(net, num, den);
    const double s = p.partR9 + p.partR10 + l2 * vr3 + x * vr4;
    const double a = 1.0 / (l2 * vr3 + p.partR10 + l1 * vr4 + p.partR9);
    const double scale = a * s / den[0];
    for (int i = 0; i <= 6; ++i) {
        num[i] *= scale;
        den[i] *= scale;
    }
    num[0] = 0.0;
    den[0] = 1.0;
    return chainSection<12, 6>(num, den, g, fs);
}

// Stage 2 into stage 4 in "Cascade": 40 kohm, C3, VR3 (wiper L2), R10, then
// 5 kohm + 30 pF.
std::array<double, 4> cascadeCouplingSection(const ChannelNetworkParts& p, double g, double fs) {
    const double l2 = p.loudness2Taper, vr3 = p.partVR3;
    const TwoPort net = TwoPort::seriesR(40000.0)
                            .then(TwoPort::seriesC(p.partC3))
                            .then(TwoPort::seriesR((1.0 - l2) * vr3))
                            .then(TwoPort::shuntR(l2 * vr3))
                            .then(TwoPort::seriesR(p.partR10))
                            .then(TwoPort::shuntRSeriesC(5000.0, 3e-11));
    return ladderSection<4, 2>(net, g, fs);
}

// After stage 4 in "Cascade": 34 kohm, C4, VR4 (upper part ∥ C5, wiper L1),
// R9 ∥ C6, then 5 kohm + 45 pF.
std::array<double, 8> cascadeOutputSection(const ChannelNetworkParts& p, double g, double fs) {
    const double l1 = p.loudness1Taper, vr4 = p.partVR4;
    const TwoPort net = TwoPort::seriesR(34000.0)
                            .then(TwoPort::seriesC(p.partC4))
                            .then(TwoPort::seriesRParallelC((1.0 - l1) * vr4, p.partC5))
                            .then(TwoPort::shuntR(l1 * vr4))
                            .then(TwoPort::seriesRParallelC(p.partR9, p.partC6))
                            .then(TwoPort::shuntRSeriesC(5000.0, 4.5e-11));
    return ladderSection<8, 4>(net, g, fs);
}

// Between stages 1 and 4 in "Ch.High": 34 kohm, C3, R46 ∥ C26, VR3 (upper part
// ∥ C27, wiper L1), then 5 kohm + 45 pF at the wiper.
std::array<double, 8> highCouplingSection(const ChannelNetworkParts& p, double g, double fs) {
    const double l1 = p.loudness1Taper, vr3 = p.partVR3;
    const TwoPort net = TwoPort::seriesR(34000.0)
                            .then(TwoPort::seriesC(p.partC3))
                            .then(TwoPort::seriesRParallelC(p.partR46, p.partC26))
                            .then(TwoPort::seriesRParallelC((1.0 - l1) * vr3, p.partC27))
                            .then(TwoPort::shuntR(l1 * vr3))
                            .then(TwoPort::shuntRSeriesC(5000.0, 4.5e-11));
    return ladderSection<8, 4>(net, g, fs);
}

// After stage 4 in "Ch.High" and after stage 2 in "Ch.Low": 34 kohm, C4,
// R9 ∥ C6 into R10 to ground, then 5 kohm + 45 pF.
std::array<double, 6> highLowOutputSection(const ChannelNetworkParts& p, double g, double fs) {
    const TwoPort net = TwoPort::seriesR(34000.0)
                            .then(TwoPort::seriesC(p.partC4))
                            .then(TwoPort::seriesRParallelC(p.partR9, p.partC6))
                            .then(TwoPort::shuntR(p.partR10))
                            .then(TwoPort::shuntRSeriesC(5000.0, 4.5e-11));
    return ladderSection<6, 3>(net, g, fs);
}

// Ahead of stage 2 in "Ch.Low": R46 ∥ C26 into VR3 taken as VR3/0.997 (upper
// part ∥ C27, wiper L1 held within 0.009..0.997), then 5 kohm + 45 pF. Passes DC.
std::array<double, 7> lowInputNetworkSection(const ChannelNetworkParts& p, double g, double fs) {
    const double vr3 = p.partVR3 * 1.0030090270812437;
    const double lc = std::min(std::max(p.loudness1Taper, 0.009), 0.997);
    const TwoPort net = TwoPort::seriesRParallelC(p.partR46, p.partC26)
                            .then(TwoPort::seriesRParallelC((1.0 - lc) * vr3, p.partC27))
                            .then(TwoPort::shuntR(lc * vr3))
                            .then(TwoPort::shuntRSeriesC(5000.0, 4.5e-11));
    return ladderSection<7, 3>(net, g, fs);
}

}  // namespace

int clampChannelMode(double mode) {
    if (!(mode > 0.0)) return 0;
    constexpr int last = kNumChannelModes - 1;
    if (mode >= last) return last;
    return static_cast<int>(mode);
}

ChannelNetworkDesign designChannelNetwork1(const ChannelNetworkParts& parts, double /*x*/, double fs) {
    ChannelNetworkDesign d;
    d.channelGain = thirdStageGain(parts);
    d.channelNetwork1.set(channel1Section(parts, d.channelGain, fs));
    return d;
}

ChannelNetworkDesign designChannelNetwork2(const ChannelNetworkParts& parts, double x, double fs) {
    ChannelNetworkDesign d;
    d.channelGain = thirdStageGain(parts);
    d.channelNetwork2.set(channel2Section(parts, x, 0.86 * d.channelGain, fs));
    return d;
}

ChannelNetworkDesign designChannelNetworkJump(const ChannelNetworkParts& parts, double x, double fs) {
    ChannelNetworkDesign d = designChannelNetwork1(parts, x, fs);
    d.jumpNetwork2.set(jumpBranchSection(parts, x, 0.86 * d.channelGain, fs));
    return d;
}

ChannelNetworkDesign designChannelNetworkParallel(const ChannelNetworkParts& parts, double x, double fs) {
    ChannelNetworkDesign d = designChannelNetwork1(parts, x, fs);
    d.channelNetwork2.set(channel2Section(parts, x, 0.86 * d.channelGain, fs));
    return d;
}

ChannelNetworkDesign designChannelNetworkCascade(const ChannelNetworkParts& parts, double /*x*/, double fs) {
    ChannelNetworkDesign d;
    d.channelGain = thirdStageGain(parts);
    d.channel1GainWritten = true;
    d.channel1Gain = chainedStageGain(parts.partR7, parts.partR2);
    d.cascadeHighSection.set(cascadeOutputSection(parts, d.channelGain, fs));
    d.cascadeCoupling.set(cascadeCouplingSection(parts, 0.86 * d.channel1Gain, fs));
    return d;
}

ChannelNetworkDesign designChannelNetworkHigh(const ChannelNetworkParts& parts, double /*x*/, double fs) {
    ChannelNetworkDesign d;
    d.channelGain = thirdStageGain(parts);
    d.channel2GainWritten = true;
    d.channel2Gain = chainedStageGain(parts.partR8, parts.partR2);
    d.cascadeHighSection.set(highCouplingSection(parts, d.channel2Gain, fs));
    d.highLowSection.set(highLowOutputSection(parts, d.channelGain, fs));
    return d;
}

ChannelNetworkDesign designChannelNetworkLow(const ChannelNetworkParts& parts, double /*x*/, double fs) {
    ChannelNetworkDesign d;
    d.channelGain = thirdStageGain(parts);
    d.channel2GainWritten = true;
    d.channel2Gain = parts.partR8 / (54.0 * (0.1 * parts.partR2 + 1769.851851851852));
    d.lowInputSection.set(lowInputNetworkSection(parts, d.channel2Gain, fs));
    d.highLowSection.set(highLowOutputSection(parts, d.channelGain, fs));
    return d;
}

ChannelNetworkDesign designChannelNetworks(const ChannelNetworkParts& parts, double x, double fs) {
    switch (std::clamp(parts.channelMode, 0, kNumChannelModes - 1)) {
        case kChMode1High:
        case kChMode1Low: return designChannelNetwork1(parts, x, fs);
        case kChMode2High:
        case kChMode2Low: return designChannelNetwork2(parts, x, fs);
        case kChModeJump: return designChannelNetworkJump(parts, x, fs);
        case kChModeParallel: return designChannelNetworkParallel(parts, x, fs);
        case kChModeCascade: return designChannelNetworkCascade(parts, x, fs);
        case kChModeHigh: return designChannelNetworkHigh(parts, x, fs);
        default: return designChannelNetworkLow(parts, x, fs);
    }
}

}  // namespace Tolmer::design
