// Rate domains, resampler choice, latency and buffers of the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/DSPTestHarness.h"

namespace Tolmer {
namespace {

using testing::EngineHost;
using testing::reportedLatency;

// Empty typed fixture, so each DSPRates test runs once with float samples and once with double
// samples.
template <typename T>
class DSPRates : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DSPRates, SampleTypes);

// The up-sampling setting names a rate family (host, 88.2/96, 176.4/192 or
// 352.8/384 kHz); the circuit runs at that rate or at the host rate when the
// host already reaches it; the cabinet always runs at 44.1 or 48 kHz.
TYPED_TEST(DSPRates, DomainsAndStagesForEveryHostRateAndSetting) {
    for (int rate : kSupportedSampleRates) {
        // The rate family is taken from divisibility by 44100: 88200 gives 44100, while 96000 and
        // 48000 give 48000.
        const int base = rate % 44100 == 0 ? 44100 : 48000;
        for (int setting = 0; setting < 4; ++setting) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, setting " << setting);
            EngineHost<TypeParam> host;
            host.preset(kParamUpSampling, setting);
            host.prepare(rate, 64);
            auto& e = host.engine();

            // Setting 0 keeps the host rate; otherwise the family rate is base shifted left by the
            // setting. At 96000 Hz, setting 3 gives 48000 << 3 = 384000, so the factor is 4. At
            // 192000 Hz, setting 1 gives 96000 / 192000 = 0, which is clamped to a factor of 1.
            const int family = setting == 0 ? rate : base << setting;
            const int factor = std::max(1, family / rate);
            EXPECT_EQ(e.oversamplingFactor, factor);
            EXPECT_EQ(e.domainRates[kDomainHost].rate, rate);
            EXPECT_EQ(e.domainRates[kDomainOversampled].rate, rate * factor);
            EXPECT_EQ(e.domainRates[kDomainInternal].rate, base);
            // All three domains must have their designed rate applied once prepare has returned.
            for (int d = 0; d < 3; ++d) EXPECT_EQ(e.domainRates[d].appliedRate, e.domainRates[d].rate);

            EXPECT_EQ(e.upsampler.isEnabled(), factor > 1);
            if (factor > 1) {
                EXPECT_EQ(e.upsampler.factor, factor);
            }
            // The downsampler takes the oversampled rate to the cabinet rate. At 96000 Hz with
            // setting 3, that is 384000 / 48000 = 8.
            const int down = rate * factor / base;
            EXPECT_EQ(e.downsampler.isEnabled(), down > 1);
            if (down > 1) {
                EXPECT_EQ(e.downsampler.factor, down);
            }
            // The output resampler only exists when the host runs faster than the cabinet rate. At
            // 96000 Hz it brings 48000 back up by 2.
            EXPECT_EQ(e.outputResampler.isEnabled(), rate > base);
            if (rate > base) {
                EXPECT_EQ(e.outputResampler.factor, rate / base);
            }
        }
    }
}

