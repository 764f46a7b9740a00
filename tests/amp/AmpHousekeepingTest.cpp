// Rate set-up, fixed filters, idle domains and snapping parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "amp/AmpTestCircuit.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {
namespace {

using testing::AmpFixture;

template <typename T>
class AmpHousekeepingTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpHousekeepingTest, SampleTypes);

TYPED_TEST(AmpHousekeepingTest, RampLengthsPerDomainAndTheOutputFade) {
    using T = TypeParam;
    const struct {
        int32_t host;
        int factor;
        int32_t hostLength;
        int32_t overLength;
        int32_t fadeLength;
        int32_t idleTail;
    } cases[] = {
        {44100, 1, 88, 88, 22050, 4410},
        {48000, 1, 96, 96, 24000, 4800},
        {44100, 8, 88, 706, 22050, 35280},
    };
    for (const auto& c : cases) {
        AmpFixture<T> f(c.host, c.factor);
        C1987X<T>& a = f.amp;
        SCOPED_TRACE(c.host * c.factor);
        EXPECT_EQ(a.inputGain.length, c.hostLength);
        EXPECT_EQ(a.postLowShelf.coefs.length[0], c.hostLength);
        EXPECT_EQ(a.postHighShelf.coefs.length[3], c.hostLength);
        EXPECT_EQ(a.outputFade.length, c.fadeLength);
        EXPECT_EQ(a.outputFade.recip, T(1) / T(c.fadeLength));
        EXPECT_EQ(a.inputNetwork1.coefs.length[0], c.overLength);
        EXPECT_EQ(a.inputNetwork1.coefs.recip[0], T(1) / T(c.overLength));
        EXPECT_EQ(a.channelNetwork2.coefs.length[11], c.overLength);
        EXPECT_EQ(a.phaseInverter.coefs.length[19], c.overLength);
        EXPECT_EQ(a.triodeStages[3].network.length[2], c.overLength);
        EXPECT_EQ(a.powerTubeCurve.coefs.length[1], c.overLength);
        EXPECT_EQ(a.trackers[kDomainOversampled].tailSamples, c.idleTail);
        for (const auto& s : a.triodeStages) EXPECT_EQ(s.rate, T(c.host * c.factor));
    }
}

TYPED_TEST(AmpHousekeepingTest, SmoothingPolesAndFixedFilters) {
    using T = TypeParam;
    AmpFixture<T> f(44100);
    C1987X<T>& a = f.amp;
    // 10 Hz and 0.1 Hz one-poles at 44.1 kHz.
    EXPECT_NEAR(double(a.driveEnvelopeCoef), 0.0014237, 5e-8);
    EXPECT_NEAR(double(a.sagCoef), 1.4247e-5, 5e-9);
    for (const auto& s : a.triodeStages) EXPECT_EQ(s.biasCoef, a.driveEnvelopeCoef);
    EXPECT_EQ(a.powerStageA.biasCoef, a.driveEnvelopeCoef);
    EXPECT_EQ(a.powerStageB.biasCoef, a.driveEnvelopeCoef);

    // At the highest oversampled rate the poles still move the followers.
    AmpFixture<T> high(44100, 8);
    EXPECT_NEAR(double(high.amp.sagCoef), 2 * M_PI * 0.1 / 352800, 1e-10);
    EXPECT_NEAR(double(high.amp.driveEnvelopeCoef), 2 * M_PI * 10 / 352800, 1e-7);

    // A follower with the 10 Hz pole is 3 dB down at 10 Hz.
    const double k = a.driveEnvelopeCoef;
    const double w = 2 * M_PI * 10 / 44100;
    const double mag = k / std::abs(std::complex<double>(1, 0) - (1 - k) * std::exp(std::complex<double>(0, -w)));
    EXPECT_NEAR(20 * std::log10(mag), -3.0103, 0.01);

    // DC blocker: no DC through, unity at high frequencies; the fizz low-pass
    // has the gain 0.6 at DC, the high-pass 0 at DC and ~1 at half the rate.
    auto gain = [](const FirstOrderSection<T>& s, double wn) {
        const std::complex<double> z = std::exp(std::complex<double>(0, wn));
        return std::abs((double(s.b0) + double(s.b1) / z) / (1.0 + double(s.a1) / z));
    };
    EXPECT_NEAR(gain(a.dcBlocker, 0.0), 0.0, 1e-6);
    EXPECT_NEAR(gain(a.dcBlocker, M_PI / 2), 1.0, 1e-3);
    EXPECT_NEAR(gain(a.fizzLowPass, 0.0), 0.6, 1e-6);
    EXPECT_NEAR(gain(a.fizzHighPass, 0.0), 0.0, 1e-6);
    EXPECT_NEAR(gain(a.fizzHighPass, M_PI), 1.0, 1e-6);
    EXPECT_NEAR(gain(a.fizzHighPass, 2 * M_PI * 11000 / 44100), std::sqrt(0.5), 1e-3);
}

TYPED_TEST(AmpHousekeepingTest, OutputLowPassOnlyAbove80kHz) {
    using T = TypeParam;
    AmpFixture<T> f(44100);
    C1987X<T>& a = f.amp;
    a.outputLowPass.b0 = T(0.25);
    f.rates[kDomainHost] = 80000;
    a.setupFixedFilters(kDomainHost);
    EXPECT_FALSE(a.flags & kFxOutputFilter);
    EXPECT_EQ(a.outputLowPass.b0, T(0.25));  // left as it was
    f.rates[kDomainHost] = 80001;
    a.setupFixedFilters(kDomainHost);
    EXPECT_TRUE(a.flags & kFxOutputFilter);
    // Unity at DC, zero at half the rate.
    EXPECT_NEAR(double(a.outputLowPass.b0 + a.outputLowPass.b1) / (1.0 + double(a.outputLowPass.a1)), 1.0, 1e-6);
    EXPECT_NEAR(double(a.outputLowPass.b0 - a.outputLowPass.b1), 0.0, 1e-7);
    f.rates[kDomainHost] = 48000;
    a.setupFixedFilters(kDomainHost);
    EXPECT_FALSE(a.flags & kFxOutputFilter);
    EXPECT_EQ(a.flags & ~kFxOutputFilter, kFxHasPre | kFxHasPost);
}

