/*
 * Gives the engine's cabinet slot to the cabinet convolver, whose kernel family is picked from the
 * internal rate.
 */
#include "engine/TolmerDSP.h"

namespace Tolmer {

template <typename T>
CTolmerDSP<T>::CTolmerDSP(const double* values, const double* settings)
    : CDSP<T>(values, settings, ampParamPointers(values)) {}

template <typename T>
bool CTolmerDSP<T>::processCab(T* buf, int n, bool silentIn) {
    return this->cabinet.process(buf, n, silentIn);
}

template <typename T>
void CTolmerDSP<T>::setCab(int cabinet) {
    if (cabinet != 1) {
        this->cabinet.disable();
        return;
    }
    // Internal rates below 48000, such as 44100, load the 44100 family; 48000 and above load the
    // 48000 family.
    this->cabinet.load(this->domainRates[kDomainInternal].rate < 48000 ? kCabinetFamilyIndex44100 : kCabinetFamilyIndex48000);
}

template class CTolmerDSP<float>;
template class CTolmerDSP<double>;

}  // namespace Tolmer
