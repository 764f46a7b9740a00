// The tube-amplifier circuit model, the effect module in the engine's amp slot.
#pragma once

#include "fx/FX.h"

namespace Tolmer {

template <typename T>
class C1987X : public CFX<T> {
public:
    using typename CFX<T>::RatePointers;
    using typename CFX<T>::ParamList;

    // rates: the engine's host, oversampled and internal rate fields; params:
    // the 61 parameter value pointers in the amp model's position order.
    C1987X(RatePointers rates, ParamList params);
};

extern template class C1987X<float>;
extern template class C1987X<double>;

}  // namespace Tolmer
