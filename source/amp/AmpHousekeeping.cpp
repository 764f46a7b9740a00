// Keeping the circuit in step with its three rate domains: ramp lengths and
// fixed filters after a rate change, rest for a domain that has fallen idle,
// and parameters that must take effect at once.
#include <algorithm>
#include <cmath>

#include "amp/Amp1987X.h"
#include "amp/AmpParamTable.h"
#include "dsp/DspMath.h"

namespace Tolmer {

namespace {

// One-pole follower coefficient with its corner at 2 pi f / fs:
// y += (x - y) k. The form cancels heavily for low corners (c is within 1e-6
// of 1 for 10 Hz at 44.1 kHz): in float it would give a 0.1 Hz pole of 0 and
// a 10 Hz pole 3 % off, and at the high oversampled rates no movement at all,
// so it is always computed in double and rounded once to T.
template <typename T>
T onePoleCoef(double twoPiF, int32_t rate) {
    const double c = std::cos(std::min(twoPiF / static_cast<double>(rate), kPi));
    return static_cast<T>(c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0));
}

// A DC blocker y = b0 (x - x_prev + y_prev) with its corner at 7.4 Hz:
// b0 = k / (k + 1), k = fs RC, RC = 1 / (2 pi 7.4 Hz).
constexpr double kDcBlockerRC = 0.021507424742148017;

template <typename T>
void designDcBlocker(FirstOrderSection<T>& s, T fs) {
    const T k = fs * T(kDcBlockerRC);
    s.b0 = k / (k + T(1));
    s.b1 = -s.b0;
    s.a1 = -s.b0;
}

constexpr double kTwoPi10Hz = 62.83185307179586;
constexpr double kTwoPiTenthHz = 0.6283185307179586;
constexpr double kMaxAngle = 3.015928947446201;

}  // namespace

template <typename T>
void C1987X<T>::snapSets(uint32_t sets) {
    forEachSet(sets, [](auto& set) { rampOf(set).snap(); });
}

template <typename T>
void C1987X<T>::reconfigure(int domain) {
    // The cathode networks are designed in the update loop from the stages'
    // rate: it must be the new one already.
    if (domain == kDomainOversampled) setStageRates();
    // What the updaters design is there at once: the ramp lengths set up and
    // snapRamps land every set of the domain (a new length ends a glide).
    for (const AmpParamRow<T>& row : kAmpParamTable<T>) updateParam(row.id, domain);
    setupRamps(domain);
    setupFixedFilters(domain);
    snapRamps(domain);
    this->makeDomainIdle(domain);
}

template <typename T>
void C1987X<T>::setStageRates() {
    const T fs = static_cast<T>(this->rate(kDomainOversampled));
    for (TriodeStage& s : triodeStages) s.rate = fs;
}

template <typename T>
void C1987X<T>::setupRamps(int domain) {
    if (domain < kDomainHost || domain > kDomainInternal) return;
    const T fs = static_cast<T>(this->rate(domain));
    const T samples = fs * T(kRampSeconds);

    const RampLength<T> r = RampLength<T>::fromSamples(samples);
    if (domain == kDomainHost) {
        forEachSet(kSetsHost, [&r](auto& set) { rampOf(set).setLength(r); });
        return;
    }
    if (domain == kDomainInternal) {
        forEachSet(kSetsInternal, [&r](auto& set) { rampOf(set).setLength(r); });
        outputFade.setLength(RampLength<T>::fromSamples(fs * T(0.5)));
        return;
    }

    // The oversampled domain: every set takes the same length.
    forEachSet(kSetsOversampled, [&r](auto& set) { rampOf(set).setLength(r); });

    const int32_t rate = this->rate(kDomainOversampled);
    const T k10 = onePoleCoef<T>(kTwoPi10Hz, rate);
    driveEnvelopeCoef = k10;
    sagCoef = onePoleCoef<T>(kTwoPiTenthHz, rate);

    // Every stage settles again at the new rate.
    for (TriodeStage& s : triodeStages) {
        s.rate = fs;
        s.biasCoef = k10;
        s.rest();
        settleStage(s);
    }
    for (CPowerStage<T>* s : {&powerStageA, &powerStageB}) {
        s->biasCoef = k10;
        s->rest();
        settleStage(*s);
    }

    IdleTracker& tracker = this->trackers[kDomainOversampled];
    tracker.tailSamples = static_cast<int32_t>(fs * T(0.1));
    tracker.longestTailSamples = static_cast<int32_t>(fs * T(kLongestTailSeconds));
    tracker.restFadeSamples = static_cast<int32_t>(fs * T(kRestFadeSeconds));
    tracker.quietSpanSamples = static_cast<int32_t>(fs * T(kQuietSpanSeconds));
    tracker.silentCount = 0;
    tracker.quietRun = 0;
}