// A domain set up again has every set its updaters design there at once,
// the triode stages' networks too; the other domains' sets glide on.
TYPED_TEST(AmpHousekeepingTest, ReconfigureLandsTheSetsOfItsDomainOnly) {
    using T = TypeParam;
    AmpFixture<T> f(48000);
    C1987X<T>& a = f.amp;
    auto startGlides = [&] {
        a.forEachSet(kSetsAll, [](auto& set) {
            auto& ramp = rampOf(set);
            // Away from what the updaters design, and gliding further.
            if constexpr (requires { ramp.setTarget(T(2)); }) {
                ramp.current += T(1);
                ramp.setTarget(ramp.current + T(1));
            } else {
                ramp.current[0] += T(1);
                ramp.setTarget(0, ramp.current[0] + T(1));
            }
        });
    };
    // The sets among `sets` that are still gliding.
    auto gliding = [&](uint32_t sets) {
        uint32_t bits = 0;
        for (uint32_t b = 1; b & kSetsAll; b <<= 1)
            a.forEachSet(b & sets, [&](auto& set) {
                if (rampOf(set).running) bits |= b;
            });
        return bits;
    };
    for (const auto& [domain, sets] : {std::pair{int(kDomainHost), kSetsHost},
                                       std::pair{int(kDomainInternal), kSetsInternal},
                                       std::pair{int(kDomainOversampled), kSetsOversampled}}) {
        SCOPED_TRACE(domain);
        startGlides();
        ASSERT_EQ(gliding(kSetsAll), kSetsAll);
        a.reconfigure(domain);
        EXPECT_EQ(gliding(sets), 0u);
        EXPECT_EQ(gliding(kSetsAll & ~sets), kSetsAll & ~sets);
    }
}

TYPED_TEST(AmpHousekeepingTest, IdleDomainComesToRest) {
    using T = TypeParam;
    AmpFixture<T> f(48000);
    C1987X<T>& a = f.amp;
    testing::designWiredCircuit(a, kChMode1High);
    std::vector<T> x = testing::pluck<T>(2000, 48000);
    f.run(x);
    const auto offset3 = a.triodeStages[2].offset;
    const T sag = a.sagLevel, envelope = a.driveEnvelope;
    a.channelNetwork1.coefs.setTarget(1, T(0.1));
    a.triodeStages[0].network.setTarget(0, T(-0.5));
    a.clearState(kDomainOversampled);
    // States zero, stages at their resting bias, offsets and ramps untouched,
    // except the stage networks, which snap. The sag and the drive envelope
    // go on relaxing while the domain is idle (the engine's wake-up test).
    EXPECT_EQ(a.channelNetwork1.state[0], T(0));
    EXPECT_EQ(a.dcBlocker.s, T(0));
    EXPECT_EQ(a.triodeStages[0].bias, a.triodeStages[0].prevBias);
    EXPECT_EQ(a.triodeStages[0].network.running, 0u);
    EXPECT_EQ(a.triodeStages[2].offset, offset3);
    EXPECT_LT(sag, T(1));
    EXPECT_EQ(a.sagLevel, sag);
    EXPECT_EQ(a.driveEnvelope, envelope);
    EXPECT_NE(a.channelNetwork1.coefs.running, 0u);
    a.triodeStages[0].network.setTarget(0, T(-0.25));
    a.snapRamps(kDomainOversampled);
    EXPECT_EQ(a.channelNetwork1.coefs.running, 0u);
    EXPECT_NE(a.triodeStages[0].network.running, 0u);  // not part of the snap
}

TYPED_TEST(AmpHousekeepingTest, AnIdleDomainMovesItsRampsOnOverTheSilenceItSkips) {
    using T = TypeParam;
    // Two circuits after a note, idle; a knob's glide begins in both. One
    // skips 40 silent samples, the other runs them: the glide stands at the
    // same point in both, and goes on from there alike.
    AmpFixture<T> skipping(48000), running(48000);
    for (AmpFixture<T>* f : {&skipping, &running}) {
        testing::designWiredCircuit(f->amp, kChMode1High);
        std::vector<T> x = testing::pluck<T>(500, 48000);
        f->run(x);
        f->amp.makeDomainIdle(kDomainOversampled);
        f->amp.channelNetwork1.coefs.setTarget(1, T(0.1));
    }
    std::vector<T> silence(80, T(0));
    skipping.amp.runStage(kDomainOversampled, silence.data(), 40, true);
    running.amp.processMain(silence.data(), 40);
    const auto& a = skipping.amp.channelNetwork1.coefs;
    const auto& b = running.amp.channelNetwork1.coefs;
    EXPECT_EQ(b.count[1], 40);
    EXPECT_NE(a.running, 0u);
    EXPECT_EQ(a.current[1], b.current[1]);
    EXPECT_EQ(a.count[1], b.count[1]);
    skipping.amp.runStage(kDomainOversampled, silence.data(), 80, true);
    EXPECT_EQ(a.running, 0u);
    EXPECT_EQ(a.current[1], T(0.1));
}

}  // namespace
}  // namespace Tolmer
