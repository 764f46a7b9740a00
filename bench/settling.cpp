// What one change costs the block that pays for it: the whole plug-in through
// the test host at 48 kHz, the default up-sampling, stereo, blocks of 32 and
// 64 samples, 32-bit and 64-bit samples. Each iteration moves one amp
// parameter (ids 12 to 79) to the far end of its range and back by turns, or
// loads one factory preset and then another by turns, and times each of
// the 40 blocks that follow by this thread's processor time (which another
// program on the machine does not inflate), over 7 rounds after one untimed
// round. Counters: the costliest place after the change (a block's median
// cost over the rounds) as a multiple of the median block of steady playing
// ("worst_x_median") and as a share of the block's real-time budget
// ("worst_pct_budget"); the largest single block of all rounds, interrupts
// and all ("largest_x_median"). The same for a preset, a setting that settles
// the amp or the input source handed while the chain rests (after the tone,
// silence until every stage is idle): "atRest" 1 in the block where the tone
// starts again, 2 in the silent block before it; either lands the change at
// once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "core/FactoryPresets.h"
#include "params/ParameterDefinitions.h"
#include "support/TestHost.h"

using namespace TestHost;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlocksAfter = 40;
constexpr int kFirstAmpId = 12;
constexpr int kLastAmpId = 79;

// This thread's processor time: a block's cost, not the time another
// program held the core meanwhile.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <typename T>
double secondsOf(Plugin& plugin, AudioBlock<T>& block, IParameterChanges* changes = nullptr) {
    const double start = threadSeconds();
    plugin.process(block, changes);
    benchmark::DoNotOptimize(block.out[0].data());
    return threadSeconds() - start;
}

// range(0): an amp parameter's id, or minus a factory preset's index;
// range(1): the block's length.
template <typename T>
void worstBlockAfterAChange(benchmark::State& state) {
    const int64_t what = state.range(0);
    const auto samples = static_cast<int32>(state.range(1));
    Module module;
    Plugin plugin(module);
    AudioBlock<T> block(2, 2, samples);
    if (!plugin.ok() || plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue ||
        plugin.setup(kRate, sizeof(T) == 8 ? kSample64 : kSample32, samples) != kResultOk ||
        plugin.start() != kResultOk) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    // A guitar-like tone that keeps the chain awake; the phase runs on.
    int64_t at = 0;
    auto nextInput = [&] {
        block.generate([&](int32 c, int32 i) {
            const double s = static_cast<double>(at + i) / kRate;
            return static_cast<T>(0.2 * std::sin(2 * M_PI * 110.0 * s + c) + 0.1 * std::sin(2 * M_PI * 330.0 * s));
        });
        at += samples;
    };
    for (int i = 0; i < 400; ++i) {
        nextInput();
        plugin.process(block);
    }
    std::vector<double> steady;
    for (int i = 0; i < 201; ++i) {
        nextInput();
        steady.push_back(secondsOf(plugin, block));
    }
    std::nth_element(steady.begin(), steady.begin() + 100, steady.end());
    const double median = steady[100];

    // The change and its way back.
    ParameterChanges there, back;
    // At rest: before each change the tone stops until the chain has gone
    // idle, which the host hears as both output channels marked silent.
    const int64_t atRest = state.range(2);
    auto comeToRest = [&] {
        block.fillInput(T(0));
        for (int i = 0; i < static_cast<int>(5.0 * kRate) / samples; ++i) {
            plugin.process(block);
            if (block.outBus.silenceFlags == 3u) return;
        }
        state.SkipWithError("the chain did not come to rest");
    };
    if (what > 0) {
        const auto id = static_cast<ParamID>(what);
        const Tolmer::ParameterDefinition& def = Tolmer::parameterDefinitions[static_cast<size_t>(what)];
        const double home = (def.defaultValue - def.minValue) / (def.maxValue - def.minValue);
        there.add(id, home < 0.5 ? 1.0 : 0.0);
        back.add(id, home);
    } else {
        // Back by another preset ("No Preset" loads nothing): "1987X", or
        // "JMP 1987" when the one measured is "1987X".
        const int64_t other = what == -1 ? 2 : 1;
        there.add(Tolmer::kFactoryPresetListId, (static_cast<double>(-what) + 0.5) / Tolmer::kNumPrograms);
        back.add(Tolmer::kFactoryPresetListId, (static_cast<double>(other) + 0.5) / Tolmer::kNumPrograms);
    }
    // One round untimed: the first change touches code and tables for the
    // first time, a cost that a session pays once, not per change.
    auto round = [&](bool timed, std::vector<double>& times) {
        for (ParameterChanges* changes : {&there, &back}) {
            if (atRest != 0) comeToRest();
            int i = 0;
            if (atRest == 2) {
                const double silent = secondsOf(plugin, block, changes);
                if (timed) times.push_back(silent);
                ++i;
            }
            nextInput();
            const double first = secondsOf(plugin, block, atRest == 2 ? nullptr : changes);
            if (timed) times.push_back(first);
            for (++i; i < kBlocksAfter; ++i) {
                nextInput();
                const double t = secondsOf(plugin, block);
                if (timed) times.push_back(t);
            }
        }
    };
    std::vector<double> unused;
    round(false, unused);
    // Each block's cost by its place after the change, over the rounds: the
    // median over rounds is what the change costs there (a timer interrupt
    // in one round is not the change's); the largest single block is kept
    // as well.
    std::vector<std::vector<double>> byPlace(2 * kBlocksAfter);
    double largest = 0.0;
    for (auto _ : state) {
        std::vector<double> times;
        round(true, times);
        for (size_t k = 0; k < times.size(); ++k) {
            byPlace[k].push_back(times[k]);
            largest = std::max(largest, times[k]);
        }
    }
    double worst = 0.0;
    for (std::vector<double>& place : byPlace) {
        if (place.empty()) continue;
        std::nth_element(place.begin(), place.begin() + place.size() / 2, place.end());
        worst = std::max(worst, place[place.size() / 2]);
    }
    state.counters["worst_x_median"] = worst / median;
    state.counters["worst_pct_budget"] = 100.0 * worst / (samples / kRate);
    state.counters["largest_x_median"] = largest / median;
    state.counters["median_us"] = 1e6 * median;
}

