/*
 * Gives the module's operations do-nothing defaults and drives its stages under the idle rule. For
 * each block, runStage skips a pre or post stage whose flag is unset, asks that domain's tracker
 * whether to run, dispatches to processPre, processMain or processPost, then counts the block's
 * trailing silence towards the tail. When the tracker reports the stage turning idle, the domain
 * is cleared and its ramps are snapped. runOutputSections applies the same rule to the two output
 * sections but clears nothing.
 */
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
    // By default every parameter drives oversampled-domain coefficients.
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
    // The silence the block ends with, counted as silent blocks would be.
    const int silentTail = silentIn ? n : trailingSilence(buf, n);
    // Skipped samples are counted and the ramps moved on, so a stage that wakes finds them where
    // running it over the silence would have left them.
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
    // A block ending on a non-zero sample keeps the stage running.
    if (silentTail == 0) return false;
    if (tracker.longestTailSamples > 0) {
        // The ring is judged sample by sample: the stage turns idle where its
        // output has stayed quiet long enough, whatever the blocks, and what
        // the block still holds after that point is dropped with the state.
        T* tail = buf + (n - silentTail);
        // For example, with silentTail 100 and kept 40, tail samples 40 to 99 are zeroed; a
        // negative kept means the ring is not yet quiet.
        const int kept = tracker.settleTail(tail, silentTail, T(kRestLevel));
        if (kept < 0) return false;
        std::fill(tail + kept, buf + n, T(0));
    } else if (!tracker.countSilent(true, silentTail)) {
        return false;
    }
    clearState(domain);
    snapRamps(domain);
    return false;
}

template <typename T>
bool CFX<T>::runOutputSections(T* buf, int n, bool silentIn) {
    if (!(flags & kFxOutputFilter)) return silentIn;
    IdleTracker& tracker = trackers[kFxOutputTracker];
    const int silentTail = silentIn ? n : trailingSilence(buf, n);
    // An idle pair returns silence without filtering.
    if (!tracker.shouldProcess(silentIn)) return true;
    outputLowPass.processBlock(buf, n);
    outputDcBlocker.processBlock(buf, n);
    if (silentTail > 0) tracker.countSilent(true, silentTail);
    return false;
}

template <typename T>
void CFX<T>::makeDomainIdle(int domain) {
    // Only a tracker that was running has its domain cleared.
    if (trackers[domain].makeIdle()) clearState(domain);
}

template class CFX<float>;
template class CFX<double>;

}  // namespace Tolmer
