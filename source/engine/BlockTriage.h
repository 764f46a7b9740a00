// The block triage: which path a block takes through the engine. With the
// applied bypass on, the input goes straight to the output under the change
// fade (a sample that is not a finite number as 0); with both inputs and the chain silent, the output is silence;
// otherwise the chain runs. While the chain rests (every stage idle) the
// changes of the block land at once before it, before its inputs' silence is
// judged (the input source and the bypass decide what counts as sound), and
// the silence before its first sound is skipped as a silent block is. The
// processor and the engine tests take their blocks through these same three
// calls.
#pragma once

#include <cstdint>

#include "engine/DSP.h"

namespace Tolmer {

enum class BlockPath : int32_t {
    kBypass,  // the output holds the faded input
    kSilent,  // the output holds zeros
    kChain,   // nothing written yet: runChainBlock is to run
};

// At a block's start, before its inputs' silence is judged: while the chain
// rests (kSilentStage of silence, the chain's flag from the block before),
// whatever changed since lands (CDSP::landChangesAtRest); otherwise a settle
// asked for while the amp's circuit is idle lands on it (CDSP::settleIdleAmp).
template <typename T>
void landAtBlockStart(CDSP<T>& dsp, int32_t silence);

// Writes the block for the bypass and all-silent paths and returns the path
// taken; writes nothing for kChain. in[1] and out[1] are read only when
// inStereo and outStereo; *silence holds SilenceBits of the block's inputs and
// of the chain. out may alias in.
template <typename T>
BlockPath triageBlock(CDSP<T>& dsp, T* const* in, T* const* out, int n, bool inStereo, bool outStereo,
                      int32_t silence);

// Runs the chain over a block: input mix into out[0], the chain in place,
// then the output stages; from rest, from the block's first sound on (the
// samples before it are 0). Updates kSilentStage of *silence.
template <typename T>
void runChainBlock(CDSP<T>& dsp, T* const* in, T* const* out, int n, bool inStereo, bool outStereo,
                   int32_t* silence);

extern template void landAtBlockStart<float>(CDSP<float>&, int32_t);
extern template void landAtBlockStart<double>(CDSP<double>&, int32_t);
extern template BlockPath triageBlock<float>(CDSP<float>&, float* const*, float* const*, int, bool, bool, int32_t);
extern template BlockPath triageBlock<double>(CDSP<double>&, double* const*, double* const*, int, bool, bool,
                                              int32_t);
extern template void runChainBlock<float>(CDSP<float>&, float* const*, float* const*, int, bool, bool, int32_t*);
extern template void runChainBlock<double>(CDSP<double>&, double* const*, double* const*, int, bool, bool,
                                           int32_t*);

}  // namespace Tolmer
