// Cost of the amp circuit per oversampled sample (C1987X<T>::processMain) in
// each channel mode, with the coefficients its updaters design from the
// default settings, at 192 kHz (48 kHz up-sampled four times), on blocks of
// 1024 oversampled samples, float and double. The loop is the wide one where
// the CPU has AVX2 and FMA; scripts/count-amp-instructions.sh counts its
// instructions instead of timing it.
#include <benchmark/benchmark.h>

#include "AmpBenchCircuit.h"

namespace {

template <typename T>
void AmpProcessMain(benchmark::State& state) {
    Tolmer::bench::AmpBenchCircuit<T> circuit(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        circuit.runBlock();
        benchmark::DoNotOptimize(circuit.buffer.data());
    }
    constexpr int kBlock = Tolmer::bench::kAmpBlock;
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_TEMPLATE(AmpProcessMain, float)->ArgName("mode")->DenseRange(0, 8);
BENCHMARK_TEMPLATE(AmpProcessMain, double)->ArgName("mode")->DenseRange(0, 8);

BENCHMARK_MAIN();
