// Cost of the chain's effect stages on a 512-sample host block at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fx/Ambience.h"
#include "fx/NoiseGate.h"
#include "fx/Stereoizer.h"

namespace {

// The length of every buffer here, and the number of samples each iteration counts as processed
// items.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

template <typename T>
std::vector<T> signal() {
    std::vector<T> x(kBlock);
    // Two sines at 0.05 and 0.7 radians per sample, about 382 Hz and 5.3 kHz at 48 kHz, with a
    // peak of at most 0.25.
    for (int i = 0; i < kBlock; ++i) x[i] = T(0.2 * std::sin(0.05 * i) + 0.05 * std::sin(0.7 * i));
    return x;
}

template <typename T>
void NoiseGate(benchmark::State& state) {
    Tolmer::CNoiseGate<T> gate;
    gate.setSampleRate(kRate);
    // range(0) picks the gate type, so each of the three registered types gets its own run; -105
    // dB lies far under the signal's level, since a peak of 0.25 is about -12 dB.
    gate.applyType(int(state.range(0)), kRate);
    gate.setThresholdDb(-105.0);
    gate.setAmount(T(1));
    const std::vector<T> in = signal<T>();
    std::vector<T> buf(kBlock);
    for (auto _ : state) {
        // Restoring the input each pass feeds the gate the same samples every time rather than its
        // own last output; the copy is inside the timed loop.
        buf = in;
        gate.process(buf.data(), kBlock, false);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK_TEMPLATE(NoiseGate, float)->Arg(Tolmer::kGateTypeXover)->Arg(Tolmer::kGateTypePhKeep)->Arg(Tolmer::kGateTypeAttenuate);
BENCHMARK_TEMPLATE(NoiseGate, double)->Arg(Tolmer::kGateTypeXover)->Arg(Tolmer::kGateTypePhKeep)->Arg(Tolmer::kGateTypeAttenuate);

template <typename T>
void Stereoizer(benchmark::State& state) {
    Tolmer::CStereoizer<T> st;
    st.setSampleRate(kRate);
    st.setOn(true);
    const std::vector<T> in = signal<T>();
    std::vector<T> left(kBlock), right(kBlock);
    for (auto _ : state) {
        // left is reset from the input every pass, and that copy counts in the time.
        left = in;
        st.process(right.data(), left.data(), kBlock, false);
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK_TEMPLATE(Stereoizer, float);
BENCHMARK_TEMPLATE(Stereoizer, double);

template <typename T>
void AmbienceStereo(benchmark::State& state) {
    Tolmer::CAmbience<T> amb;
    amb.setSampleRate(kRate);
    amb.setLevel(T(0.2));
    const std::vector<T> dry = signal<T>();
    std::vector<T> left(kBlock), right(kBlock);
    for (auto _ : state) {
        // dry stays unchanged as the third argument, while left and right are reset from it each
        // pass.
        left = dry;
        right = dry;
        amb.processStereo(left.data(), right.data(), dry.data(), kBlock, false);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK_TEMPLATE(AmbienceStereo, float);
BENCHMARK_TEMPLATE(AmbienceStereo, double);

}  // namespace

BENCHMARK_MAIN();
