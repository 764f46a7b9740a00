// The "Low" and "High" shelves of the post stage: two second-order shelving
// sections at the internal rate, each an integrator pair with states s0, s1
// and coefficients k0..k3:
//   low shelf:  s1 += k0·s0; s0 += k0·(x + x_prev − s1 − k1·s0); y = x + k2·s1 + k3·s0
//   high shelf: s1 += k0·s0; h = x − s1 − k1·s0; s0 += k0·h;     y = x + k2·h + k3·s0
// (new s1 and old s0 inside, new values in the output).
#pragma once

#include "amp/design/SectionTargets.h"

namespace Tolmer::design {

// freq: shelf frequency (Hz), q: its quality, gainDb: the shelf's gain, rate:
// the internal rate (Hz). Not loadable when a target is not finite.
SectionTargets<4> designLowShelf(double freq, double q, double gainDb, double rate);
SectionTargets<4> designHighShelf(double freq, double q, double gainDb, double rate);

}  // namespace Tolmer::design
