// The amp circuit as the benchmarks run it: designed by its own updaters from
// the default parameter values with both LOUDNESS knobs half way, so that
// every channel mode is heard (real coefficients in every section), at
// 48 kHz up-sampled four times, in one channel mode with every ramp landed and
// the stages settled, fed a plucked string.
#pragma once

#include <vector>

#include "amp/AmpTestCircuit.h"
#include "../tests/amp/AmpUpdaterFixture.h"

namespace Tolmer::bench {

inline constexpr int kAmpBlock = 1024;
inline constexpr int kAmpHostRate = 48000;
inline constexpr int kAmpFactor = 4;

template <typename T>
struct AmpBenchCircuit {
    Tolmer::testing::UpdaterFixture<T> fixture{kAmpHostRate, kAmpFactor};
    std::vector<T> input = Tolmer::testing::pluck<T>(kAmpBlock, kAmpHostRate * kAmpFactor, 0.3);
    std::vector<T> buffer = input;

    explicit AmpBenchCircuit(int channelMode) {
        fixture.set(kParamLoudness1, 5.0);
        fixture.set(kParamLoudness2, 5.0);
        fixture.set(kParamChMode, channelMode);
        for (int d = 0; d < 3; ++d) fixture.amp.snapRamps(d);
        fixture.amp.settle();
    }

    // One block of kAmpBlock oversampled samples through the circuit loop.
    void runBlock() {
        buffer = input;
        fixture.amp.processMain(buffer.data(), kAmpBlock);
    }
};

}  // namespace Tolmer::bench
