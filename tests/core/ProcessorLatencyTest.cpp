// The latency the processor reports for each up-sampling setting and phase, in
// host samples: the whole samples of the delay with minimum-phase resamplers,
// the nearest whole number (halves up) with linear-phase ones.
#include <gtest/gtest.h>

#include <ostream>

#include "core/Processor.h"
#include "support/CaseNames.h"
#include "support/TestHost.h"

using namespace TestHost;

namespace {

struct LatencyCase {
    int upSampling;  // list index of "Up Sampling"
    int linearPhase;
    double rate;
    uint32 samples;  // the report
};

void PrintTo(const LatencyCase& c, std::ostream* os) {
    *os << "up " << c.upSampling << (c.linearPhase ? " linear" : " minimum") << " at " << c.rate;
}

// At 96 kHz the cabinet runs at 48 kHz, so even "Off" has the cabinet's
// decimator and the output resampler. At 44.1 kHz with x2, minimum phase, the
// chain's delay is a whole 3 samples (1 + 2 at 88.2 kHz, twice over); it is
// reported as 3, though the float product of rate and seconds falls just
// below 3.
const LatencyCase kCases[] = {
    {0, 0, 44100.7, 0}, {0, 1, 44100.7, 0},  {1, 0, 44100.7, 3}, {1, 1, 44100.7, 31},
    {2, 0, 44100.7, 3}, {2, 1, 44100.7, 32}, {3, 0, 44100.7, 3}, {3, 1, 44100.7, 32},
    {0, 0, 96000.0, 8}, {0, 1, 96000.0, 62}, {1, 0, 96000.0, 8}, {1, 1, 96000.0, 62},
    {2, 0, 96000.0, 9}, {2, 1, 96000.0, 78}, {3, 0, 96000.0, 10}, {3, 1, 96000.0, 79},
};

class ProcessorLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(ProcessorLatency, MatchesTheTable) {
    const LatencyCase& c = GetParam();
    auto processor = owned(new Processor());
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    ASSERT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    ProcessSetup setup{kRealtime, kSample32, 256, c.rate};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
    ASSERT_EQ(processor->setProcessing(true), kResultOk);

    ParameterChanges changes;
    changes.add(4, c.upSampling / 3.0);
    changes.add(85, c.linearPhase);
    AudioBlock<float> block(2, 2, 256);  // silent: the settings apply at once
    block.data.inputParameterChanges = &changes;
    processor->process(block.data);

    EXPECT_EQ(processor->getLatencySamples(), c.samples);

    processor->setActive(false);
    processor->terminate();
}

INSTANTIATE_TEST_SUITE_P(Settings, ProcessorLatency, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LatencyCase>& info) {
                             const LatencyCase& c = info.param;
                             return caseName("upSampling" + std::to_string(c.upSampling) +
                                             (c.linearPhase ? "_linear_" : "_minimum_") + numberName(c.rate) + "Hz");
                         });

}  // namespace
