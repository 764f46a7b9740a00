// Cost of each resampler stage per second of 48 kHz audio (48000 samples at
// the stage's lower rate), in host blocks of 256 samples; linear-phase kernels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/ResamplerStage.h"

namespace {

// Each timed iteration runs one second at the lower rate (48000 samples), fed in host blocks of
// kBlock samples.
constexpr int kRate = 48000;
constexpr int kBlock = 256;

template <typename T>
void BM_Stage(benchmark::State& state) {
    const auto type = static_cast<Tolmer::ResamplerType>(state.range(0));
    const bool interpolating = state.range(1) != 0;
    Tolmer::CResamplerStage<T> stage(interpolating);
    float latency = 0.0f;
    // The stage is set up at the higher rate: 48000 times its type's factor, for example 192000
    // for a factor of 4.
    stage.setup(type, false, &latency, kRate * Tolmer::kResamplerTypes[type].factor, 0);
    const int f = stage.factor;
    // A fixed seed gives every run the same input.
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<T> slow(kBlock), fast(static_cast<size_t>(kBlock * f));
    for (auto& v : fast) v = static_cast<T>(dist(generator));
    for (auto& v : slow) v = static_cast<T>(dist(generator));
    int count = 0;
    for (auto _ : state) {
        // 48000 / 256 is not a whole number, so this loop runs 188 blocks per iteration, which is
        // 48128 samples at the lower rate.
        for (int done = 0; done < kRate; done += kBlock) {
            // Up-sampling passes 256 and down-sampling passes 256 * factor, so either way a block
            // spans 256 samples at the lower rate.
            if (interpolating) {
                stage.process(fast.data(), slow.data(), kBlock, false, &count, false, false);
            } else {
                stage.process(slow.data(), fast.data(), kBlock * f, false, &count, false, false);
            }
        }
        benchmark::DoNotOptimize(fast.data());
        benchmark::DoNotOptimize(slow.data());
    }
}

// Every resampler type is measured up-sampling (up 1) and then down-sampling (up 0).
void stages(benchmark::internal::Benchmark* b) {
    for (int type = 0; type < Tolmer::kNumResamplerTypes; ++type)
        for (int interpolating : {1, 0}) b->Args({type, interpolating});
    b->ArgNames({"type", "up"})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Stage<double>)->Name("ResamplerStage/double")->Apply(stages);
BENCHMARK(BM_Stage<float>)->Name("ResamplerStage/float")->Apply(stages);

BENCHMARK_MAIN();
