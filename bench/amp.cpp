// Cost of the amp circuit per oversampled sample (C1987X<T>::processMain) in
// each channel mode, at 192 kHz (48 kHz up-sampled four times), on blocks of
// 1024 oversampled samples, float and double.
#include <benchmark/benchmark.h>

#include <vector>

#include "amp/AmpTestCircuit.h"

namespace {

constexpr int kBlock = 1024;

template <typename T>
void AmpProcessMain(benchmark::State& state) {
    Tolmer::testing::AmpFixture<T> f(48000, 4);
    Tolmer::testing::designWiredCircuit(f.amp, static_cast<int>(state.range(0)));
    const std::vector<T> in = Tolmer::testing::pluck<T>(kBlock, 192000, 0.3);
    std::vector<T> buf(kBlock);
    for (auto _ : state) {
        buf = in;
        f.amp.processMain(buf.data(), kBlock);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_TEMPLATE(AmpProcessMain, float)->ArgName("mode")->DenseRange(0, 8);
BENCHMARK_TEMPLATE(AmpProcessMain, double)->ArgName("mode")->DenseRange(0, 8);

BENCHMARK_MAIN();
