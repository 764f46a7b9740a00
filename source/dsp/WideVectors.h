// The choice between the plain and the 256-bit (AVX2 with fused multiply-add)
// code of the vectorised blocks. Each block asks once, when it is constructed
// or set up, and keeps its answer.
#pragma once

namespace Tolmer {

// True when the CPU has AVX2 and FMA and the wide paths have not been turned off.
bool wideVectorsAvailable();

// Turns the wide paths off (or back on) for blocks that choose afterwards, so
// that the plain code can run on a machine that has the wide one too.
void allowWideVectors(bool allow);

}  // namespace Tolmer
