// One resampling stage of the chain: changes the rate of a block by an
// integer factor with an FIR filter from the resampler kernel tables.
//   - Interpolating: the samples of its input zero-stuffed by the factor and
//     filtered (low-pass with the gain of the factor); the types that lead
//     back from the internal rate add a fixed second-order low-pass.
//   - Decimating: the samples of its input filtered, every factor-th kept.
// The engine holds the kernel (with the stage's gain) and, in its phase, the
// stage's place on the resampling grid (the stream position modulo the
// factor); the polyphase FIR runs that kernel, forming only the products of
// the inputs and only the kept outputs. The place is carried from block to
// block, so a stream cut into blocks of any lengths gives the same samples as
// one long block. The stage also follows the idle rule, so that a silent
// input costs nothing.
#pragma once

#include <cstdint>

#include "dsp/FilterSections.h"
#include "dsp/FirConvolver.h"
#include "dsp/PolyphaseFir.h"
#include "dsp/tables/ResamplerKernels.h"

namespace Tolmer {

enum ResamplerStageFlags : int32_t {
    kStageEnabled = 1,  // the stage resamples
    kStageLowPass = 2,  // the second-order low-pass runs after the FIR
};

template <typename T>
class CResamplerStage {
public:
    explicit CResamplerStage(bool interpolatingStage)
        : interpolating(interpolatingStage), engine(interpolatingStage), polyphase(interpolatingStage) {}

    // Configures the stage for a type: factor (0 takes the type's own), the
    // kernel of the phase, and for an interpolating stage of types 3 to 6 the
    // low-pass designed at rate. Writes the type's latency (samples at the
    // higher rate) to *latencySamples. Leaves the stage enabled and idle with
    // an empty history. Returns 0.
    int32_t setup(ResamplerType type, bool minimumPhase, float* latencySamples, int32_t rate,
                  int32_t factorIn = 0);

    // Hands the type's kernel of the phase to the engine and enables the stage.
    void loadKernel(ResamplerType type, bool minimumPhase);

    // Makes this (decimating) stage the inverse of an interpolating one: its
    // factor, flags, low-pass, idle state and kernel, the kernel at unity gain.
    void mirrorOf(const CResamplerStage& other);

    // At activation: the engine reset (no history, grid position 0). The
    // engine's own block paths are not run, so it needs no tail.
    void prepare() { engine.reset(); }
    // Reserves the engine's memory for the longest kernel of any type, so that
    // a later set-up (a deferred setting applied on the audio thread) allocates
    // nothing.
    bool reserve() { return engine.reserve(kMaxResamplerTaps); }

    // Disables the stage (factor 1); it becomes idle and clears.
    void disable();

    // Makes a running stage idle and clears its state (history, grid
    // position, low-pass); an idle stage is left alone.
    void clear();

    // Runs one block; dst may equal src (otherwise they do not overlap).
    // Interpolating: n is the input count, or with keepCount the output
    // count; decimating: n is the input count. *outCount receives the output count:
    // n x factor, n (keepCount) or, when decimating, the number of grid
    // positions in the block (n / factor rounded up or down by the carried
    // grid). A silent block on an idle stage is skipped (dst zeroed when
    // zeroWhenIdle) and returns true; a processed block returns false.
    // A disabled stage writes nothing, reports n and returns silentIn.
    bool process(T* dst, T* src, int32_t n, bool silentIn, int32_t* outCount, bool zeroWhenIdle,
                 bool keepCount);

    // A silent block of n samples (as for process) that an idle stage
    // skips: its grid moves on with the stream. Returns the output count
    // (n for a disabled or running stage, which this leaves alone).
    int32_t passSilence(int32_t n, bool keepCount);
    // Input samples that an interpolating stage reads in its next call with
    // the output count m (keepCount); for a decimating stage, the outputs
    // that its next call of m input samples gives.
    int32_t gridCount(int32_t m) const;

    bool isEnabled() const { return (flags & kStageEnabled) != 0; }

    bool interpolating;
    int32_t factor = 1;
    int32_t factorMask = 0;
    int32_t flags = 0;
    CFirConvolver<T> engine;  // its phase holds the stage's grid position
    PolyphaseFir<T> polyphase;
    BiquadSection<T> lowPass;
    bool idle = true;
    int32_t tailSamples = 0;
    int32_t silentCount = 0;

private:
    void makeIdleAndClear();
    void loadPolyphase();
    int32_t firstGridPosition() const;
};

extern template class CResamplerStage<float>;
extern template class CResamplerStage<double>;

}  // namespace Tolmer
