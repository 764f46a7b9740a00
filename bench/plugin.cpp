// The whole plug-in through the test host: CPU seconds per second of audio at
// 48 kHz, stereo, blocks of 256 samples, for 32-bit and 64-bit samples, with
// the default settings or a factory preset and each up-sampling setting, with
// a silent input once the stages have fallen idle, and over the silence in
// which a sound's tail rings out and the stages decide, sample by sample,
// where they turn idle.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/FactoryPresets.h"
#include "params/ParameterDefinitions.h"
#include "support/TestHost.h"

using namespace TestHost;

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 256;

// Loads factory preset `preset` (0: the default settings) through the
// program-change parameter, then sets the "Up Sampling" index (-1: as the
// preset or the defaults have it), and plays past every fade.
template <typename T>
bool startPlugin(Plugin& plugin, AudioBlock<T>& block, int64_t preset, int64_t upSampling) {
    if (!plugin.ok() || plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue ||
        plugin.setup(kRate, sizeof(T) == 8 ? kSample64 : kSample32, kBlock) != kResultOk || plugin.start() != kResultOk)
        return false;
    if (preset > 0) {
        ParameterChanges program;
        program.add(Tolmer::kFactoryPresetListId, (static_cast<double>(preset) + 0.5) / Tolmer::kNumPrograms);
        plugin.process(block, &program);
    }
    ParameterChanges changes;
    if (upSampling >= 0) changes.add(4, static_cast<double>(upSampling) / 3.0);
    plugin.process(block, &changes);
    for (int i = 0; i < 200; ++i) plugin.process(block);  // past the change fades
    return true;
}

// range(0): the "Up Sampling" index 0..3, or -1 for the preset's own;
// range(1): the factory preset, 0 for the default settings.
template <typename T>
void wholePlugin(benchmark::State& state) {
    Module module;
    Plugin plugin(module);
    AudioBlock<T> block(2, 2, kBlock);
    // A chord of three partials (the block repeats), so the chain runs.
    block.generate([&](int32 c, int32 i) {
        const double s = i / kRate;
        return static_cast<T>(0.3 * (std::sin(2 * M_PI * 187.5 * s + c) + 0.5 * std::sin(2 * M_PI * 375.0 * s) +
                                     0.25 * std::sin(2 * M_PI * 562.5 * s)));
    });
    if (!startPlugin(plugin, block, state.range(1), state.range(0))) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    for (auto _ : state) {
        plugin.process(block);
        benchmark::DoNotOptimize(block.out[0].data());
    }
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(
        kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The default settings on a silent input, after the chain has played and
// its stages have turned idle.
template <typename T>
void silentInput(benchmark::State& state) {
    Module module;
    Plugin plugin(module);
    AudioBlock<T> block(2, 2, kBlock);
    block.generate([&](int32, int32 i) { return static_cast<T>(0.3 * std::sin(2 * M_PI * 187.5 * i / kRate)); });
    if (!startPlugin(plugin, block, 0, -1)) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    block.fillInput(T(0));
    for (int i = 0; i < 2000; ++i) plugin.process(block);  // past every tail
    for (auto _ : state) {
        plugin.process(block);
        benchmark::DoNotOptimize(block.out[0].data());
    }
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(
        kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The default settings (block range(0)) over the silence after a tone, from
// 0.1 s to 0.5 s after it: the span in which the amp's circuit, past its
// tail, judges its output sample by sample and turns idle, and the stages
// after it count their silence and follow. Each iteration plays the tone
// and the first 0.1 s of silence untimed.
template <typename T>
void ringingTail(benchmark::State& state) {
    const auto samples = static_cast<int32>(state.range(0));
    Module module;
    Plugin plugin(module);
    AudioBlock<T> block(2, 2, samples);
    if (!plugin.ok() || plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue ||
        plugin.setup(kRate, sizeof(T) == 8 ? kSample64 : kSample32, samples) != kResultOk || plugin.start() != kResultOk) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    const int blocks = static_cast<int>(0.1 * kRate) / samples;
    for (auto _ : state) {
        state.PauseTiming();
        int64_t at = 0;
        for (int i = 0; i < 2 * blocks; ++i, at += samples) {
            block.generate([&](int32 c, int32 k) {
                return static_cast<T>(0.3 * std::sin(2 * M_PI * 187.5 * static_cast<double>(at + k) / kRate + c));
            });
            plugin.process(block);
        }
        block.fillInput(T(0));
        for (int i = 0; i < blocks; ++i) plugin.process(block);
        state.ResumeTiming();
        for (int i = 0; i < 4 * blocks; ++i) {
            plugin.process(block);
            benchmark::DoNotOptimize(block.out[0].data());
        }
    }
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(
        4.0 * blocks * samples / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The factory preset "JCM800 2203".
constexpr int64_t kJcm800 = 7;

void upSamplingArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"upSampling", "preset"});
    for (int64_t preset : {int64_t(0), kJcm800})
        for (int64_t u = -1; u <= 3; ++u) b->Args({u, preset});
}

}  // namespace

BENCHMARK_TEMPLATE(wholePlugin, float)->Apply(upSamplingArgs);
BENCHMARK_TEMPLATE(wholePlugin, double)->Apply(upSamplingArgs);
BENCHMARK_TEMPLATE(silentInput, float);
BENCHMARK_TEMPLATE(silentInput, double);
BENCHMARK_TEMPLATE(ringingTail, float)->ArgName("block")->Arg(32)->Arg(256)->Arg(2048);
BENCHMARK_TEMPLATE(ringingTail, double)->ArgName("block")->Arg(32)->Arg(256)->Arg(2048);

BENCHMARK_MAIN();
