#include "amp/design/ToneStackDesign.h"

#include <algorithm>
#include <cmath>

#include "amp/design/PolynomialProducts.h"
#include "params/TaperTable.h"

namespace Tolmer::design {

namespace {

// Source: the triode stage's 2.7 kohm against the 100 kohm shunt, as its
// Thevenin equivalent.
constexpr double kSourceGain = 100000.0 / 102700.0;
constexpr double kToneStackSourceResistance = 2700.0 * 100000.0 / 102700.0;
// Load: 330 kohm (bridged by the treble-position capacitance) over 180 kohm.
constexpr double kLoadUpper = 330000.0;
constexpr double kLoadLower = 180000.0;
constexpr double kToneStackPrewarpCap = 12566.370614359172;  // 2π·2000 rad/s
// The damped mapping of the channel networks (Bilinear.h).
constexpr double kToneStackDamping = 0.001;

struct Core {
    SPolynomial<3> dc{}, nc{}, zc{};
};

// The core network, source to treble wiper, open-circuit: the voltage at the
// wiper is kSourceGain·x·nc/dc and its output impedance zc/dc. The polynomials
// come from tools/derive_tone_stack.py; they hold no conductance, so a pot part
// of 0 ohm is a plain connection.
Core coreNetwork(const ToneStackParts& p) {
    const double Rg = kToneStackSourceResistance;
    const double R13 = p.partR13;
    const double RTu = (1.0 - p.treble) * p.partVR5, RTl = p.treble * p.partVR5;
    const double RB = p.bass * p.partVR7;
    const double RMu = (1.0 - p.middleTaper) * p.partVR6, RMl = p.middleTaper * p.partVR6;
    const double C8 = p.partC8, C9 = p.partC9, C10 = p.partC10;

    Core c;
    c.dc[0] = 1.0;
    c.dc[1] = C10 * (R13 + RMl + Rg)
        + C8 * (RB + RMl + RMu + RTl + RTu + Rg)
        + C9 * (R13 + RB + RMl + RMu + Rg);
    c.dc[2] = C8 * C9 * (R13 * RB + R13 * RMl + R13 * RMu + R13 * RTl + R13 * RTu + R13 * Rg + RB * RTl + RB * RTu
                         + RMl * RTl + RMl * RTu + RMu * RTl + RMu * RTu + RTl * Rg + RTu * Rg)
        + C10 * C8 * (R13 * RB + R13 * RMl + R13 * RMu + R13 * RTl + R13 * RTu + R13 * Rg + RB * RMl + RB * Rg
                      + RMl * RMu + RMl * RTl + RMl * RTu + RMu * Rg + RTl * Rg + RTu * Rg)
        + C10 * C9 * ((RB + RMu) * (R13 + RMl + Rg));
    c.dc[3] = C10 * C8 * C9
        * ((RB + RMu) * (R13 * RMl + R13 * RTl + R13 * RTu + R13 * Rg + RMl * RTl + RMl * RTu + RTl * Rg + RTu * Rg));

    c.nc[0] = 0.0;
    c.nc[1] = C10 * RMl + C8 * (RB + RMl + RMu + RTl) + C9 * (RB + RMl + RMu);
    c.nc[2] = C8 * C9 * (R13 * RB + R13 * RMl + R13 * RMu + R13 * RTl + RB * RTl + RB * RTu + RMl * RTl + RMl * RTu
                         + RMu * RTl + RMu * RTu)
        + C10 * C8 * (R13 * RB + R13 * RMl + R13 * RMu + R13 * RTl + RB * RMl + RMl * RMu + RMl * RTl + RMl * RTu)
        + C10 * C9 * (RMl * (RB + RMu));
    c.nc[3] = C10 * C8 * C9 * ((RB + RMu) * (R13 * RMl + R13 * RTl + RMl * RTl + RMl * RTu));

    c.zc[0] = RB + RMl + RMu + RTl;
    c.zc[1] = C10 * (R13 * RB + R13 * RMl + R13 * RMu + R13 * RTl + RB * RMl + RB * Rg + RMl * RMu + RMl * RTl
                     + RMl * Rg + RMu * Rg + RTl * Rg)
        + C8 * ((RTu + Rg) * (RB + RMl + RMu + RTl))
        + C9 * (R13 * RB + R13 * RMl + R13 * RMu + R13 * RTl + RB * RTl + RB * Rg + RMl * RTl + RMl * Rg + RMu * RTl
                + RMu * Rg + RTl * Rg);
    c.zc[2] = C10 * C9 * ((RB + RMu) * (R13 * RMl + R13 * RTl + RMl * RTl + RMl * Rg + RTl * Rg))
        + C8 * C9 * (R13 * RB * RTu + R13 * RB * Rg + R13 * RMl * RTu + R13 * RMl * Rg + R13 * RMu * RTu
                     + R13 * RMu * Rg + R13 * RTl * RTu + R13 * RTl * Rg + RB * RTl * RTu + RB * RTl * Rg
                     + RB * RTu * Rg + RMl * RTl * RTu + RMl * RTl * Rg + RMl * RTu * Rg + RMu * RTl * RTu
                     + RMu * RTl * Rg + RMu * RTu * Rg + RTl * RTu * Rg)
        + C10 * C8 * (R13 * RB * RTu + R13 * RB * Rg + R13 * RMl * RTu + R13 * RMl * Rg + R13 * RMu * RTu
                      + R13 * RMu * Rg + R13 * RTl * RTu + R13 * RTl * Rg + RB * RMl * RTu + RB * RMl * Rg
                      + RB * RTu * Rg + RMl * RMu * RTu + RMl * RMu * Rg + RMl * RTl * RTu + RMl * RTl * Rg
                      + RMl * RTu * Rg + RMu * RTu * Rg + RTl * RTu * Rg);
    c.zc[3] = C10 * C8 * C9
        * ((RB + RMu) * (R13 * RMl * RTu + R13 * RMl * Rg + R13 * RTl * RTu + R13 * RTl * Rg + RMl * RTl * RTu
                         + RMl * RTl * Rg + RMl * RTu * Rg + RTl * RTu * Rg));
    return c;
}

}  // namespace

double trebleCapacitance(double treble) {
    static constexpr double knots[4] = {0.0, 0.5, 0.86, 1.0};
    static constexpr double values[4] = {0.0, 20e-12, 32e-12, 80e-12};
    static constexpr TaperTable<double, 4> kTrebleCapTable = makeTaperTable<double>(knots, values);
    return kTrebleCapTable.lookup(treble);
}

bool masterInCircuit(const ToneStackParts& parts) {
    return !(parts.masterTaper == 1.0 && parts.bypassMaster);
}

ToneStackTransfer toneStackTransfer(const ToneStackParts& parts) {
    const Core core = coreNetwork(parts);
    const double ct = trebleCapacitance(parts.treble);
    // The load from the output node to ground: nL/dL.
    const SPolynomial<1> nL{kLoadUpper + kLoadLower, kLoadUpper * kLoadLower * ct};
    const SPolynomial<1> dL{1.0, kLoadUpper * ct};
    const SPolynomial<3> gainNc = polyScale(core.nc, kSourceGain);

    ToneStackTransfer h;
    if (!masterInCircuit(parts)) {
        // The load hangs on the treble wiper: V = g·nc·nL / (zc·dL + dc·nL).
        h.num = polyMul(gainNc, nL);
        h.den = polyAdd(polyMul(core.zc, dL), polyMul(core.dc, nL));
        return h;
    }
    // The master pot (upper part ru, lower part rl) loads the wiper; the load
    // hangs on the master wiper, across rl. With dM = rl·dL + nL (rl parallel
    // to the load is rl·nL/dM) and nM = ru·dM + rl·nL (the pot and the load
    // seen from the treble wiper is nM/dM):
    //   V = g·nc·rl·nL / (zc·dM + dc·nM).
    const double ru = (1.0 - parts.masterTaper) * parts.partVR4Master;
    const double rl = parts.masterTaper * parts.partVR4Master;
    const SPolynomial<1> dM = polyAdd(polyScale(dL, rl), nL);
    const SPolynomial<1> nM = polyAdd(polyScale(dM, ru), polyScale(nL, rl));
    h.num = polyMul(polyScale(gainNc, rl), nL);
    h.den = polyAdd(polyMul(core.zc, dM), polyMul(core.dc, nM));
    return h;
}

Prewarp toneStackPrewarp(double rate) {
    return prewarp(rate, kToneStackPrewarpCap);
}

SectionTargets<8> designToneStack(const ToneStackParts& parts, double rate) {
    const ToneStackTransfer h = toneStackTransfer(parts);
    // The network passes no DC, so the chain's last tap is 0 and the section
    // keeps the four gains and the first four taps.
    SectionTargets<8> targets;
    targets.set(sectionCoefs<8, 4>(
        bilinearChain<4>(h.num, h.den, toneStackPrewarp(rate).scale, kToneStackDamping)));
    return targets;
}

}  // namespace Tolmer::design
