// Cost per sample of the FIR engine with a 1024-tap kernel on the direct and
// the FFT path, for calls of 16 to 4096 samples: where the two curves cross
// is what kFirCrossoverTable's cabinet row should hold on this machine.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/AlignedBuffer.h"
#include "dsp/FirConvolver.h"
#include "dsp/RealFFT.h"

namespace {

constexpr int kTaps = 1024;

template <typename T>
void BM_Fir(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool direct = state.range(1) != 0;
    std::mt19937 generator(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<T> kernel(kTaps), spectrum(2 * kTaps, T(0));
    for (auto& v : kernel) v = static_cast<T>(dist(generator) / 32.0);
    // The spectrum in the kernel-table layout: the transform's packing with
    // the sign of the imaginary parts turned.
    std::copy(kernel.begin(), kernel.end(), spectrum.begin());
    Tolmer::CRealFft<T> fft;
    fft.init(2 * kTaps);
    fft.transform(false, spectrum.data());
    for (int k = 1; k < kTaps; ++k) spectrum[static_cast<size_t>(2 * k + 1)] *= T(-1);

    Tolmer::CFirConvolver<T> fir;
    fir.setKernel(kTaps, spectrum.data(), kernel.data(), T(1));
    fir.prepare(n, true);
    fir.setDirect(direct);
    Tolmer::AlignedBuffer<T> buf(n);
    for (int i = 0; i < n; ++i) buf[i] = static_cast<T>(dist(generator));
    for (auto _ : state) {
        fir.process(buf.data(), n);
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void blockSizes(benchmark::internal::Benchmark* b) {
    for (int direct : {1, 0})
        for (int n = 16; n <= 4096; n *= 2) b->Args({n, direct});
    b->ArgNames({"block", "direct"});
}

}  // namespace

BENCHMARK(BM_Fir<double>)->Name("Fir1024/double")->Apply(blockSizes);
BENCHMARK(BM_Fir<float>)->Name("Fir1024/float")->Apply(blockSizes);

BENCHMARK_MAIN();
