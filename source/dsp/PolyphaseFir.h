// Polyphase FIR for the resampling stages: the same samples as zero-stuffing
// (interpolation) or filtering every input (decimation) with one kernel, but
// only the products that matter are formed:
//   - interpolate: each output at stream position t = q·F + r is the dot
//     product of phase r of the kernel (taps r, r + F, r + 2F, ...) with the
//     inputs q, q - 1, ...; the zeros between the inputs are never touched;
//   - decimate: only the outputs on the grid (stream positions that are
//     multiples of F) are computed, each once, from a linear history of
//     the inputs.
// The grid is given by the caller's phase: the stream position of a call's
// first sample, modulo F. Calls of any length give the same samples as one
// long call. The histories live in fixed arrays sized for the longest
// resampler kernel, so nothing is ever allocated.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/tables/ResamplerKernels.h"

namespace Tolmer {

template <typename T>
class PolyphaseFir {
public:
    static constexpr int32_t kMaxTaps = kMaxResamplerTaps;
    static constexpr int32_t kMaxFactor = 16;
    // Inputs per pass: grid positions (rows) of an interpolator, inputs of a
    // decimator.
    static constexpr int32_t kRows = 128;
    static constexpr int32_t kDecimatorInputs = 512;

    // interpolatingUse: the kernel is laid out for interpolate (true) or for
    // decimate (false); fixed for the object's life.
    explicit PolyphaseFir(bool interpolatingUse);

    // Stores a kernel of n taps (gain included) for the factor and empties
    // the history. Returns false, leaving no kernel, for n outside
    // 1..kMaxTaps or a factor outside 1..kMaxFactor.
    bool setKernel(const T* kernel, int32_t n, int32_t factor);

    // m outputs of the zero-stuffed stream filtered with the kernel; the first
    // lies at stream position phase (mod F). Reads the inputs whose grid
    // positions fall in the call: ceil((m - first) / F) of them, first being
    // the call's first grid position. dst may equal src (the outputs are
    // formed from the last down); otherwise the two must not overlap.
    void interpolate(T* dst, const T* src, int32_t m, int32_t phase);

    // Filters n inputs, the first at stream position phase (mod F), and writes
    // the outputs at the grid positions to dst (dst may equal src); returns
    // their count.
    int32_t decimate(T* dst, const T* src, int32_t n, int32_t phase);

    // The next input is the first of a new signal.
    void emptyHistory();

    // Lets the 256-bit path run where the processor has it (the default), or
    // keeps the plain one (for tests of both).
    void allowWideVectors(bool allow);

    bool hasKernel() const { return taps > 0; }

private:
    bool interpolating;
    int32_t taps = 0;
    int32_t factor = 1;
    int32_t phaseTaps = 0;    // K: taps per phase (interpolation)
    int32_t paddedTaps = 0;   // the kernel rounded up to whole vectors (decimation)
    bool wideVectors = false;
    // Interpolation: phase r's taps at [r K, r K + K), in the kernel's order.
    // Decimation: the kernel reversed, padded at its start with zeros.
    alignas(32) std::array<T, kMaxTaps + 32> coefs{};
    // Interpolation: the last K inputs, newest last, and the same after the
    // current call.
    alignas(32) std::array<T, kMaxTaps> history{};
    alignas(32) std::array<T, kMaxTaps> nextHistory{};
    // A pass's inputs: the history it needs, then its own inputs, with room
    // for whole vectors read past the end. Decimation keeps its history (the
    // last paddedTaps - 1 inputs) at the start from call to call.
    alignas(32) std::array<T, kMaxTaps + kDecimatorInputs + 64> line{};
    // A pass's interpolator outputs, phase by phase: phase r's row j at
    // r x kRowStride + j.
    static constexpr int32_t kRowStride = kRows + 16;
    alignas(32) std::array<T, kRowStride * kMaxFactor> rows{};
};

extern template class PolyphaseFir<float>;
extern template class PolyphaseFir<double>;

}  // namespace Tolmer