// Switching up-sampling, cabinet or phase while running ends in the state
// that an engine set up with the new values from the start has.
TYPED_TEST(DSPRates, SwitchedSettingsMatchAFreshSetUp) {
    struct Settings {
        int upSampling;
        int cabinet;
        int srcPhase;
    };
    // Each up-sampling value appears with at least one cabinet and phase pair. The loops pair
    // every entry with every entry, including with itself, which is a switch that changes nothing.
    const Settings all[] = {{0, 1, 0}, {1, 1, 1}, {2, 1, 0}, {3, 1, 1}, {2, 0, 0}, {3, 0, 1}, {0, 0, 1}};
    for (int rate : kSupportedSampleRates) {
        for (const Settings& from : all) {
            for (const Settings& to : all) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, up " << from.upSampling << " cab "
                                                  << from.cabinet << " phase " << from.srcPhase << " -> up "
                                                  << to.upSampling << " cab " << to.cabinet << " phase "
                                                  << to.srcPhase);
                // The switched engine is prepared with the old values, then gets the new ones
                // through the routing path. The fresh engine only ever sees the new values,
                // through preset and prepare.
                EngineHost<TypeParam> switched, fresh;
                switched.preset(kParamUpSampling, from.upSampling);
                switched.preset(kParamCabinetSim, from.cabinet);
                switched.preset(kParamSrcPhase, from.srcPhase);
                switched.prepare(rate, 64);
                switched.set(kParamUpSampling, to.upSampling);
                switched.set(kParamCabinetSim, to.cabinet);
                switched.set(kParamSrcPhase, to.srcPhase);
                // The engine never plays audio here, so the pending settings are applied by a
                // direct call rather than at a fade bottom.
                switched.engine().applyPendingSettings();
                fresh.preset(kParamUpSampling, to.upSampling);
                fresh.preset(kParamCabinetSim, to.cabinet);
                fresh.preset(kParamSrcPhase, to.srcPhase);
                fresh.prepare(rate, 64);

                const auto& a = switched.engine();
                const auto& b = fresh.engine();
                ASSERT_EQ(a.oversamplingFactor, b.oversamplingFactor);
                for (int d = 0; d < 3; ++d) {
                    ASSERT_EQ(a.domainRates[d].rate, b.domainRates[d].rate) << d;
                    ASSERT_EQ(a.domainRates[d].appliedRate, b.domainRates[d].appliedRate) << d;
                }
                // The three resampling stages are walked through member pointers. A stage's factor
                // is only compared when the fresh engine has that stage enabled.
                for (auto stage : {&CDSP<TypeParam>::upsampler, &CDSP<TypeParam>::downsampler,
                                   &CDSP<TypeParam>::outputResampler}) {
                    ASSERT_EQ((a.*stage).isEnabled(), (b.*stage).isEnabled());
                    if ((b.*stage).isEnabled()) {
                        ASSERT_EQ((a.*stage).factor, (b.*stage).factor);
                    }
                }
                ASSERT_EQ(a.cabinet.isEnabled(), b.cabinet.isEnabled());
                // Exact equality: both paths must produce the identical latency value, not just a
                // close one.
                ASSERT_EQ(a.latencySeconds, b.latencySeconds);
            }
        }
    }
}

// The minimum and linear fields are the expected latencyHostSamples for phase 0 and phase 1. The
// reported fields are the integer values from reportedLatency: linear phase is rounded half away
// from zero (78.5 becomes 79), and minimum phase is truncated (3.5 becomes 3).
struct LatencyCase {
    int rate;
    int setting;
    double minimum;  // host samples before rounding
    double linear;
    int reportedMinimum;
    int reportedLinear;
};

class DSPLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(DSPLatency, LatencyInHostSamples) {
    const LatencyCase& c = GetParam();
    // Phase 0 is minimum phase and phase 1 is linear phase. Each is checked on a float engine and
    // on a double engine.
    for (int phase = 0; phase < 2; ++phase) {
        const bool linear = phase == 1;
        const double expected = linear ? c.linear : c.minimum;
        const int reported = linear ? c.reportedLinear : c.reportedMinimum;
        {
            EngineHost<float> host;
            host.preset(kParamUpSampling, c.setting);
            host.preset(kParamSrcPhase, phase);
            host.prepare(c.rate, 64);
            EXPECT_NEAR(host.engine().latencyHostSamples(), expected, 1e-3) << "float, phase " << phase;
            // reportedLatency does not depend on the engine, so this checks the rounding rule for
            // the case.
            EXPECT_EQ(reportedLatency(c.rate, c.setting, linear), reported);
        }
        {
            EngineHost<double> host;
            host.preset(kParamUpSampling, c.setting);
            host.preset(kParamSrcPhase, phase);
            host.prepare(c.rate, 64);
            EXPECT_NEAR(host.engine().latencyHostSamples(), expected, 1e-3) << "double, phase " << phase;
            EXPECT_EQ(reportedLatency(c.rate, c.setting, linear), reported);
        }
    }
}

// Each rate and setting pair appears only once, which the name generator below needs for unique
// test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, DSPLatency,
    ::testing::Values(
        // The default "176.4/192kHz" with the cabinet on.
        LatencyCase{44100, 2, 3.5, 31.5, 3, 32}, LatencyCase{48000, 2, 3.5, 31.5, 3, 32},
        LatencyCase{88200, 2, 9.5, 78, 9, 78}, LatencyCase{96000, 2, 9.5, 78, 9, 78},
        LatencyCase{176400, 2, 18, 126, 18, 126}, LatencyCase{192000, 2, 18, 126, 18, 126},
        LatencyCase{352800, 2, 38, 254, 38, 254}, LatencyCase{384000, 2, 38, 254, 38, 254},
        LatencyCase{705600, 2, 76, 510, 76, 510}, LatencyCase{768000, 2, 76, 510, 76, 510},
        // "88.2/96kHz" at 44.1/48 kHz: up by 2 (2 or 31), down by 2 (4 or 31):
        // a whole 3 samples in minimum phase, reported as 3.
        LatencyCase{44100, 1, 3, 31, 3, 31}, LatencyCase{48000, 1, 3, 31, 3, 31},
        // "352.8/384kHz" at 96 kHz: up by 4, down by 8, back up by 2.
        LatencyCase{96000, 3, 10, 78.5, 10, 79},
        // "Off" at 96 kHz: the cabinet still runs at 48 kHz.
        LatencyCase{96000, 0, 8, 62, 8, 62}),
    [](const ::testing::TestParamInfo<LatencyCase>& info) {
        // A case is named after its rate and setting, for example 96000Hz_setting3.
        return std::to_string(info.param.rate) + "Hz_setting" + std::to_string(info.param.setting);
    });

