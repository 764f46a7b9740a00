// The per-sample circuit (AmpProcess.h) for float samples.
#include "amp/AmpProcess.h"

namespace Tolmer {

template void C1987X<float>::processPre(float*, int);
template void C1987X<float>::processMain(float*, int);
template void C1987X<float>::processPost(float*, int);

}  // namespace Tolmer
