// The amp circuit as the benchmarks run it: designed by its own updaters from
// the default parameter values with both LOUDNESS knobs half way, so that
// every channel mode is heard (real coefficients in every section), at
// 48 kHz up-sampled four times, in one channel mode with every ramp landed and
// the stages settled, fed a plucked string. The ramping runs move the tone,
// presence, loudness, master, power-tube bias and post shelf knobs half a
// step and back every kAmpRampTurn samples, so that the coefficient sets
// ramp all the time.
#pragma once

#include <chrono>
#include <vector>

#include "amp/AmpTestCircuit.h"
#include "amp/AmpUpdaterFixture.h"

namespace Tolmer::bench {

inline constexpr int kAmpBlock = 1024;
inline constexpr int kAmpHostRate = 48000;
inline constexpr int kAmpFactor = 4;

// The knobs the ramping runs move, and how often: a quarter of a block, less
// than a ramp lasts (2 ms, 384 samples at 192 kHz), so that no set lands.
inline constexpr int kAmpMovingKnobs[] = {kParamTreble,    kParamBass,   kParamMiddle, kParamPresence,  kParamLoudness1,
                                          kParamLoudness2, kParamMaster, kParamLow,    kParamHigh,      kParamPTubeBias};
inline constexpr int kAmpRampTurn = kAmpBlock / 4;
inline constexpr double kAmpKnobMove = 0.5;

template <typename T>
struct AmpBenchCircuit {
    Tolmer::testing::UpdaterFixture<T> fixture{kAmpHostRate, kAmpFactor};
    std::vector<T> input = Tolmer::testing::pluck<T>(kAmpBlock, kAmpHostRate * kAmpFactor, 0.3);
    std::vector<T> buffer = input;
    bool moved = false;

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

    // The same with the knobs moved every kAmpRampTurn samples. Returns the
    // seconds spent in the circuit loop, without the updaters' design work.
    double runBlockRamping() {
        buffer = input;
        double seconds = 0.0;
        for (int pos = 0; pos < kAmpBlock; pos += kAmpRampTurn) {
            moveKnobs();
            const auto start = std::chrono::steady_clock::now();
            fixture.amp.processMain(buffer.data() + pos, kAmpRampTurn);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        return seconds;
    }

    // kAmpBlock samples through the post shelves and the output fade, which
    // run at the host rate here; with ramping, the knobs move as above.
    double runPost(bool ramping) {
        buffer = input;
        double seconds = 0.0;
        for (int pos = 0; pos < kAmpBlock; pos += kAmpRampTurn) {
            if (ramping) moveKnobs();
            const auto start = std::chrono::steady_clock::now();
            fixture.amp.processPost(buffer.data() + pos, kAmpRampTurn);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        return seconds;
    }

    // Every moving knob half a step down, or back up.
    void moveKnobs() {
        moved = !moved;
        for (int id : kAmpMovingKnobs)
            fixture.set(id, fixture.values[static_cast<size_t>(id)] + (moved ? -kAmpKnobMove : kAmpKnobMove));
    }
};

}  // namespace Tolmer::bench
