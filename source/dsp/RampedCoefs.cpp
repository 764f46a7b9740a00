/*
 * Explicit instantiations compile the ramp, coefficient-set, filter-section and input-network
 * templates for both float and double.
 */
#include "dsp/RampedCoefs.h"

namespace Tolmer {

template struct RampLength<float>;
template struct RampLength<double>;
template struct CRampedValue<float>;
template struct CRampedValue<double>;
template struct CRampedCoefs<float, 2>;
template struct CRampedCoefs<double, 2>;
template struct CRampedCoefs<float, 20>;
template struct CRampedCoefs<double, 20>;
// Twelve ramped coefficients and six integrator states, with the other six coefficients weighting
// the output.
template struct CRampedFilter<float, 12, 6>;
template struct CRampedFilter<double, 12, 6>;
template struct CInputNetwork<float>;
template struct CInputNetwork<double>;

}  // namespace Tolmer
