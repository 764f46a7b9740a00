// A C1987X with its rates, and a stand-in design for the amp tests and the
// amp benchmark: every filter section passes its input unchanged (its
// integrators off, its tap on the input at 1), the Jump network feeds both
// stages, the phase inverter splits the drive as its fallback does, and the
// tube stages get the constants their updaters give them at the default
// component values.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "amp/Amp1987X.h"

namespace Tolmer::testing {

// Every channel mode.
inline constexpr auto kAllModes = [] {
    std::array<int, kNumChannelModes> modes{};
    for (int m = 0; m < kNumChannelModes; ++m) modes[static_cast<std::size_t>(m)] = m;
    return modes;
}();

// Integrators off and the tap on v at 1: the section returns its input.
template <typename T, int N, int M>
void makeWire(CRampedFilter<T, N, M>& f) {
    T c[N] = {};
    c[M] = T(1);
    f.coefs.setTargets(c);
    f.coefs.finishAll();
}

template <typename T>
void makeWire(CInputNetwork<T>& f) {
    f.coefs.setTargets(T(0), T(1), T(0));
    f.coefs.finishAll();
}

// The tube-stage constants at the default component values (R1 = R2 = R11 =
// 820 ohm, C1 = C7 = 0.68 uF, C2 = 330 uF, LOUDNESS1 and 2 at half way).
template <typename T>
void designStages(C1987X<T>& amp) {
    const T loudness = T(0.09);
    const T rSource = T(1) / (T(1) / (loudness * amp.partVR3 + amp.partR10) + T(1) / (loudness * amp.partVR4 + amp.partR9));
    const T c[4] = {amp.partC1, amp.partC2, amp.partC7, amp.partC1};
    const T r[4] = {amp.partR1, amp.partR2, amp.partR11, amp.partR1};
    for (int i = 0; i < 4; ++i) {
        auto& s = amp.triodeStages[i];
        s.cathodeResistance = r[i];
        s.rate = static_cast<T>(amp.rate(kDomainOversampled));
        s.designCathodeNetwork(c[i], T(0.67));
        s.network.finishAll();
    }
    for (int i = 0; i < 2; ++i) {
        amp.triodeStages[i].biasGain = r[i] * T(kInputStageBiasPerOhm);
        amp.triodeStages[i].negGain = T(1);
        amp.triodeStages[i].negFloor = T(-30);
    }
    amp.triodeStages[2].biasGain = amp.partR11 * T(kChainStageBiasPerOhm);
    amp.triodeStages[2].negGain = rSource * T(kNegGainPerOhm);
    amp.triodeStages[2].negFloor = T(-30) * (loudness + loudness);
    amp.triodeStages[3].biasGain = amp.partR1 * T(kChainStageBiasPerOhm);
    amp.triodeStages[3].negGain = (loudness * amp.partVR3 + amp.partR10) * T(kNegGainPerOhm);
    amp.triodeStages[3].negFloor = T(-30);
    amp.updatePowerStageGridA();
    amp.updatePowerStageGridB();
    amp.selectTriodeCurves();

    // The drive limit at MIDDLE 0 (R13 33k, R12 100k), as its updater designs it.
    amp.middleTaper = T(0);
    amp.updateDriveLimit();
}

// Every section a wire, the stages designed, input gain 1, the output fade
// finished at 1.5, the circuit switched in. Call after the rates are set up;
// settles the circuit.
template <typename T>
void designWiredCircuit(C1987X<T>& amp, int channelMode) {
    amp.channelMode = channelMode;
    makeWire(amp.inputNetwork1);
    makeWire(amp.inputNetwork2);
    makeWire(amp.cascadeCoupling);
    makeWire(amp.lowInputSection);
    makeWire(amp.highLowSection);
    makeWire(amp.cascadeHighSection);
    makeWire(amp.attenuatorNetwork);
    makeWire(amp.channelNetwork1);
    makeWire(amp.jumpNetwork2);
    makeWire(amp.channelNetwork2);
    makeWire(amp.toneStack);
    makeWire(amp.powerNetworkA);
    makeWire(amp.powerNetworkB);
    {
        T c[8] = {};
        c[2] = T(1);  // to stage 1
        c[5] = T(1);  // to stage 2
        amp.jumpNetwork.coefs.setTargets(c);
        amp.jumpNetwork.coefs.finishAll();
    }
    {
        T c[20] = {};
        c[6] = T(-0.5);  // out0 = -t / 2, out1 = 0
        amp.phaseInverter.coefs.setTargets(c);
        amp.phaseInverter.coefs.finishAll();
    }
    {
        T lo[4] = {T(0), T(0), T(0), T(0)};
        amp.postLowShelf.coefs.setTargets(lo);
        amp.postLowShelf.coefs.finishAll();
        amp.postHighShelf.coefs.setTargets(lo);
        amp.postHighShelf.coefs.finishAll();
    }
    designStages(amp);
    amp.driveEnvelopeScale = T(50);
    amp.inputGain.reset(T(1));
    amp.passAudioUnchanged(false);
    // As after a rate change: every stage iterated to its operating point.
    amp.setupRamps(kDomainOversampled);
    amp.settle();
    amp.outputFade.reset(T(1.5));
}

// A C1987X with its own rate fields, set up for a host rate and an
// oversampling factor as the engine does.
template <typename T>
struct AmpFixture {
    int32_t rates[3] = {44100, 44100, 44100};
    C1987X<T> amp;

    explicit AmpFixture(int32_t hostRate = 44100, int factor = 1)
        : rates{hostRate, hostRate * factor, hostRate}, amp({&rates[0], &rates[1], &rates[2]}, {}) {
        for (int d = 0; d < 3; ++d) {
            amp.setupRamps(d);
            amp.setupFixedFilters(d);
            amp.snapRamps(d);
            amp.clearState(d);
        }
    }

    // Runs the three stages over a block as the chain does with the
    // oversampling factor 1.
    void run(std::vector<T>& buf) {
        const int n = static_cast<int>(buf.size());
        amp.processPre(buf.data(), n);
        amp.processMain(buf.data(), n);
        amp.processPost(buf.data(), n);
    }
};

// A plucked string: a decaying sawtooth-rich tone with a sharp attack.
template <typename T>
std::vector<T> pluck(int n, int rate, double amplitude = 0.5, double frequency = 110.0) {
    std::vector<T> x(static_cast<size_t>(n));
    const double k = 2.0 * 3.14159265358979323846 * frequency / rate;
    for (int i = 0; i < n; ++i) {
        const double env = std::exp(-3.0 * i / rate);
        double s = 0.0;
        for (int h = 1; h <= 8; ++h) s += std::sin(k * h * i) / h;
        x[static_cast<size_t>(i)] = static_cast<T>(amplitude * env * s);
    }
    return x;
}

}  // namespace Tolmer::testing
