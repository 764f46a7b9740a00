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

// The samples before the first one the input mix takes sound from (the
// source's channels; a sample that is not a number is no sound): n when
// there is none.
template <typename T>
int leadingSilence(T* const* in, int n, bool inStereo, int source) {
    const T* a = in[0];
    const T* b = nullptr;
    if (inStereo && source == kInputRight)
        a = in[1];
    else if (inStereo && source != kInputLeft)
        b = in[1];
    for (int i = 0; i < n; ++i) {
        if (a[i] > T(0) || a[i] < T(0)) return i;
        if (b != nullptr && (b[i] > T(0) || b[i] < T(0))) return i;
    }
    return n;
}

}  // namespace

template <typename T>
void landAtBlockStart(CDSP<T>& dsp, int32_t silence) {
    // With the bypass on the input is heard, so only until the first block
    // after a reset: later the bypass and what it hides change under the fade.
    const bool bypassed = dsp.pending[kPendingBypass].applied != 0.0;
    if ((silence & kSilentStage) && (!bypassed || !dsp.audioRunning))
        dsp.landChangesAtRest();
    else
        dsp.settleIdleAmp();
}

template <typename T>
BlockPath triageBlock(CDSP<T>& dsp, T* const* in, T* const* out, int n, bool inStereo, bool outStereo,
                      int32_t silence) {
    const size_t bytes = static_cast<size_t>(n) * sizeof(T);
    const bool allSilent = silence == (kSilentInput0 | kSilentInput1 | kSilentStage);
    const bool bypassed = dsp.pending[kPendingBypass].applied != 0.0;
    if (!allSilent || bypassed) dsp.audioRunning = true;
    if (bypassed) {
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
        return BlockPath::kSilent;
    }
    return BlockPath::kChain;
}

template <typename T>
void runChainBlock(CDSP<T>& dsp, T* const* in, T* const* out, int n, bool inStereo, bool outStereo,
                   int32_t* silence) {
    // From rest, the silence before the block's first sound passes as a
    // silent block would: skipped, the output exactly 0, so that where the
    // host's blocks begin changes nothing.
    int lead = 0;
    if (*silence & kSilentStage) {
        lead = leadingSilence(in, n, inStereo, listIndex(dsp.pending[kPendingInputSource].applied));
        if (lead > 0) {
            const size_t bytes = static_cast<size_t>(lead) * sizeof(T);
            std::memset(out[0], 0, bytes);
            if (outStereo) std::memset(out[1], 0, bytes);
            dsp.passSilence(lead);
        }
    }
    T* const from[2] = {in[0] + lead, inStereo ? in[1] + lead : nullptr};
    T* const to[2] = {out[0] + lead, outStereo ? out[1] + lead : nullptr};
    dsp.mixInput(to[0], from, n - lead, inStereo);
    dsp.processChain(to[0], n - lead, silence);
    dsp.processOutput(to, n - lead, outStereo, silence);
}

template void landAtBlockStart<float>(CDSP<float>&, int32_t);
template void landAtBlockStart<double>(CDSP<double>&, int32_t);
template BlockPath triageBlock<float>(CDSP<float>&, float* const*, float* const*, int, bool, bool, int32_t);
template BlockPath triageBlock<double>(CDSP<double>&, double* const*, double* const*, int, bool, bool, int32_t);
template void runChainBlock<float>(CDSP<float>&, float* const*, float* const*, int, bool, bool, int32_t*);
template void runChainBlock<double>(CDSP<double>&, double* const*, double* const*, int, bool, bool, int32_t*);

}  // namespace Tolmer