template <typename T>
void C1987X<T>::setupFixedFilters(int domain) {
    if (domain == kDomainOversampled) {
        const T fs = static_cast<T>(this->rate(domain));
        // Bilinear first-order high-pass at 11 kHz, prewarped.
        const T w = std::min(T(69115.03837897544) / fs, T(kMaxAngle));
        const T g = T(1) + std::cos(w);
        const T s = std::sin(w);
        const T h = T(1) / (g * w + w * s);
        fizzHighPass.b0 = g * w * h;
        fizzHighPass.b1 = -(g * w * h);
        fizzHighPass.a1 = h * (w * s - g * w);
        // Backward-Euler RC low-pass at 1.8 kHz with a gain of 0.6.
        const T rc = fs * T(8.841941282883075e-05);
        const T l = T(1) / (rc + T(1));
        fizzLowPass.b0 = T(0.6) * l;
        fizzLowPass.b1 = T(0);
        fizzLowPass.a1 = -rc * l;
        designDcBlocker(dcBlocker, fs);
    } else if (domain == kDomainHost) {
        // Above 80 kHz the host-rate output runs through a 40 kHz low-pass.
        const int32_t hostRate = this->rate(domain);
        if (hostRate >= 80001) {
            this->flags |= kFxOutputFilter;
            const T fs = static_cast<T>(hostRate);
            const T w = std::min(T(251327.41228718346) / fs, T(kMaxAngle));
            const T f = w * std::sin(w);
            const T a = w * (T(1) + std::cos(w));
            const T d = T(1) / (a + f);
            this->outputLowPass.b0 = d * f;
            this->outputLowPass.b1 = d * f;
            this->outputLowPass.a1 = d * (f - a);
        } else {
            this->flags &= ~kFxOutputFilter;
        }
        designDcBlocker(this->outputDcBlocker, static_cast<T>(hostRate));
    }
}

template <typename T>
void C1987X<T>::clearState(int domain) {
    if (domain == kDomainInternal) {
        postLowShelf.clearState();
        postHighShelf.clearState();
        return;
    }
    if (domain != kDomainOversampled) return;
    fizzHighPass.reset();
    fizzLowPass.reset();
    dcBlocker.reset();
    forEachSet(kSetsFilterStates, [](auto& set) {
        if constexpr (requires { set.clearState(); }) set.clearState();
    });
    for (TriodeStage& s : triodeStages) s.rest();
    powerStageA.rest();
    powerStageB.rest();
    // The drive envelope and the sag keep relaxing while the circuit is idle
    // (relaxWhileIdle): they are left where they are.
}

