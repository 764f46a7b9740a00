// The whole engine per second of 48 kHz mono audio in blocks of 256, for each
// up-sampling setting and both resampler phases, in float and double. The
// items-per-second figure is in host samples; "cpu_per_audio_s" is the time
// one second of audio costs, in seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "engine/TolmerDSP.h"
#include "params/ParameterDefinitions.h"

namespace {

using namespace Tolmer;

constexpr int kRate = 48000;
constexpr int kBlock = 256;

template <typename T>
void BM_Engine(benchmark::State& state) {
    const int upSampling = static_cast<int>(state.range(0));
    const int srcPhase = static_cast<int>(state.range(1));

    std::array<double, kNumParameters> values{};
    for (int id = 1; id < kNumParameters; ++id) values[id] = parameterDefinitions[id].defaultValue;
    values[kParamUpSampling] = upSampling;
    values[kParamSrcPhase] = srcPhase;
    auto dsp = std::make_unique<CTolmerDSP<T>>(values.data(), values.data() + kFirstSetting);
    dsp->setSampleRate(kRate);
    dsp->applyPendingSettings();
    dsp->resetState();
    dsp->allocateBuffers(kBlock);

    std::vector<T> input(kRate);
    std::mt19937 generator(3);
    std::uniform_real_distribution<double> dist(-0.3, 0.3);
    for (T& x : input) x = static_cast<T>(dist(generator));
    std::vector<T> left(kBlock), right(kBlock);
    T* out[2] = {left.data(), right.data()};

    for (auto _ : state) {
        for (int pos = 0; pos < kRate; pos += kBlock) {
            // The second ends on a shorter block.
            const int n = std::min(kBlock, kRate - pos);
            T* in[1] = {input.data() + pos};
            int32_t silence = 0;
            dsp->mixInput(left.data(), in, n, false);
            dsp->processChain(left.data(), n, &silence);
            dsp->processOutput(out, n, true, &silence);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRate);
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                         benchmark::Counter::kInvert);
    state.SetLabel(std::string(upSamplingNames[upSampling]) + (srcPhase ? ", linear" : ", minimum"));
}

void Settings(benchmark::internal::Benchmark* b) {
    for (int up = 0; up < 4; ++up)
        for (int phase = 0; phase < 2; ++phase) b->Args({up, phase});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Engine<float>)->Apply(Settings);
BENCHMARK(BM_Engine<double>)->Apply(Settings);

}  // namespace

BENCHMARK_MAIN();
