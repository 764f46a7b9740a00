#include "engine/BlockTriage.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/DspMath.h"

namespace Tolmer {

namespace {

// A sample that is not a finite number becomes 0, as the input mix of the
// processing path makes it; finite samples pass bit for bit.
template <typename T>
void zeroNonFinite(T* p, int n) {
    for (int i = 0; i < n; ++i) p[i] = finiteOrZero(p[i]);
}

}  // namespace

template <typename T>
BlockPath triageBlock(CDSP<T>& dsp, T* const* in, T* const* out, int n, bool inStereo, bool outStereo,
                      int32_t silence) {
    const size_t bytes = static_cast<size_t>(n) * sizeof(T);
    const bool allSilent = silence == (kSilentInput0 | kSilentInput1 | kSilentStage);
    if (!allSilent || dsp.pending[kPendingBypass].applied != 0.0) dsp.beginAudio();
    if (dsp.pending[kPendingBypass].applied != 0.0) {
        if (out[0] != in[0]) std::memmove(out[0], in[0], bytes);
        zeroNonFinite(out[0], n);
        if (outStereo) {
            if (inStereo) {
                if (out[1] != in[1]) std::memmove(out[1], in[1], bytes);
                zeroNonFinite(out[1], n);
            } else {
                std::memcpy(out[1], out[0], bytes);
            }
            dsp.processChangeFade(out, n);
        } else {
            dsp.processChangeFadeMono(out, n);
        }
        dsp.clearStages();
        return BlockPath::kBypass;
    }
    if (allSilent) {
        std::memset(out[0], 0, bytes);
        if (outStereo) std::memset(out[1], 0, bytes);
        dsp.passSilence(n);
        dsp.applySettingsInSilence();
        return BlockPath::kSilent;
    }
    return BlockPath::kChain;
}

template <typename T>
void runChainBlock(CDSP<T>& dsp, T* const* in, T* const* out, int n, bool inStereo, bool outStereo,
                   int32_t* silence) {
    dsp.mixInput(out[0], in, n, inStereo);
    dsp.processChain(out[0], n, silence);
    dsp.processOutput(out, n, outStereo, silence);
}

template BlockPath triageBlock<float>(CDSP<float>&, float* const*, float* const*, int, bool, bool, int32_t);
template BlockPath triageBlock<double>(CDSP<double>&, double* const*, double* const*, int, bool, bool, int32_t);
template void runChainBlock<float>(CDSP<float>&, float* const*, float* const*, int, bool, bool, int32_t*);
template void runChainBlock<double>(CDSP<double>&, double* const*, double* const*, int, bool, bool, int32_t*);

}  // namespace Tolmer
