// Cost of the amp circuit per sample in each channel mode, with the
// coefficients its updaters design from the default settings, at 192 kHz
// (48 kHz up-sampled four times), float and double (AmpBenchCircuit.h):
//   - AmpProcessMain: the circuit loop (C1987X<T>::processMain) on blocks of
//     1024 oversampled samples, every ramp landed;
//   - AmpProcessMainRamping: the same while the coefficient sets ramp all the
//     time (knobs moved every 256 samples; the updaters' design work is left
//     out of the time);
//   - AmpProcessPost: the post shelves and the output fade
//     (C1987X<T>::processPost) per host-rate sample, landed (0) and ramping
//     (1).
// ns_per_sample is nanoseconds per sample of the stage's own rate. The loop
// is the wide one where the CPU has AVX2 and FMA;
// scripts/count-amp-instructions.sh counts its instructions instead of timing
// it.
#include <benchmark/benchmark.h>

#include "AmpBenchCircuit.h"

namespace {

constexpr int kBlock = Tolmer::bench::kAmpBlock;

// From the processor time of the whole run.
void perSample(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// From the seconds timed around the stage alone (the rates of the counters
// go by processor time, which here includes the updaters).
void perSample(benchmark::State& state, double seconds) {
    state.SetItemsProcessed(state.iterations() * kBlock);
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.counters["ns_per_sample"] = samples > 0.0 ? seconds * 1e9 / samples : 0.0;
}

template <typename T>
void AmpProcessMain(benchmark::State& state) {
    Tolmer::bench::AmpBenchCircuit<T> circuit(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        circuit.runBlock();
        benchmark::DoNotOptimize(circuit.buffer.data());
    }
    perSample(state);
}

template <typename T>
void AmpProcessMainRamping(benchmark::State& state) {
    Tolmer::bench::AmpBenchCircuit<T> circuit(static_cast<int>(state.range(0)));
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = circuit.runBlockRamping();
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(circuit.buffer.data());
    }
    perSample(state, total);
}

template <typename T>
void AmpProcessPost(benchmark::State& state) {
    Tolmer::bench::AmpBenchCircuit<T> circuit(0);
    const bool ramping = state.range(0) != 0;
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = circuit.runPost(ramping);
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(circuit.buffer.data());
    }
    perSample(state, total);
}

}  // namespace

BENCHMARK_TEMPLATE(AmpProcessMain, float)->ArgName("mode")->DenseRange(0, 8);
BENCHMARK_TEMPLATE(AmpProcessMain, double)->ArgName("mode")->DenseRange(0, 8);
BENCHMARK_TEMPLATE(AmpProcessMainRamping, float)->ArgName("mode")->DenseRange(0, 8)->UseManualTime();
BENCHMARK_TEMPLATE(AmpProcessMainRamping, double)->ArgName("mode")->DenseRange(0, 8)->UseManualTime();
BENCHMARK_TEMPLATE(AmpProcessPost, float)->ArgName("ramping")->DenseRange(0, 1)->UseManualTime();
BENCHMARK_TEMPLATE(AmpProcessPost, double)->ArgName("ramping")->DenseRange(0, 1)->UseManualTime();

BENCHMARK_MAIN();
