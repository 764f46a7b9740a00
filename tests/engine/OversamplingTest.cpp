// The chain's latency as known from the settings alone equals what the
// engine's stage set-ups form, at every rate, up-sampling setting and phase,
// for a fresh set-up and for settings switched under the change fade; the
// exact count in eighths of a host sample that the report is formed from is
// the same delay.
#include <gtest/gtest.h>

#include "engine/DSPTestHarness.h"
#include "engine/EngineTypes.h"
#include "engine/Oversampling.h"

namespace Tolmer::testing {
namespace {

// The latency in seconds as the engine's stage set-ups form it, in their
// order and precision, summed stage by stage from the settings alone.
float chainLatencySeconds(int32_t hostRate, double upSampling, double srcPhase, bool cabinetOn) {
    if (hostRate <= 0) return 0.0f;
    float seconds = 0.0f;
    forEachChainDelay(
        hostRate, upSampling, srcPhase, cabinetOn,
        [&](auto delay, int32_t multiple) {
            seconds += static_cast<float>(delay) / static_cast<float>(hostRate * multiple);
        },
        [&] { seconds *= 2.0f; });
    return seconds;
}

TEST(ChainLatency, KnownFromTheSettingsAsTheStagesFormIt) {
    for (int32_t rate : kSupportedSampleRates) {
        for (int up = 0; up < 4; ++up) {
            for (int phase = 0; phase < 2; ++phase) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, up-sampling " << up << ", phase " << phase);
                EngineHost<float> fresh;
                fresh.preset(kParamUpSampling, up);
                fresh.preset(kParamSrcPhase, phase);
                fresh.prepare(rate, 64);
                EXPECT_EQ(fresh.engine().latencySeconds, chainLatencySeconds(rate, up, phase, true));
                // The exact count of the report is the same delay.
                EXPECT_NEAR(static_cast<double>(chainLatencyEighths(rate, up, phase, true)) / 8.0,
                            static_cast<double>(rate) * static_cast<double>(fresh.engine().latencySeconds),
                            1e-3);
                EXPECT_NEAR(static_cast<double>(chainLatencyEighths(rate, up, phase, false)) / 8.0,
                            static_cast<double>(rate) * static_cast<double>(chainLatencySeconds(rate, up, phase, false)),
                            1e-3);

                // Switched from other settings, applied at the fade's bottom.
                EngineHost<double> switched;
                switched.preset(kParamUpSampling, 3 - up);
                switched.preset(kParamSrcPhase, 1 - phase);
                switched.prepare(rate, 64);
                switched.set(kParamUpSampling, up);
                switched.set(kParamSrcPhase, phase);
                switched.engine().applyPendingSettings();
                EXPECT_EQ(switched.engine().latencySeconds, chainLatencySeconds(rate, up, phase, true));
            }
        }
    }
    EXPECT_EQ(chainLatencySeconds(0, 2.0, 0.0, true), 0.0f);
    EXPECT_EQ(chainLatencyEighths(0, 2.0, 0.0, true), 0);
    EXPECT_EQ(chainLatencyReportSamples(-1, 2.0, 1.0, true), 0u);
}

}  // namespace
}  // namespace Tolmer::testing