template <typename T>
void C1987X<T>::rest(bool keepRecovery) {
    // Every domain idle, cleared and on its targets: the filter states 0, the
    // stages on the resting bias of their last settling, the ramps landed.
    for (int domain = kDomainHost; domain <= kDomainInternal; ++domain) {
        this->trackers[domain].makeIdle();
        if (!keepRecovery) this->trackers[domain].idleSamples = 0;
        clearState(domain);
        snapRamps(domain);
    }
    this->flags &= ~kFxUnstable;
    this->trackers[kFxOutputTracker].makeIdle();
    this->outputLowPass.reset();
    this->outputDcBlocker.reset();
    // Followers already at rest (after a reset) rest as a new instance's do.
    const bool recovering = driveEnvelope != driveEnvelopeRest || sagLevel != sagRest ||
                            driveEnvelopeCarry != T(0) || sagCarry != T(0);
    if (keepRecovery && recovering && !recoveryPending) return;
    // The followers where silence leaves them, nothing left to carry.
    driveEnvelope = driveEnvelopeRest;
    driveEnvelopeCarry = T(0);
    sagLevel = sagRest;
    sagCarry = T(0);
    sagRecip = T(1) / sagRest;
    recoveryPending = false;
    // The reciprocal of the sag that the circuit loop carries settles at
    // rest on its own rounding of 1 / sag, an ulp or so from the quotient:
    // a few samples of silence put it there, so that silence run later
    // leaves it (and the gain it sets) where it is.
    T silence[kRestSamples] = {};
    processMain(silence, kRestSamples);
}

template <typename T>
bool C1987X<T>::rampsRunning() const {
    bool running = outputFade.running;
    forEachSet(kSetsAll, [&running](const auto& set) { running = running || rampOf(set).running; });
    return running;
}

template <typename T>
void C1987X<T>::relaxWhileIdle(int32_t samples) {
    // Silence drives both followers to their rest: each has moved by the
    // power of its one-pole over the samples skipped.
    const double n = static_cast<double>(samples);
    const double envelopeLeft = std::pow(1.0 - static_cast<double>(driveEnvelopeCoef), n);
    const double sagLeft = std::pow(1.0 - static_cast<double>(sagCoef), n);
    if (std::isfinite(envelopeLeft) && std::isfinite(sagLeft)) {
        driveEnvelope = driveEnvelopeRest + static_cast<T>(envelopeLeft) * (driveEnvelope + driveEnvelopeCarry - driveEnvelopeRest);
        sagLevel = sagRest + static_cast<T>(sagLeft) * (sagLevel + sagCarry - sagRest);
        driveEnvelopeCarry = T(0);
        sagCarry = T(0);
    }
}

template <typename T>
void C1987X<T>::snapRamps(int domain) {
    switch (domain) {
        case kDomainHost: snapSets(kSetsHost); break;
        case kDomainInternal:
            snapSets(kSetsInternal);
            outputFade.snap();
            break;
        case kDomainOversampled:
            // The triode stages' networks glide on (their settle ends them).
            snapSets(kSetsOversampled & ~kSetsStages);
            break;
        default: break;
    }
}

template <typename T>
void C1987X<T>::passRamps(int domain, int n) {
    const uint32_t sets = domain == kDomainHost ? kSetsHost : domain == kDomainInternal ? kSetsInternal : kSetsOversampled;
    forEachSet(sets, [n](auto& set) { rampOf(set).advance(n); });
    if (domain == kDomainInternal) outputFade.advance(n);
}

template void C1987X<float>::setStageRates();
template void C1987X<double>::setStageRates();
template void C1987X<float>::reconfigure(int);
template void C1987X<double>::reconfigure(int);
template void C1987X<float>::snapSets(uint32_t);
template void C1987X<double>::snapSets(uint32_t);
template void C1987X<float>::setupRamps(int);
template void C1987X<double>::setupRamps(int);
template void C1987X<float>::setupFixedFilters(int);
template void C1987X<double>::setupFixedFilters(int);
template void C1987X<float>::rest(bool);
template void C1987X<double>::rest(bool);
template bool C1987X<float>::rampsRunning() const;
template bool C1987X<double>::rampsRunning() const;
template void C1987X<float>::relaxWhileIdle(int32_t);
template void C1987X<double>::relaxWhileIdle(int32_t);
template void C1987X<float>::clearState(int);
template void C1987X<double>::clearState(int);
template void C1987X<float>::snapRamps(int);
template void C1987X<double>::snapRamps(int);
template void C1987X<float>::passRamps(int, int);
template void C1987X<double>::passRamps(int, int);

}  // namespace Tolmer
