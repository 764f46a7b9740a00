// Uniformly partitioned FIR convolution without added delay, for long kernels
// and calls of any length.
//
// The kernel is cut into partitions of P taps (P a power of two). The first
// partition runs in the time domain, one dot product per output sample, so an
// output sample is ready as soon as its input is. The later partitions run in
// the frequency domain: every time P inputs have gathered, their 2P-point
// spectrum (the block and the one before, overlap-save) goes into a delay line
// of spectra, and the sum of each delayed spectrum times its partition's
// spectrum gives, through one inverse transform, the contribution of all later
// partitions to the next P outputs. Those inputs are at least P samples old,
// so that contribution is ready before it is needed.
//
// Per sample this costs P multiply-adds, plus every P samples one forward and
// one inverse transform of 2P points and (J - 1)·P complex multiply-adds for J
// partitions, whatever the lengths of the calls: a stream cut into calls of
// any lengths gives the same samples, and small calls cost no more per sample
// than large ones.
//
// Memory is allocated only by setKernel (or reserved before by reserve); the
// block path allocates nothing.
#pragma once

#include <cstdint>

#include "dsp/AlignedBuffer.h"
#include "dsp/RealFFT.h"

namespace Tolmer {

template <typename T>
class PartitionedConvolver {
public:
    PartitionedConvolver() = default;
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    // Stores a kernel of n taps times gain, cut into partitions of
    // partitionSize taps (a power of two of at least 8), and empties the
    // history. Returns false, leaving the convolver without a kernel, for
    // n < 1, a bad partition size or memory that cannot be had.
    bool setKernel(const T* kernel, int32_t n, T gain, int32_t partitionSize);

    // Makes room for kernels of up to maxKernelLength taps in partitions of
    // partitionSize taps, so that setKernel of such kernels needs no memory.
    bool reserve(int32_t maxKernelLength, int32_t partitionSize);

    // Filters n samples of buf in place. Does nothing without a kernel.
    void process(T* buf, int32_t n);

    // n zero inputs while the history holds only zeros (their outputs are
    // 0): only the place in the partition moves on, as running them would
    // move it, so that a signal after them meets the same partition grid.
    void skipZeros(int32_t n) {
        if (partition > 0 && n > 0) fill = static_cast<int32_t>((int64_t(fill) + n) % partition);
    }

    // Empties the history: the next input is the first of a new signal.
    void reset();
    // Frees everything.
    void release();

    bool hasKernel() const { return kernelLength > 0; }
    int32_t getKernelLength() const { return kernelLength; }
    // Partitions that run in the frequency domain.
    int32_t getSpectralPartitions() const { return spectralPartitions; }

private:
    struct Sizes {
        int32_t history, spectra, delayLine, work;
    };
    static Sizes sizesFor(int32_t kernelLength, int32_t partitionSize);
    void finishBlock();

    int32_t kernelLength = 0;
    int32_t partition = 0;           // P
    int32_t spectralPartitions = 0;  // J - 1
    int32_t fill = 0;                // inputs of the current block so far
    int32_t newest = 0;              // delay-line slot of the newest spectrum
    bool wideVectors = false;
    AlignedBuffer<T> reversedHead;   // the first P taps, last tap first
    AlignedBuffer<T> history;        // 2P inputs: the previous block, then the current one (and room read past it)
    AlignedBuffer<T> spectra;        // per later partition: P real parts, then P imaginary parts
    AlignedBuffer<T> delayLine;      // per slot: the same split form of an input spectrum
    AlignedBuffer<T> pendingOut;     // P samples: the later partitions' share of the current block
    AlignedBuffer<T> work;           // 2P values: transforms and the summed spectrum
    AlignedBuffer<T> sum;            // 2P values: the summed spectrum in split form
    CRealFft<T> fft;
};

extern template class PartitionedConvolver<float>;
extern template class PartitionedConvolver<double>;

}  // namespace Tolmer
