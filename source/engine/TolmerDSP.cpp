#include "engine/TolmerDSP.h"

namespace Tolmer {

std::array<int32_t, kAmpParamCount> ampParamIds() {
    std::array<int32_t, kAmpParamCount> ids{};
    int k = 0;
    for (int32_t id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
        if (parameterDefinitions[id].notAvailable || id == kParamC12 || id == kParamC27) continue;
        ids[k++] = id;
        // "C27" and then "C12" follow "C26".
        if (id == kParamC26) {
            ids[k++] = kParamC27;
            ids[k++] = kParamC12;
        }
    }
    return ids;
}

namespace {

template <typename T>
typename CDSP<T>::ParamList ampParamPointers(const double* values) {
    typename CDSP<T>::ParamList list;
    list.reserve(kAmpParamCount);
    for (int32_t id : ampParamIds()) list.push_back(values + id);
    return list;
}

}  // namespace

template <typename T>
CTolmerDSP<T>::CTolmerDSP(const double* values, const double* settings)
    : CDSP<T>(values, settings, ampParamPointers<T>(values)) {}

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
    this->cabinet.load(this->domainRates[kDomainInternal].rate < 48000 ? kCabinetFamilyIndex44100 : kCabinetFamilyIndex48000);
}

template class CTolmerDSP<float>;
template class CTolmerDSP<double>;

}  // namespace Tolmer
