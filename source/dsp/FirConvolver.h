// FIR convolution engine: filters blocks in place with a fixed kernel and
// carries the convolution's overlap (its history) from call to call, so that a
// stream cut into blocks of any lengths is filtered as one signal. Two block
// paths give the same samples (apart from rounding):
//   - direct: time-domain convolution; with a stride above 1 it only touches
//     every stride-th input (scatter: a zero-stuffed interpolator input) or
//     computes every stride-th output (gather: a decimator's kept outputs);
//   - FFT: overlap-add with the kernel's precomputed spectrum.
// The engine adds no delay of its own.
//
// Spectrum input (as stored in the kernel tables): N values for the DFT of the
// kernel zero-padded to N, H(k) = sum_j h[j] e^(-2 pi i j k / N):
//   [0] = H(0), [1] = H(N/2), [2k] = Re H(k), [2k+1] = Im H(k) (1 <= k < N/2).
//
// Buffers are 32-byte aligned and allocated only by setKernel, copyFrom and
// allocateTail; the block paths allocate nothing.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/AlignedBuffer.h"
#include "dsp/RealFFT.h"

namespace Tolmer {

// Rows of kFirCrossoverTable.
enum FirCrossoverRow : int32_t {
    kFirRowResampler = 0,  // resampler kernels of 64 taps or of another length than below
    kFirRowResampler128 = 1,
    kFirRowResampler256 = 2,
    kFirRowResampler512 = 3,
    kFirRowCabinet = 4,  // cabinet kernels of another length than 8192 taps
    kFirRowCabinet8192 = 5,
    kNumFirCrossoverRows = 6
};

struct FirCrossoverLimits {
    int32_t doubleLimit;
    int32_t floatLimit;
};

// The most samples per call for which an engine runs the direct path.
inline constexpr std::array<FirCrossoverLimits, kNumFirCrossoverRows> kFirCrossoverTable = {{
    {34, 34},
    {39, 68},
    {37, 80},
    {43, 76},
    {49, 88},
    {58, 121},
}};

template <typename T>
class CFirConvolver {
public:
    // scatter: the stride mode of the direct path (true for interpolators and
    // stride-1 users, false for a decimator); fixed for the engine's life.
    explicit CFirConvolver(bool scatterMode = true) : scatter(scatterMode ? 1 : 0) {}
    ~CFirConvolver() { release(); }
    CFirConvolver(const CFirConvolver&) = delete;
    CFirConvolver& operator=(const CFirConvolver&) = delete;

    // Stores a kernel of n taps times gain and its spectrum (fftSizeIn values,
    // or 2 n when 0) times gain. Sizes the kernel buffers, and the spectrum,
    // work and FFT tables when the FFT length changes, in memory reserved
    // before where it suffices; a present tail is re-sized. Empties the history. Returns false (and leaves the
    // engine without a kernel) for a length that does not fit: n < 1, an FFT
    // length that is no power of two or not above n.
    bool setKernel(int32_t n, const T* spectrumIn, const T* kernelIn, T gain, int32_t fftSizeIn = 0);

    // Takes over another engine's kernel, spectrum and path choice (not its
    // stride mode); the history starts empty with a zero-filled tail when the
    // other engine has a tail. Nothing changes when the other has no kernel.
    void copyFrom(const CFirConvolver& other);

    // Multiplies the stored kernel and spectrum by gain.
    void scale(T gain);

    // Block set-up (activation): direct or FFT path for calls of up to
    // samplesPerCall samples by kFirCrossoverTable, the tail allocated when
    // absent, the history emptied.
    void prepare(int32_t samplesPerCall, bool cabinet);
    // The tail alone, allocated when absent (zeroed); freed at deactivation.
    bool allocateTail();
    // Makes room for kernels of up to maxKernelLength taps (FFT length twice
    // that), so that later kernel changes up to that length, and copies of such
    // engines, need no new memory.
    bool reserve(int32_t maxKernelLength);
    void freeTail();

    // The block entry: filters n samples of buf in place, cut into calls of
    // at most blockSize samples on the chosen path. With a stride above 1, the
    // stride grid runs through the positions gridOffset, gridOffset + stride,
    // ... of buf (scatter: the inputs that are read; gather: the outputs that
    // are computed, the others keep their input values). Does nothing for
    // n <= 0 or when the engine has no kernel or no tail.
    void process(T* buf, int32_t n, int32_t stride = 1, int32_t gridOffset = 0);

    // One call of a path: 1 <= n <= blockSize, the tail present.
    void processDirect(T* buf, int32_t n, int32_t stride = 1, int32_t gridOffset = 0);
    void processFft(T* buf, int32_t n);

    // After a call of n samples: the tail now carries the whole history.
    void advanceTail(int32_t n);

    // Empties the history (validTail 0) and sets the owner's phase to 0.
    void reset();
    // Empties the history and keeps the owner's phase.
    void emptyHistory() { validTail = 0; }

    // Frees every buffer and the FFT tables.
    void release();

    bool hasKernel() const { return kernelLength > 0; }
    bool isReady() const { return hasKernel() && !tail.empty(); }
    bool usesDirectPath() const { return direct != 0; }
    void setDirect(bool d) { direct = d ? 1 : 0; }
    int32_t getKernelLength() const { return kernelLength; }
    int32_t getTailLength() const { return tailLength; }
    int32_t getBlockSize() const { return blockSize; }
    int32_t getValidTail() const { return validTail; }
    const T* getKernel() const { return kernel.data(); }

    // The limit of kFirCrossoverTable for this engine (0 without a kernel).
    int32_t crossoverLimit(bool cabinet) const;

    // A position counter kept for the owner (decimation or interpolation
    // phase); the engine only sets it to 0 with its history.
    int32_t phase = 0;

private:
    uint8_t scatter;
    uint8_t direct = 0;
    bool wideVectors = false;
    int32_t fftSize = 0;
    int32_t halfSize = 0;
    int32_t kernelLength = 0;
    int32_t tailLength = 1;
    int32_t tailCapacity = 1;
    int32_t blockSize = 0;
    int32_t validTail = 0;
    int32_t requestedLength = 0;
    AlignedBuffer<T> tail;          // tailLength values: the history
    AlignedBuffer<T> work;          // fftSize values: scratch of both paths
    AlignedBuffer<T> spectrum;      // the kernel's spectrum times gain / (N/2)
    AlignedBuffer<T> spectrumSimd;  // the same split into N/2 real parts, then N/2 imaginary parts
    AlignedBuffer<T> kernel;        // the kernel times gain
    AlignedBuffer<T> reversedKernel;
    CRealFft<T> fft;
};

// The limit of kFirCrossoverTable for a kernel length (0 for none).
template <typename T>
int32_t firCrossoverLimit(int32_t kernelLength, bool cabinet);

extern template class CFirConvolver<float>;
extern template class CFirConvolver<double>;

}  // namespace Tolmer
