// Cost of the amp's parameter updaters, which run on the audio thread when a
// host automates a parameter: one full redesign (every amp id once, as after
// a rate change) and each single id, float and double, at 48 kHz with the
// default up-sampling (x4). Compare with a 32-sample block at 48 kHz: 667 us.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "amp/Amp1987X.h"
#include "params/ParameterDefinitions.h"

namespace {

using namespace Tolmer;

template <typename T>
struct Circuit {
    std::array<double, kNumParameters> values{};
    int32_t rates[3] = {48000, 192000, 48000};
    std::unique_ptr<C1987X<T>> amp;

    Circuit() {
        for (int id = 0; id < kNumParameters; ++id) values[id] = parameterDefinitions[id].defaultValue;
        std::vector<const double*> p;
        for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
            if (parameterDefinitions[id].notAvailable || id == kParamC12) continue;
            p.push_back(&values[id]);
            if (id == kParamC27) p.push_back(&values[kParamC12]);
        }
        amp = std::make_unique<C1987X<T>>(typename C1987X<T>::RatePointers{&rates[0], &rates[1], &rates[2]}, p);
        amp->setStageRates();
        for (int d = 0; d < 3; ++d) {
            for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) amp->updateParam(id, d);
            amp->setupRamps(d);
            amp->snapRamps(d);
        }
    }

    // Moves id between two positions, so that every call designs anew.
    void wiggle(int id, int64_t i) {
        const ParameterDefinition& def = parameterDefinitions[id];
        values[id] = def.kind == kParamKindRange ? def.minValue + (i % 2 == 0 ? 0.3 : 0.7) * def.range
                                                 : (i % 2 == 0 ? def.minValue : def.maxValue);
    }
};

template <typename T>
void BM_FullRedesign(benchmark::State& state) {
    Circuit<T> c;
    int64_t i = 0;
    for (auto _ : state) {
        for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) c.amp->updateParam(id, kDomainAll);
        c.amp->snapRamps(kDomainOversampled);
        benchmark::DoNotOptimize(c.amp->toneStack.coefs.target[0]);
        ++i;
    }
}
BENCHMARK(BM_FullRedesign<float>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRedesign<double>)->Unit(benchmark::kMicrosecond);

template <typename T>
void BM_Updater(benchmark::State& state) {
    Circuit<T> c;
    const int id = static_cast<int>(state.range(0));
    state.SetLabel(std::string(parameterDefinitions[id].name));
    int64_t i = 0;
    for (auto _ : state) {
        c.wiggle(id, i++);
        c.amp->updateParam(id, kDomainAll);
        benchmark::DoNotOptimize(c.amp->toneStack.coefs.target[0]);
    }
}

void availableIds(benchmark::internal::Benchmark* b) {
    for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id)
        if (!parameterDefinitions[id].notAvailable) b->Arg(id);
}
BENCHMARK(BM_Updater<float>)->Apply(availableIds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Updater<double>)->Apply(availableIds)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
