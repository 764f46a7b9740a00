#include "amp/Amp1987X.h"

#include <utility>

namespace Tolmer {

template <typename T>
C1987X<T>::C1987X(RatePointers rates, ParamList params) : CFX<T>(rates, std::move(params)) {
    this->flags |= kFxHasPre | kFxHasPost;
}

template class C1987X<float>;
template class C1987X<double>;

}  // namespace Tolmer
