// The product's engine: builds the amp model's parameter pointer list and
// runs the cabinet convolver in the cabinet slot.
#pragma once

#include "engine/DSP.h"

namespace Tolmer {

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