// With the default up-sampling setting at 44.1 kHz, the circuit runs at 176.4 kHz. Even with the
// cabinet off, the signal still comes back down by 4 to 44.1 kHz, and no output stage is needed
// because the host rate equals the base rate.
TYPED_TEST(DSPRates, CabinetOffMirrorsTheUpsampler) {
    for (int phase = 0; phase < 2; ++phase) {
        EngineHost<TypeParam> host;
        host.preset(kParamCabinetSim, 0);
        host.preset(kParamSrcPhase, phase);
        host.prepare(44100, 64);
        auto& e = host.engine();
        EXPECT_EQ(e.domainRates[kDomainOversampled].rate, 176400);
        EXPECT_EQ(e.domainRates[kDomainInternal].rate, 44100);
        EXPECT_TRUE(e.downsampler.isEnabled());
        EXPECT_EQ(e.downsampler.factor, 4);
        EXPECT_FALSE(e.outputResampler.isEnabled());
        // The latency is given in seconds at the oversampled rate. 10 / 176400 s is 2.5 host
        // samples at 44.1 kHz, and 126 / 176400 s is 31.5.
        const double latency = phase == 0 ? 2 * 5 / 176400.0 : 2 * 63 / 176400.0;
        EXPECT_NEAR(e.latencySeconds, latency, 1e-9);
    }
}

// Before the engine has a rate nothing is designed or applied: the settings
// wait, and the first rate brings them all in.
TYPED_TEST(DSPRates, NothingIsAppliedBeforeTheFirstRate) {
    EngineHost<TypeParam> host;
    auto& e = host.engine();
    // Every parameter is routed before any rate exists. None of these changes may be applied yet.
    for (int id = 1; id < kNumParameters; ++id) e.onParameterChanged(id);
    EXPECT_FALSE(e.applyPendingSettings());
    e.resetState();
    // Resetting and allocating without a rate leave the engine with no block size and no latency.
    e.allocateBuffers(256);
    EXPECT_EQ(e.maxBlockSize(), 0);
    EXPECT_EQ(e.latencySeconds, 0.0f);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(e.domainRates[d].rate, -1);
    EXPECT_TRUE(e.flags & kDspSettingsPending);
    EXPECT_EQ(e.pending[kPendingSrcPhase].applied, -1.0);

    // Unlisted rates are refused.
    e.setSampleRate(0);
    // Neither 0 nor 12345 is in the supported list, so the rate-set flag stays clear.
    e.setSampleRate(12345);
    EXPECT_FALSE(e.flags & kDspRateSet);

    // The defaults are minimum phase, cabinet on and setting 2. At 48 kHz that gives 3.5 samples,
    // the same as the 48000 minimum case in the latency table.
    host.prepare(48000, 256);
    EXPECT_FALSE(e.flags & kDspSettingsPending);
    EXPECT_EQ(e.pending[kPendingSrcPhase].applied, 0.0);
    EXPECT_EQ(e.pending[kPendingCabinet].applied, 1.0);
    EXPECT_NEAR(e.latencyHostSamples(), 3.5, 1e-4);
    EXPECT_TRUE(std::isfinite(e.latencySeconds));
}

TYPED_TEST(DSPRates, FirstRateBeforeDeferredSettingsUsesLinearPhaseAndCountsTheCabinetOn) {
    EngineHost<TypeParam> host;
    auto& e = host.engine();
    // The rate alone, without applyPendingSettings, designs the chain: 31.5 is the linear-phase
    // latency for 44.1 kHz at setting 2. It is counted with the cabinet, even though the cabinet
    // is not yet enabled.
    e.setSampleRate(44100);
    EXPECT_TRUE(e.flags & kDspSettingsPending);
    EXPECT_EQ(e.domainRates[kDomainInternal].rate, 44100);
    EXPECT_NEAR(e.latencyHostSamples(), 31.5, 1e-3);
    EXPECT_FALSE(e.cabinet.isEnabled());
    // Applying the deferred defaults switches to minimum phase and enables the cabinet. The
    // latency drops to 3.5 samples and the change is flagged.
    e.applyPendingSettings();
    EXPECT_TRUE(e.cabinet.isEnabled());
    EXPECT_NEAR(e.latencyHostSamples(), 3.5, 1e-3);
    EXPECT_TRUE(e.flags & kDspLatencyChanged);
}

