// The per-sample circuit: the input gain at the host rate, the tube circuit at
// the oversampled rate and the post shelves with the output fade at the
// internal rate.
#include <algorithm>
#include <cmath>

#include "amp/Amp1987X.h"

namespace Tolmer {

namespace {

// A filter section runs away when its first state leaves the range below 1000
// (NaN included): from then on the circuit bypasses its filter sections until
// the engine has faded out and settled it.
template <typename T>
inline bool holds(T firstState) {
    return firstState <= T(1000);
}

}  // namespace

template <typename T>
void C1987X<T>::processPre(T* buf, int n) {
    if (!circuitDesigned) return;
    for (int i = 0; i < n; ++i) buf[i] *= inputGain.tick();
}

template <typename T>
void C1987X<T>::processMain(T* buf, int n) {
    if (n < 1 || !circuitDesigned) return;
    // The channel mode changes only between blocks: one choice per block.
    switch (channelMode) {
        case kChMode1High:
        case kChMode1Low: runMain<kChMode1High>(buf, n); break;
        case kChMode2High:
        case kChMode2Low: runMain<kChMode2High>(buf, n); break;
        case kChModeJump: runMain<kChModeJump>(buf, n); break;
        case kChModeParallel: runMain<kChModeParallel>(buf, n); break;
        case kChModeCascade: runMain<kChModeCascade>(buf, n); break;
        case kChModeHigh: runMain<kChModeHigh>(buf, n); break;
        case kChModeLow: runMain<kChModeLow>(buf, n); break;
        default: runMain<-1>(buf, n); break;
    }
}

template <typename T>
template <int Mode>
void C1987X<T>::runMain(T* buf, int n) {
    T* __restrict io = buf;
    bool stable = !(this->flags & kFxUnstable);

    // The followers and the constants of the loop live in registers for the
    // block. The input is divided by the sag of the previous sample through a
    // running reciprocal, one Newton step per sample: the sag moves by less
    // than 2e-6 of itself per sample, so the reciprocal stays within 1e-11 of
    // the quotient. It is carried across blocks, so that the output does not
    // depend on how the host cuts its blocks; a sag set from outside (a
    // clear, a settle) restarts it from the quotient.
    T sag = sagLevel;
    T recip = sagRecip;
    if (!(std::abs(sag * recip - T(1)) < T(1e-4))) recip = T(1) / sag;
    T envelope = driveEnvelope;
    const T envelopeScale = driveEnvelopeScale;
    const T envelopeCoef = driveEnvelopeCoef;
    const T sagK = sagCoef;
    const T limitLow = driveLimitKneeLow;
    const T limitHigh = driveLimitKneeHigh;
    const T limitLevel = driveLimitLevel;
    const T limitCurve = driveLimitCurve;
    const T limitCentre = driveLimitKneeLow + driveLimitWidth;

    CTriodeStage<T>& stage1 = triodeStages[0];
    CTriodeStage<T>& stage2 = triodeStages[1];
    CTriodeStage<T>& stage3 = triodeStages[2];
    CTriodeStage<T>& stage4 = triodeStages[3];

    for (int i = 0; i < n; ++i) {
        const T x = io[i] * recip;

        // Input wiring of the channel mode. The input networks and the Jump
        // network run whatever the stability; every other filter section
        // runs only while the circuit is stable.
        T r;
        if constexpr (Mode == kChMode1High) {
            r = stage1.process(inputNetwork1.process(x));
            if (stable) {
                r = channelNetwork1.process(r);
                stable = holds(channelNetwork1.state[0]);
            }
        } else if constexpr (Mode == kChMode2High) {
            r = stage2.process(inputNetwork2.process(x));
            if (stable) {
                r = channelNetwork2.process(r);
                stable = holds(channelNetwork2.state[0]);
            }
        } else if constexpr (Mode == kChModeJump) {
            T a, b;
            processJumpNetwork(jumpNetwork, x, a, b);
            T r1 = stage1.process(a);
            T r2 = stage2.process(b);
            if (stable) {
                r1 = channelNetwork1.process(r1);
                stable = holds(channelNetwork1.state[0]);
                if (stable) {
                    r2 = jumpNetwork2.process(r2);
                    stable = holds(jumpNetwork2.state[0]);
                }
            }
            r = r1 + r2;
        } else if constexpr (Mode == kChModeParallel) {
            T r1 = stage1.process(inputNetwork1.process(x));
            T r2 = stage2.process(inputNetwork2.process(x));
            if (stable) {
                r1 = channelNetwork1.process(r1);
                stable = holds(channelNetwork1.state[0]);
                if (stable) {
                    r2 = channelNetwork2.process(r2);
                    stable = holds(channelNetwork2.state[0]);
                }
            }
            r = r1 + r2;
        } else if constexpr (Mode == kChModeCascade) {
            r = stage2.process(inputNetwork2.process(x));
            if (stable) {
                r = cascadeCoupling.process(r);
                stable = holds(cascadeCoupling.state[0]);
            }
            r = stage4.process(r);
            if (stable) {
                r = cascadeHighSection.process(r);
                stable = holds(cascadeHighSection.state[0]);
            }
        } else if constexpr (Mode == kChModeHigh) {
            r = stage1.process(inputNetwork1.process(x));
            if (stable) {
                r = cascadeHighSection.process(r);
                stable = holds(cascadeHighSection.state[0]);
            }
            r = stage4.process(r);
            if (stable) {
                r = highLowSection.process(r);
                stable = holds(highLowSection.state[0]);
            }
        } else if constexpr (Mode == kChModeLow) {
            r = stable ? lowInputSection.process(x) : x;
            r = stage2.process(r);
            if (stable) {
                r = highLowSection.process(r);
                stable = holds(highLowSection.state[0]);
            }
        } else {
            r = x;
        }

        // Triode stage 3 and the limit of its negative excursion.
        T z = stage3.process(r);
        const T d = -z;
        if (d > limitLow) {
            if (d >= limitHigh) {
                z = -limitLevel;
            } else {
                const T e = d - limitCentre;
                z = -(limitLevel - limitCurve * (e * e));
            }
        }

        T t = z;
        if (stable) {
            t = toneStack.process(z);
            stable = holds(toneStack.state[0]);
        }

        // Phase inverter; while unstable a plain split of the drive.
        T pi[2];
        if (stable) {
            phaseInverter.process(pi, t);
            stable = std::abs(pi[1]) <= T(10);
        } else {
            pi[0] = T(-0.5) * t;
            pi[1] = T(0);
        }

        // Push-pull halves and their networks.
        const T yA = powerStageA.process(t, pi[0]);
        const T yB = powerStageB.process(pi[1], -pi[0]);
        T fA = yA;
        T fB = -yB;
        if (stable) {
            fA = powerNetworkA.process(yA);
            fB = powerNetworkB.process(-yB);
            stable = holds(powerNetworkA.state[0]) && holds(powerNetworkB.state[0]);
        }

        // Output transformer: the difference of the two halves through one
        // curve; the offsets cancel.
        T y = powerTubeCurve.process(fA) - powerTubeCurve.evaluate(fB);

        if (stable) {
            y = attenuatorNetwork.process(y);
            stable = std::abs(y) <= T(10);
        }

        // Output clipper.
        if (y >= T(0)) {
            if (y > outputClipPositive.base) y = outputClipPositive(y);
        } else {
            const T m = -y;
            if (!(m <= outputClipNegative.base)) y = -outputClipNegative(m);
        }

        y = dcBlocker.process(y) * sag;
        const T fizz = fizzHighPass.process(y) - fizzLowPass.process(y);
        io[i] = y + fizz * std::max(envelope - T(1.2), T(0));

        // Drive envelope and supply sag follow the output.
        const T a = std::abs(y);
        envelope += (std::min(a * envelopeScale, T(1.7)) - envelope) * envelopeCoef;
        const T a50 = T(50) * a;
        const T sagTarget = a50 > T(0.14) ? T(0.86) : T(1) - a50;
        sag += (sagTarget - sag) * sagK;
        recip *= T(2) - sag * recip;
    }

    driveEnvelope = envelope;
    sagLevel = sag;
    sagRecip = recip;
    if (!stable) {
        this->flags |= kFxUnstable;
        recoveryPending = true;
    }
}

template <typename T>
void C1987X<T>::processPost(T* buf, int n) {
    if (!circuitDesigned) return;
    T* __restrict io = buf;
    CRampedFilter<T, 4, 3>& low = postLowShelf;
    CRampedFilter<T, 4, 2>& high = postHighShelf;
    for (int i = 0; i < n; ++i) {
        const T g = outputFade.tick();
        const T x = io[i];

        low.coefs.tick();
        const T* c = low.coefs.current;
        T s0 = low.state[0];
        T s1 = low.state[1] + c[0] * s0;
        s0 = s0 + c[0] * (x + low.state[2] - s1 - c[1] * low.state[0]);
        low.state[0] = s0;
        low.state[1] = s1;
        low.state[2] = x;
        T y = x + c[2] * s1 + c[3] * s0;

        high.coefs.tick();
        const T* h = high.coefs.current;
        const T hs0 = high.state[0];
        const T hs1 = high.state[1] + h[0] * hs0;
        const T u = y - hs1 - h[1] * hs0;
        const T ns0 = hs0 + h[0] * u;
        high.state[0] = ns0;
        high.state[1] = hs1;
        y = y + h[3] * ns0 + h[2] * u;

        io[i] = y * g;
    }
}

template void C1987X<float>::processPre(float*, int);
template void C1987X<double>::processPre(double*, int);
template void C1987X<float>::processMain(float*, int);
template void C1987X<double>::processMain(double*, int);
template void C1987X<float>::processPost(float*, int);
template void C1987X<double>::processPost(double*, int);

}  // namespace Tolmer
