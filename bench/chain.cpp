// The chain's cost per host block size, up-sampling setting and sample type:
//   - wholePlugin: the plug-in through the test host (48 kHz, stereo, default
//     settings but for "Up Sampling"), CPU seconds per second of audio;
//   - stages: the engine's stages run one after the other as the engine runs
//     them (the amp model left out), each timed on its own; counters in
//     milliseconds of processor time per second of audio ("total" is their
//     sum). Reading the clock costs time too: an empty timed call per block
//     ("clock") measures it, and each stage's figure is given without it, so
//     that small blocks are not charged for the measurement.
// range(0): the host block size; range(1): the "Up Sampling" index (2, the
// default "176.4/192kHz").
#include <benchmark/benchmark.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/TolmerDSP.h"
#include "params/ParameterDefinitions.h"
#include "support/TestHost.h"

namespace {

constexpr double kRate = 48000.0;

template <typename T>
std::vector<T> chord(int32_t n, int32_t channel) {
    std::vector<T> x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double s = i / kRate;
        x[static_cast<size_t>(i)] =
            static_cast<T>(0.3 * (std::sin(2 * M_PI * 187.5 * s + channel) + 0.5 * std::sin(2 * M_PI * 375.0 * s) +
                                  0.25 * std::sin(2 * M_PI * 562.5 * s)));
    }
    return x;
}

template <typename T>
void wholePlugin(benchmark::State& state) {
    using namespace TestHost;
    const auto block = static_cast<int32>(state.range(0));
    Module module;
    Plugin plugin(module);
    if (!plugin.ok() || plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue ||
        plugin.setup(kRate, sizeof(T) == 8 ? kSample64 : kSample32, block) != kResultOk ||
        plugin.start() != kResultOk) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    // One second of a chord, played in blocks of the given size.
    const int32 total = static_cast<int32>(kRate) / block * block;
    const std::vector<T> left = chord<T>(total, 0), right = chord<T>(total, 1);
    AudioBlock<T> audio(2, 2, block);
    ParameterChanges changes;
    changes.add(4, static_cast<double>(state.range(1)) / 3.0);
    auto play = [&](int32 pos, IParameterChanges* c) {
        std::copy(left.begin() + pos, left.begin() + pos + block, audio.in[0].begin());
        std::copy(right.begin() + pos, right.begin() + pos + block, audio.in[1].begin());
        plugin.process(audio, c);
    };
    play(0, &changes);
    for (int32 pos = block; pos < total; pos += block) play(pos, nullptr);  // past the change fade
    for (auto _ : state) {
        for (int32 pos = 0; pos < total; pos += block) play(pos, nullptr);
        benchmark::DoNotOptimize(audio.out[0].data());
    }
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(static_cast<double>(total) / kRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The stages of CDSP::runChainPiece and CDSP::processOutput, each timed.
template <typename T>
void stages(benchmark::State& state) {
    using namespace Tolmer;
    using Clock = std::chrono::steady_clock;
    const int block = static_cast<int>(state.range(0));
    std::array<double, kNumParameters> values{};
    for (int id = 1; id < kNumParameters; ++id) values[id] = parameterDefinitions[id].defaultValue;
    values[kParamUpSampling] = static_cast<double>(state.range(1));
    auto dsp = std::make_unique<CTolmerDSP<T>>(values.data(), values.data() + kFirstSetting);
    dsp->setSampleRate(static_cast<int>(kRate));
    dsp->applyPendingSettings();
    dsp->resetState();
    dsp->allocateBuffers(block);
    dsp->applyPendingSettings();
    dsp->resetState();

    const int total = static_cast<int>(kRate) / block * block;
    const std::vector<T> input = chord<T>(total, 0);
    std::vector<T> buf(static_cast<size_t>(block)), right(static_cast<size_t>(block)), dry(static_cast<size_t>(block));
    enum { kGate, kUp, kDown, kCabinet, kOutRes, kStereoizer, kAmbience, kStages, kClock = kStages };
    static const char* names[kStages] = {"gate", "up", "down", "cabinet", "outRes", "stereoizer", "ambience"};
    double seconds[kStages + 1] = {};
    auto timed = [&](int stage, auto&& f) {
        const auto t0 = Clock::now();
        f();
        seconds[stage] += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // The stages are timed by the wall clock; on a busy machine the figures
    // are scaled by the share of that time the thread had the processor.
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = Clock::now();
    for (auto _ : state) {
        for (int pos = 0; pos < total; pos += block) {
            std::copy(input.begin() + pos, input.begin() + pos + block, buf.begin());
            T* b = buf.data();
            const int n = block;
            bool silent = false;
            timed(kGate, [&] { silent = dsp->gate.process(b, n, silent); });
            const bool upEnabled = dsp->upsampler.isEnabled();
            T* over = upEnabled ? dsp->workBuffer.get() : b;
            int m = n, k = n, count = n;
            timed(kUp, [&] { silent = dsp->upsampler.process(over, b, n, silent, &m, upEnabled, false); });
            timed(kDown, [&] { silent = dsp->downsampler.process(b, over, m, silent, &k, upEnabled, false); });
            timed(kCabinet, [&] { silent = dsp->processCab(b, k, silent); });
            timed(kOutRes, [&] { silent = dsp->outputResampler.process(b, b, n, silent, &count, true, true); });
            std::copy(buf.begin(), buf.end(), dry.begin());
            timed(kStereoizer, [&] { dsp->stereoizer.process(right.data(), b, n, silent); });
            timed(kAmbience, [&] { dsp->ambience.processStereo(b, right.data(), dry.data(), n, silent); });
            timed(kClock, [] {});
        }
        benchmark::DoNotOptimize(buf.data());
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double share = wall > 0.0 ? std::min(1.0, cpu / wall) : 1.0;
    const double audioSeconds = static_cast<double>(state.iterations()) * total / kRate / share;
    double sum = 0.0;
    for (int s = 0; s < kStages; ++s) {
        const double own = std::max(0.0, seconds[s] - seconds[kClock]);
        state.counters[names[s]] = 1000.0 * own / audioSeconds;
        sum += own;
    }
    state.counters["total"] = 1000.0 * sum / audioSeconds;
    state.counters["clock"] = 1000.0 * seconds[kClock] / audioSeconds;
}

void Settings(benchmark::internal::Benchmark* b) {
    for (int64_t up : {0, 1, 2, 3})
        for (int64_t block : {32, 64, 256, 1024}) b->Args({block, up});
    b->ArgNames({"block", "upSampling"});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_TEMPLATE(wholePlugin, float)->Apply(Settings);
BENCHMARK_TEMPLATE(wholePlugin, double)->Apply(Settings);
BENCHMARK_TEMPLATE(stages, float)->Apply(Settings);
BENCHMARK_TEMPLATE(stages, double)->Apply(Settings);

BENCHMARK_MAIN();
