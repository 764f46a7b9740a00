// The whole plug-in through the test host: CPU seconds per second of audio at
// 48 kHz, stereo, blocks of 256 samples, for 32-bit and 64-bit samples, with
// the default settings and each up-sampling setting.
#include <benchmark/benchmark.h>

#include <cmath>

#include "support/TestHost.h"

using namespace TestHost;

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 256;

// range(0): the "Up Sampling" index 0..3, or -1 for the default settings.
template <typename T>
void wholePlugin(benchmark::State& state) {
    Module module;
    Plugin plugin(module);
    if (!plugin.ok() || plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue ||
        plugin.setup(kRate, sizeof(T) == 8 ? kSample64 : kSample32, kBlock) != kResultOk || plugin.start() != kResultOk) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    AudioBlock<T> block(2, 2, kBlock);
    ParameterChanges changes;
    if (state.range(0) >= 0) changes.add(4, static_cast<double>(state.range(0)) / 3.0);
    // A chord of three partials (the block repeats), so the chain runs.
    block.generate([&](int32 c, int32 i) {
        const double s = i / kRate;
        return static_cast<T>(0.3 * (std::sin(2 * M_PI * 187.5 * s + c) + 0.5 * std::sin(2 * M_PI * 375.0 * s) +
                                     0.25 * std::sin(2 * M_PI * 562.5 * s)));
    });
    plugin.process(block, &changes);
    for (int i = 0; i < 100; ++i) plugin.process(block);  // past the change fade
    for (auto _ : state) {
        plugin.process(block);
        benchmark::DoNotOptimize(block.out[0].data());
    }
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(
        kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_TEMPLATE(wholePlugin, float)->ArgName("upSampling")->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK_TEMPLATE(wholePlugin, double)->ArgName("upSampling")->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

BENCHMARK_MAIN();
