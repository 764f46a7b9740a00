#include "engine/DSP.h"

#include <utility>

namespace Tolmer {

template <typename T>
CDSP<T>::CDSP(const double* values_, const double* settings_, ParamList ampParams)
    : values(values_),
      settings(settings_),
      amp({&domainRates[kDomainHost].rate, &domainRates[kDomainOversampled].rate,
           &domainRates[kDomainInternal].rate},
          std::move(ampParams)),
      ambience(kAmbienceDescriptor, T(0.5)) {}

template <typename T>
CDSP<T>::~CDSP() = default;

template <typename T>
bool CDSP<T>::processCab(T*, int, bool silentIn) {
    return silentIn;
}

template <typename T>
void CDSP<T>::setCab(int) {
    cabinet.disable();
}

// The members above and those defined in the class; the others are
// instantiated in the files that define them.
template class CDSP<float>;
template class CDSP<double>;

}  // namespace Tolmer
