// The latency the processor reports against its engine's latency: truncated
// with minimum-phase resamplers, rounded with linear-phase ones.
#include <gtest/gtest.h>

#include <tuple>

#include "core/Processor.h"
#include "support/TestHost.h"

using namespace TestHost;

class ProcessorLatency : public ::testing::TestWithParam<std::tuple<int, int, double>> {};

TEST_P(ProcessorLatency, FollowsTheEngine) {
    const auto [upSampling, linearPhase, rate] = GetParam();
    auto processor = owned(new Processor());
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    ASSERT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    ProcessSetup setup{kRealtime, kSample32, 256, rate};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
    ASSERT_EQ(processor->setProcessing(true), kResultOk);

    ParameterChanges changes;
    changes.add(4, upSampling / 3.0);
    changes.add(85, linearPhase);
    AudioBlock<float> block(2, 2, 256);  // silent: the settings apply at once
    block.data.inputParameterChanges = &changes;
    processor->process(block.data);

    const float x = static_cast<float>(static_cast<int>(rate)) * processor->floatEngine().latencySeconds;
    const auto expected = static_cast<uint32>(linearPhase ? x + 0.49999997f : x);
    EXPECT_EQ(processor->getLatencySamples(), expected);
    if (upSampling > 0) {
        EXPECT_GT(expected, 0u);
    }

    processor->setActive(false);
    processor->terminate();
}

INSTANTIATE_TEST_SUITE_P(Settings, ProcessorLatency,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Values(0, 1),
                                            ::testing::Values(44100.7, 96000.0)));
