// The per-sample circuit (AmpProcess.h) for double samples.
#include "amp/AmpProcess.h"

namespace Tolmer {

template void C1987X<double>::processPre(double*, int);
template void C1987X<double>::processMain(double*, int);
template void C1987X<double>::processPost(double*, int);

}  // namespace Tolmer
