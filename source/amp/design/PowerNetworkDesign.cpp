#include "amp/design/PowerNetworkDesign.h"

#include "amp/design/PolynomialProducts.h"

namespace Tolmer::design {

namespace {

constexpr double kPowerNetworkPrewarpCap = 50265.48245743669;  // 2π·8000 rad/s
constexpr double kDrivenSource = 13000.0;          // source resistance of the driven output
constexpr double kOtherSource = 43000.0;           // source resistance of the other output, to ground
constexpr double kGridCapacitance = 4.8e-11;       // grid input capacitance per unit factor
constexpr double kGridSeries = 20000.0;            // in series with it

// One side's polynomials: Q_x, P_x (seen from its source) and M_x.
struct Side {
    SPolynomial<2> q{};
    SPolynomial<2> p{};
    SPolynomial<1> m{};
};

Side side(double coupling, double gridLeak, double stopper, double gridFactor, double source) {
    const double ci = kGridCapacitance * gridFactor;
    const double t = ci * (gridLeak + stopper + kGridSeries);
    const double u = ci * (stopper + kGridSeries);
    Side x;
    x.q = {1.0, t + coupling * gridLeak, coupling * gridLeak * u};
    // P = Q + s·Rs·C·(1 + s·T)
    x.p = {1.0, x.q[1] + source * coupling, x.q[2] + source * coupling * t};
    x.m = {1.0, kGridSeries * ci};
    return x;
}

}  // namespace

PowerNetworkTransfer powerNetworkTransfer(const PowerNetworkParts& p, PowerNetwork network) {
    const bool a = network == PowerNetwork::A;
    // Feedback resistance: R21 in parallel with the presence resistance, in
    // series with R17 and R20.
    const double presence = p.presenceType == 1 ? p.partR18 : p.partVR8;
    const double feedback = p.partR21 * presence / (p.partR21 + presence) + p.partR17 + p.partR20;
    const double gainConstant = a ? 1.4769895470383274 : 1.5656089198606271;
    const double load = a ? p.partR22 : p.partR25;

    const double cd = a ? p.partC14 : p.partC16, co = a ? p.partC16 : p.partC14;
    const double rgd = a ? p.partR23 : p.partR24, rgo = a ? p.partR24 : p.partR23;
    const double fd = a ? p.gridCapFactorA : p.gridCapFactorB, fo = a ? p.gridCapFactorB : p.gridCapFactorA;
    const double cb = p.partC15 * (a ? p.gridCapFactorB : p.gridCapFactorA);

    const Side d = side(cd, rgd, p.partR34, fd, kDrivenSource);
    const Side o = side(co, rgo, p.partR35, fo, kOtherSource);

    PowerNetworkTransfer h;
    h.gain = gainConstant * p.ppiVolumeTaper * load / (0.1 * feedback + 1000.0);
    // D = P_d·P_o + s·C_b·(13000·Q_d·P_o + 43000·Q_o·P_d)
    const SPolynomial<4> bridge = polyAdd(polyScale(polyMul(d.q, o.p), kDrivenSource * cb),
                                          polyScale(polyMul(o.q, d.p), kOtherSource * cb));
    h.den = polyAdd(polyMul(d.p, o.p), polyShift(bridge));
    // N = s·C_d·R_gd·M_d·(P_o + s·43000·C_b·Q_o) − s²·43000·C_b·C_o·R_go·M_o·Q_d
    const SPolynomial<3> otherSide = polyAdd(o.p, polyShift(polyScale(o.q, kOtherSource * cb)));
    const SPolynomial<4> driven = polyScale(polyMul(d.m, otherSide), cd * rgd);
    const SPolynomial<3> crossed = polyScale(polyMul(o.m, d.q), kOtherSource * cb * co * rgo);
    h.num = polyShift(polyAdd(driven, polyScale(polyShift(crossed), -1.0)));
    return h;
}

Prewarp powerNetworkPrewarp(double rate) {
    return prewarp(rate, kPowerNetworkPrewarpCap);
}

SectionTargets<10> designPowerNetwork(const PowerNetworkParts& parts, PowerNetwork network, double rate) {
    const PowerNetworkTransfer h = powerNetworkTransfer(parts, network);
    const Prewarp pw = powerNetworkPrewarp(rate);
    const double w = pw.w, K = pw.tangent, g = h.gain;
    const auto& a = h.den;
    const auto& b = h.num;

    // Powers of w and K, and the prewarped coefficients a_n·w^n, b_n·w^n.
    const double K2 = K * K, K3 = K2 * K, K4 = K3 * K, K5 = K4 * K;
    std::array<double, 6> aw{}, bw{};
    double wn = 1.0;
    for (int n = 0; n <= 5; ++n) {
        aw[n] = a[n] * wn;
        bw[n] = b[n] * wn;
        wn *= w;
    }

    // s = (w/K)·(1 − z⁻¹)/(1 + z⁻¹) written as the five-integrator chain.
    const double E1 = aw[1] + 3.0 * K;
    const double E2 = aw[2] + 2.0 * aw[1] * K + 4.0 * K2;
    const double E3 = aw[3] + aw[2] * K + 2.0 * aw[1] * K2 + 2.0 * K3;
    const double E4 = aw[4] + aw[2] * K2 + K4;
    const double E5 = aw[5] + aw[4] * K + aw[3] * K2 + aw[2] * K3 + aw[1] * K4 + K5;

    std::array<double, 10> c{};
    c[0] = -2.0 * (aw[4] * K + aw[2] * K3 + K5) / E5;
    c[1] = (2.0 * aw[3] * K + 2.0 * aw[2] * K2 + 4.0 * aw[1] * K3 + 4.0 * K4) / E4;
    c[2] = (2.0 * aw[2] * K + 4.0 * aw[1] * K2 + 8.0 * K3) / E3;
    c[3] = (2.0 * aw[1] * K + 6.0 * K2) / E2;
    c[4] = 2.0 * K / E1;
    c[5] = g * (bw[5] - bw[4] * K + bw[3] * K2 - bw[2] * K3 + bw[1] * K4) / E5;
    c[6] = -g * (bw[4] + bw[2] * K2) / E4;
    c[7] = -g * (bw[3] + bw[2] * K + 2.0 * bw[1] * K2) / E3;
    c[8] = -g * (bw[2] + 2.0 * bw[1] * K) / E2;
    c[9] = -g * bw[1] / E1;
    SectionTargets<10> targets;
    targets.set(c);
    return targets;
}

}  // namespace Tolmer::design
