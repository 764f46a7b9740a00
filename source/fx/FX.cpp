#include "fx/FX.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tolmer {

template <typename T>
CFX<T>::CFX(RatePointers ratePointers, ParamList paramList)
    : rates(ratePointers), params(std::move(paramList)) {
    params.shrink_to_fit();
}

template <typename T>
CFX<T>::~CFX() = default;

template <typename T>
void CFX<T>::settle() {}

template <typename T>
int CFX<T>::getParamDomain(int) {
    return kDomainOversampled;
}

template <typename T>
void CFX<T>::updateParam(int, int) {}

template <typename T>
void CFX<T>::setupRamps(int) {}

template <typename T>
void CFX<T>::setupFixedFilters(int) {}

template <typename T>
void CFX<T>::processPre(T*, int) {}

template <typename T>
void CFX<T>::processMain(T*, int) {}

template <typename T>
void CFX<T>::processPost(T*, int) {}

template <typename T>
void CFX<T>::clearState(int) {}

template <typename T>
void CFX<T>::snapRamps(int) {}

template <typename T>
void CFX<T>::passRamps(int, int) {}

template <typename T>
bool CFX<T>::runStage(int domain, T* buf, int n, bool silentIn) {
    if (domain == kDomainHost && !(flags & kFxHasPre)) return silentIn;
    if (domain == kDomainInternal && !(flags & kFxHasPost)) return silentIn;
    IdleTracker& tracker = trackers[domain];
    if (!tracker.shouldProcess(silentIn)) {
        tracker.countIdle(n);
        passRamps(domain, n);
        return true;
    }
    switch (domain) {
        case kDomainHost: processPre(buf, n); break;
        case kDomainOversampled: processMain(buf, n); break;
        default: processPost(buf, n); break;
    }
    if (silentIn) tracker.fadeToRest(buf, n);
    bool quiet = true;
    if (silentIn && tracker.atTail(n))
        quiet = std::all_of(buf, buf + n, [](T x) { return std::abs(x) <= T(kRestLevel); });
    if (tracker.countSilent(silentIn, n, quiet)) {
        clearState(domain);
        snapRamps(domain);
    }
    return false;
}

template <typename T>
bool CFX<T>::runOutputSections(T* buf, int n, bool silentIn) {
    if (!(flags & kFxOutputFilter)) return silentIn;
    IdleTracker& tracker = trackers[kFxOutputTracker];
    if (!tracker.shouldProcess(silentIn)) return true;
    outputLowPass.processBlock(buf, n);
    outputDcBlocker.processBlock(buf, n);
    tracker.countSilent(silentIn, n);
    return false;
}

template <typename T>
void CFX<T>::makeDomainIdle(int domain) {
    if (trackers[domain].makeIdle()) clearState(domain);
}

template class CFX<float>;
template class CFX<double>;

}  // namespace Tolmer
