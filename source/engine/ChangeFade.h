// The change fade: a short fade of the output to silence, at whose bottom the
// engine applies its deferred settings, and back up to full gain. The engine
// decides what happens at the bottom; the fade keeps its gain and its state.
#pragma once

#include <cstdint>

#include "dsp/RampedCoefs.h"

namespace Tolmer {

// ChangeFade::flags bits.
enum FadeFlags : int32_t {
    kFadeRequested = 1,
    kFadeFalling = 2,
    kFadeAtBottom = 4,
};

template <typename T>
class ChangeFade {
public:
    void setLength(const RampLength<T>& r) { gain.setLength(r); }

    // Asks for a fall; the next block's fade takes it.
    void request() { flags |= kFadeRequested; }
    bool isRequested() const { return (flags & kFadeRequested) != 0; }
    bool isFalling() const { return (flags & kFadeFalling) != 0; }
    bool isAtBottom() const { return (flags & kFadeAtBottom) != 0; }
    // The fall has just reached the bottom (until rise()).
    bool reachedBottom() const { return isAtBottom() && isFalling(); }

    // Turns a waiting request into a fall from the present gain. A fall under
    // way, or a fade that rested at its bottom when the block began
    // (wasAtBottom), takes no new one: the request is dropped.
    void takeRequest(bool wasAtBottom);
    // Drops a waiting request.
    void dropRequest() { flags &= ~kFadeRequested; }
    // Heads back up to full gain.
    void rise();
    // Advances one sample and returns its gain; keeps kFadeAtBottom set only
    // on the sample where a fall ends and while the fade rests there.
    T tick();
    // Full gain, at rest, nothing requested.
    void reset();

    CRampedValue<T> gain;
    int32_t flags = 0;  // FadeFlags
};

extern template class ChangeFade<float>;
extern template class ChangeFade<double>;

}  // namespace Tolmer
