// A small host for the engine tests: the plain values, one engine, and the
// engine's block triage (bypass, silent, chain) that the processor runs too.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/DspMath.h"
#include "engine/BlockTriage.h"
#include "engine/DSP.h"
#include "engine/Oversampling.h"
#include "engine/TolmerDSP.h"
#include "params/ParameterDefinitions.h"
#include "support/Signals.h"

namespace Tolmer::testing {

template <typename T>
struct EngineHost {
    std::array<double, kNumParameters> values{};
    std::unique_ptr<CTolmerDSP<T>> dsp;
    int32_t silence = kSilentStage;
    // Every block counts as sound: no stage ever turns idle (the reference of
    // an instance that never went idle).
    bool neverIdle = false;

    EngineHost() {
        for (int id = 1; id < kNumParameters; ++id) values[id] = parameterDefinitions[id].defaultValue;
        dsp = std::make_unique<CTolmerDSP<T>>(values.data(), values.data() + kFirstSetting);
    }

    CTolmerDSP<T>& engine() { return *dsp; }

    void set(int id, double v) {
        values[id] = v;
        dsp->onParameterChanged(id);
    }

    // Values to use before the first rate (they reach the engine at its first
    // rate set-up).
    void preset(int id, double v) { values[id] = v; }

    // Rate set-up and activation as the processor does them.
    void prepare(int rate, int maxBlock) {
        dsp->setSampleRate(rate);
        reset();
        dsp->allocateBuffers(maxBlock);
        reset();
    }

    void reset() {
        dsp->applyPendingSettings();
        dsp->resetState();
        silence |= kSilentStage;
    }

    // Audio has been heard and the chain no longer rests: changes from here
    // on go in as they do while sound plays.
    void play() {
        silence &= ~kSilentStage;
        dsp->audioRunning = true;
    }

    // One host block: mono or stereo in, mono or stereo out.
    void block(const T* in0, const T* in1, T* out0, T* out1, int n) {
        const bool stereoIn = in1 != nullptr;
        const bool stereoOut = out1 != nullptr;
        landAtBlockStart<T>(*dsp, silence);
        const bool silent0 = !neverIdle && std::all_of(in0, in0 + n, [](T x) { return x == T(0); });
        const bool silent1 = !neverIdle && (!stereoIn || std::all_of(in1, in1 + n, [](T x) { return x == T(0); }));
        silence = (silence & kSilentStage) | (silent0 ? kSilentInput0 : 0) | (silent1 ? kSilentInput1 : 0);

        T* in[2] = {const_cast<T*>(in0), const_cast<T*>(in1)};
        T* out[2] = {out0, out1};
        if (triageBlock<T>(*dsp, in, out, n, stereoIn, stereoOut, silence) == BlockPath::kChain)
            runChainBlock<T>(*dsp, in, out, n, stereoIn, stereoOut, &silence);
    }

    // Mono in, mono out, cut into blocks of the given lengths (cycled).
    std::vector<T> runMono(const std::vector<T>& input, const std::vector<int>& lengths) {
        std::vector<T> out(input.size());
        size_t pos = 0;
        for (size_t b = 0; pos < input.size(); ++b) {
            const int n = static_cast<int>(std::min<size_t>(lengths[b % lengths.size()], input.size() - pos));
            block(input.data() + pos, nullptr, out.data() + pos, nullptr, n);
            pos += static_cast<size_t>(n);
        }
        return out;
    }
};

// Latency in host samples as the processor reports it: linear phase rounded
// half away from zero, minimum phase truncated.
// The latency the processor reports for an up-sampling setting and phase at a
// rate, the cabinet on.
inline int reportedLatency(int rate, int upSampling, bool linearPhase) {
    return static_cast<int>(chainLatencyReportSamples(rate, upSampling, linearPhase ? 1.0 : 0.0, true));
}

template <typename T>
std::vector<T> noise(size_t n, unsigned seed, T amplitude = T(0.5)) {
    return test::noise<T>(n, seed, static_cast<double>(amplitude));
}

}  // namespace Tolmer::testing