void ampParameters(benchmark::internal::Benchmark* b) {
    b->ArgNames({"id", "block", "atRest"});
    for (int64_t samples : {32, 64})
        for (int64_t id = kFirstAmpId; id <= kLastAmpId; ++id)
            if (!Tolmer::parameterDefinitions[static_cast<size_t>(id)].notAvailable) b->Args({id, samples, 0});
    // At rest in 32-sample blocks: the input source, and each setting that
    // settles the amp (its landing settles and rests the circuit at once).
    for (const int64_t atRest : {1, 2}) {
        b->Args({Tolmer::kParamInputSource, 32, atRest});
        for (int64_t id = kFirstAmpId; id <= kLastAmpId; ++id) {
            const Tolmer::ParameterDefinition& def = Tolmer::parameterDefinitions[static_cast<size_t>(id)];
            if (!def.notAvailable && def.route == Tolmer::kRouteDirectSettle) b->Args({id, 32, atRest});
        }
    }
}

void factoryPresets(benchmark::internal::Benchmark* b) {
    b->ArgNames({"minusPreset", "block", "atRest"});
    // At rest in the shorter blocks alone, where a block's budget is tightest.
    for (const int64_t atRest : {0, 1, 2})
        for (int64_t samples : {32, 64})
            for (int64_t preset = 1; preset < Tolmer::kNumFactoryPresets; ++preset)
                if (atRest == 0 || samples == 32) b->Args({-preset, samples, atRest});
}

}  // namespace

BENCHMARK_TEMPLATE(worstBlockAfterAChange, float)->Apply(ampParameters)->Iterations(7);
BENCHMARK_TEMPLATE(worstBlockAfterAChange, double)->Apply(ampParameters)->Iterations(7);
BENCHMARK_TEMPLATE(worstBlockAfterAChange, float)->Apply(factoryPresets)->Iterations(7);
BENCHMARK_TEMPLATE(worstBlockAfterAChange, double)->Apply(factoryPresets)->Iterations(7);

BENCHMARK_MAIN();