TYPED_TEST(DSPRates, SameRateAgainChangesNothing) {
    EngineHost<TypeParam> host;
    host.prepare(96000, 128);
    auto& e = host.engine();
    const float latency = e.latencySeconds;
    // Clears any earlier latency flag so that only changes made from here on would show.
    e.takeLatencyChange();
    // A changed value that is not routed again must not be picked up.
    host.values[kParamSrcPhase] = 1.0;
    e.setSampleRate(96000);
    EXPECT_EQ(e.latencySeconds, latency);
    EXPECT_FALSE(e.flags & kDspSettingsPending);

    // A real rate change redesigns the chain. It still keeps minimum phase (3.5 rather than 31.5),
    // because the unrouted phase value is never read.
    e.setSampleRate(48000);
    EXPECT_EQ(e.domainRates[kDomainOversampled].rate, 192000);
    EXPECT_NEAR(e.latencyHostSamples(), 3.5, 1e-3);
}

TYPED_TEST(DSPRates, WorkBufferHoldsTheLargestOversampledBlock) {
    // The size matches the block at the largest factor any setting could give. At 44100, setting 3
    // gives 352800 / 44100 = 8, so the buffer is 8 × 512 = 4096. At 768000 the factor is 1, so the
    // buffer is 512.
    const std::pair<int, int> cases[] = {{44100, 4096}, {48000, 4096}, {96000, 2048},
                                         {192000, 1024}, {384000, 512}, {768000, 512}};
    for (auto [rate, size] : cases) {
        EngineHost<TypeParam> host;
        host.prepare(rate, 512);
        EXPECT_EQ(host.engine().workBufferSize, size) << rate;
        EXPECT_EQ(host.engine().maxBlockSize(), 512);
        // Freeing the buffers brings both the work buffer size and the block size back to zero.
        host.engine().freeBuffers();
        EXPECT_EQ(host.engine().workBufferSize, 0);
        EXPECT_EQ(host.engine().maxBlockSize(), 0);
    }

    // A new rate while buffers are held sizes them for that rate: the
    // oversampled block at 44.1 kHz is eight times what 384 kHz needed.
    using T = TypeParam;
    EngineHost<T> host;
    host.prepare(384000, 512);
    // The rate changes without a new allocateBuffers call. The following reset must still leave a
    // buffer big enough for 44.1 kHz.
    host.engine().setSampleRate(44100);
    host.reset();
    EXPECT_EQ(host.engine().workBufferSize, 4096);
    EXPECT_EQ(host.engine().maxBlockSize(), 512);
    const std::vector<T> in = testing::noise<T>(1024, 7);
    // Two 512-sample blocks run through the chain and must give only finite output, which shows
    // the resized buffer is used.
    for (T x : host.runMono(in, {512})) ASSERT_TRUE(std::isfinite(x));
}

// The amp's pointers: one per amp id on offer, in id order, each at the
// plain value of its id.
TEST(DSPConstruction, AmpParameterPointersFollowThePositionTable) {
    const auto ids = ampParamIds();
    std::vector<int32_t> offered;
    // Amp ids marked as not available are skipped, so the expected list keeps id order with gaps.
    for (int32_t id = kFirstAmpParam; id <= kLastAmpParam; ++id)
        if (!parameterDefinitions[id].notAvailable) offered.push_back(id);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), offered);

    EngineHost<double> host;
    const auto& params = host.engine().amp.params;
    ASSERT_EQ(params.size(), size_t(kAmpParamCount));
    // Each amp parameter pointer must point into the host's value array at the slot of its id.
    for (int k = 0; k < kAmpParamCount; ++k) EXPECT_EQ(params[k], host.values.data() + ids[k]) << k;
    EXPECT_EQ(host.engine().amp.rates[kDomainInternal], &host.engine().domainRates[kDomainInternal].rate);
    EXPECT_EQ(host.engine().amp.flags, kFxHasPre | kFxHasPost);
    // The engine object must sit on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(host.dsp.get()) % 32, 0u);
}

}  // namespace
}  // namespace Tolmer
