/*
 * Runs the change fade one sample at a time: takeRequest turns a waiting request into a fall of
 * the gain toward 0, tick advances the gain and flags the sample where a fall ends, and rise or
 * reset send it back to 1.
 */
#include "engine/ChangeFade.h"

namespace Tolmer {

template <typename T>
void ChangeFade<T>::takeRequest(bool wasAtBottom) {
    if (!(flags & kFadeRequested)) return;
    flags &= ~kFadeRequested;
    // The request is cleared above even when it is dropped here.
    if ((flags & kFadeFalling) || wasAtBottom) return;
    gain.target = T(0);
    gain.count = 0;
    if (gain.current != T(0)) {
        gain.step = -gain.current * gain.recip;
        gain.running = true;
        flags |= kFadeFalling;
    } else {
        // A gain already at 0 starts no fall and sets no kFadeFalling, so tick never raises
        // kFadeAtBottom for this request.
        gain.step = T(0);
        gain.running = false;
    }
}

template <typename T>
void ChangeFade<T>::rise() {
    gain.setTarget(T(1));
    flags &= ~kFadeFalling;
}

template <typename T>
T ChangeFade<T>::tick() {
    if (gain.running) {
        gain.current += gain.step;
        gain.count += 1;
        if (gain.count >= gain.length) {
            gain.finish();
            if (flags & kFadeFalling)
                flags |= kFadeAtBottom;
            else
                flags &= ~kFadeAtBottom;
        } else {
            flags &= ~kFadeAtBottom;
        }
    } else {
        flags &= ~kFadeAtBottom;
    }
    return gain.current;
}

template <typename T>
void ChangeFade<T>::reset() {
    gain.reset(T(1));
    flags = 0;
}

template class ChangeFade<float>;
template class ChangeFade<double>;

}  // namespace Tolmer
