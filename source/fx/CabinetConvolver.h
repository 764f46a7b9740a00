// The speaker cabinet: the chain's one channel filtered with the cabinet's
// impulse response at the internal rate, in two bands that are summed:
//   - high band: a 1024-tap FIR (the head kernel) at the internal rate;
//   - low band: an eighth-order Butterworth low-pass (anti-alias), decimation
//     by 8, a 1024-tap FIR (the tail kernel, gain 8) at one eighth of the
//     rate, zero-stuffing back to the internal rate and the same low-pass
//     again (anti-image).
// The low band thus carries 8192 internal-rate samples of response for the
// cost of a 1024-tap filter. The decimation phase (the position of a block's
// first sample in the 8-sample cycle, counted from the last reset) is kept
// across blocks, silent blocks that an idle stage skips included (and so are
// the convolvers' places in their partitions), so a stream cut into blocks of
// any lengths is filtered as one signal. Both kernels run through partitioned convolvers, which add no
// delay and cost the same per sample for calls of any length.
#pragma once

#include <cstdint>

#include "dsp/AlignedBuffer.h"
#include "dsp/CascadeBlockForm.h"
#include "dsp/FilterSections.h"
#include "dsp/IdleTracker.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/tables/CabinetTables.h"

namespace Tolmer {

template <typename T>
class CCabinetConvolver {
public:
    static constexpr int32_t kDecimation = 8;
    static constexpr int32_t kSections = 4;
    // Partition sizes of the head kernel (internal rate) and of the tail
    // kernel (one eighth of it).
    static constexpr int32_t kHeadPartition = 64;
    static constexpr int32_t kTailPartition = 32;
    // Input samples beyond this magnitude are limited to it, so that neither
    // the FFT path nor the filter states can overflow.
    static constexpr T kSampleLimit = T(1.0e20);

    CCabinetConvolver() = default;
    CCabinetConvolver(const CCabinetConvolver&) = delete;
    CCabinetConvolver& operator=(const CCabinetConvolver&) = delete;

    // Designs both low-pass banks for the internal rate (the cut-off is the
    // rate / 28 whatever the rate) and, unless idle, makes the stage idle and
    // clears it.
    void setSampleRate(double internalRate);

    // n: the largest block at the internal rate. Sizes the dry buffer and
    // empties both convolvers' histories (set-up time only).
    void setBlockSize(int n);

    // Filters n samples of buf in place; returns the outgoing silence flag.
    // Blocks longer than the size given to setBlockSize are run in pieces.
    // Non-finite input samples count as 0, and magnitudes are limited to
    // kSampleLimit. Until setBlockSize has run (or after freeBlocks) the
    // stage passes the block unchanged, as when it is off.
    bool process(T* buf, int n, bool silentIn);
    // A silent block of n samples that the idle stage skips: the decimation
    // cycle and the convolvers' partitions move on with the stream, so that
    // where the stage wakes does not move them under the sound.
    void passSilence(int n);

    // Loads the cabinet of a rate family (kCabinetFamilyIndex48000 or
    // kCabinetFamilyIndex44100) and turns the stage on; unless idle, the
    // stage is made idle and cleared. Allocates when the family changes.
    void load(int32_t family);
    // Loads explicit kernels (1024 taps each).
    void loadKernels(const T* headKernel, const T* tailKernel);
    // Turns the stage off: blocks pass unchanged with their silence flag.
    void disable() { enabled = false; }

    // Idle true and the silent count 0; the states of the eight sections
    // zeroed and both convolvers' histories emptied (decimation phase 0).
    void makeIdleAndClear() {
        tracker.makeIdle();
        clear();
    }
    void clear();

    // Deactivation: frees the dry buffer.
    void freeBlocks();
    // Frees everything, kernels included.
    void release();

    bool isIdle() const { return tracker.idle; }
    bool isEnabled() const { return enabled; }
    int32_t getDecimationPhase() const { return phase; }
    int32_t getTailSamples() const { return tracker.tailSamples; }
    const BiquadSection<T>& getAntiAliasSection(int k) const { return antiAlias[k]; }

private:
    bool isReady() const { return !dry.empty() && !low.empty() && head.hasKernel() && tail.hasKernel(); }
    void processPiece(T* buf, int n);
    void clearSections();

    // The cut-off of both banks as a fraction of pi/4 rad per sample.
    T cutOffFactor = T(2) / T(7);
    IdleTracker tracker;
    bool enabled = false;
    int32_t loadedFamily = -1;
    AlignedBuffer<T> dry;
    AlignedBuffer<T> low;  // the low band at one eighth of the rate
    int32_t dryCapacity = 0;
    int32_t phase = 0;  // the decimation phase
    PartitionedConvolver<T> head;
    PartitionedConvolver<T> tail;
    BiquadSection<T> antiAlias[kSections];
    BiquadSection<T> antiImage[kSections];
    // Both banks run eight samples at a time: only every eighth output of
    // the anti-alias bank is kept, only every eighth input of the anti-image
    // bank is not 0. Their states stay in the sections.
    CascadeBlockForm<T> antiAliasSteps;
    CascadeBlockForm<T> antiImageSteps;
};

extern template class CCabinetConvolver<float>;
extern template class CCabinetConvolver<double>;

}  // namespace Tolmer
