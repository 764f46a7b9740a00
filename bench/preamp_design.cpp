// Cost of the preamp designers (input networks, channel networks of each mode),
// which run on the audio thread when a host automates a preamp part. The
// counter "of32at48k" is the share of a 32-sample block at 48 kHz (0.667 ms) that
// one design takes (0.004 is 0.4 %).
#include <benchmark/benchmark.h>

#include "amp/design/ChannelNetworks.h"
#include "amp/design/InputNetworks.h"

namespace {

constexpr double kRate = 384000.0;
constexpr double kBlockSeconds = 32.0 / 48000.0;

Tolmer::design::ChannelNetworkParts parts(int mode) {
    Tolmer::design::ChannelNetworkParts p;
    p.channelMode = mode;
    p.loudness1Taper = 0.57;
    p.loudness2Taper = 0.3;
    p.partR44 = 100000.0;
    p.partR46 = 100000.0;
    p.partC3 = 22e-9;
    p.partC4 = 22e-9;
    p.partC5 = 470e-12;
    p.partC6 = 470e-12;
    p.partC26 = 470e-12;
    p.partC27 = 470e-12;
    return p;
}

void report(benchmark::State& state) {
    state.counters["of32at48k"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ChannelNetworks(benchmark::State& state) {
    const Tolmer::design::ChannelNetworkParts p = parts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto d = Tolmer::design::designChannelNetworks(p, 0.5, kRate);
        benchmark::DoNotOptimize(d);
    }
    report(state);
}
BENCHMARK(ChannelNetworks)->DenseRange(0, 8);

void InputNetworks(benchmark::State& state) {
    Tolmer::design::InputNetworkParts p;
    p.channelMode = static_cast<int>(state.range(0));
    p.loudness1Taper = 0.57;
    for (auto _ : state) {
        auto d = Tolmer::design::designInputNetwork(p, kRate);
        benchmark::DoNotOptimize(d);
    }
    report(state);
}
BENCHMARK(InputNetworks)->Arg(0)->Arg(4)->Arg(5);

}  // namespace

BENCHMARK_MAIN();
