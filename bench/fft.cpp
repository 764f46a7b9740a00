// Real FFT of 2048 values, forward then inverse, next to FFTW's real-to-complex
// and complex-to-real transforms of the same length when FFTW is available.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/AlignedBuffer.h"
#include "dsp/RealFFT.h"

#ifdef TOLMER_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int kLength = 2048;

template <typename T>
void fillNoise(T* data, int n) {
    // The fixed seed gives every run and both sample types the same noise, drawn from [-1, 1).
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int i = 0; i < n; ++i) data[i] = static_cast<T>(dist(generator));
}

template <typename T>
void BM_RealFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Tolmer::CRealFft<T> fft;
    fft.init(n);
    Tolmer::AlignedBuffer<T> data(n);
    fillNoise(data.data(), n);
    // With n = 2048 this is 2/2048 = 1/1024, twice the 1/n that the FFTW runs use.
    const T scale = T(2) / T(n);
    for (auto _ : state) {
        // Both transforms work in place on one buffer, so each iteration is one round trip.
        fft.transform(false, data.data());
        fft.transform(true, data.data());
        // Keep the values bounded, as a convolution's spectral product would.
        for (int i = 0; i < n; ++i) data[i] *= scale;
        benchmark::DoNotOptimize(data.data());
    }
    // One item per round trip, so items per second counts whole transforms, not samples.
    state.SetItemsProcessed(state.iterations());
}

#ifdef TOLMER_HAVE_FFTW
void BM_FftwDouble(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double* data = fftw_alloc_real(static_cast<size_t>(n));
    // A real-to-complex transform of n values yields n/2 + 1 complex bins, 1025 for n = 2048.
    fftw_complex* spectrum = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, data, spectrum, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(n, spectrum, data, FFTW_MEASURE);
    // FFTW_MEASURE overwrites the arrays while it plans, so the noise must be written after both
    // plans are made.
    fillNoise(data, n);
    const double scale = 1.0 / n;
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(inverse);
        // FFTW's transforms are unnormalised, so a round trip multiplies every value by n; 1/n
        // brings it back.
        for (int i = 0; i < n; ++i) data[i] *= scale;
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations());
    // The plans go before the arrays they were made on are freed.
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(spectrum);
    fftw_free(data);
}

void BM_FftwFloat(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    float* data = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, data, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, data, FFTW_MEASURE);
    fillNoise(data, n);
    const float scale = 1.0f / static_cast<float>(n);
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        for (int i = 0; i < n; ++i) data[i] *= scale;
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(spectrum);
    fftwf_free(data);
}
#endif

}  // namespace

BENCHMARK(BM_RealFft<double>)->Name("RealFft/double")->Arg(kLength);
BENCHMARK(BM_RealFft<float>)->Name("RealFft/float")->Arg(kLength);
#ifdef TOLMER_HAVE_FFTW
// These two runs exist only when FFTW was found, under the same length as the own transform's
// runs.
BENCHMARK(BM_FftwDouble)->Name("FFTW/double")->Arg(kLength);
BENCHMARK(BM_FftwFloat)->Name("FFTW/float")->Arg(kLength);
#endif

BENCHMARK_MAIN();
