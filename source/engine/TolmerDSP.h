// The product's engine: builds the amp model's parameter pointer list and
// runs the cabinet convolver in the cabinet slot.
#pragma once

#include <array>
#include <cstdint>

#include "engine/DSP.h"

namespace Tolmer {

// The parameter id behind each of the amp model's 61 pointer positions. The
// not-available ids are left out, and "C27" (76) stands before "C12" (75).
std::array<int32_t, kAmpParamCount> ampParamIds();

template <typename T>
class CTolmerDSP : public CDSP<T> {
public:
    // values points at the plain value of id 0, settings at that of id 80.
    CTolmerDSP(const double* values, const double* settings);

    bool processCab(T* buf, int n, bool silentIn) override;
    // Cabinet 1 loads the cabinet of the internal rate's family; any other
    // value turns the stage off.
    void setCab(int cabinet) override;
};

extern template class CTolmerDSP<float>;
extern template class CTolmerDSP<double>;

}  // namespace Tolmer
