// The stereoizer turns the chain's one channel into two: it adds a delayed,
// band-limited copy of the signal to the left channel and subtracts it from
// the right, so that left + right is always twice the dry signal.
#pragma once

#include <cstdint>

#include "dsp/DelayLine.h"
#include "dsp/FilterSections.h"
#include "dsp/IdleTracker.h"

namespace Tolmer {

template <typename T>
class CStereoizer {
public:
    CStereoizer();

    // Sizes the line (may allocate), designs the side filters; a running
    // stereoizer turns idle and is cleared.
    void setSampleRate(double rate);

    // left holds the mono signal on entry; on return left and right hold the
    // two channels. Returns the outgoing silence flag.
    bool process(T* right, T* left, int n, bool silentIn);

    void setOn(bool value) { on = value; }
    bool isOn() const { return on; }
    bool isIdle() const { return tracker.idle; }
    int32_t getReadDelay() const { return readDelay; }
    int32_t getTailSamples() const { return tracker.tailSamples; }
    const CDelayLine<T>& getDelayLine() const { return line; }

    // Idle, with the filter states and the line's position cleared.
    void makeIdleAndClear() {
        tracker.makeIdle();
        clear();
    }
    void clear();
    // Frees the delay memory.
    void release() { line.release(); }

private:
    T readDelayTime = T(0.01087);
    T width = T(0.5);
    T lowCut = T(200);
    T highCut = T(2000);
    CDelayLine<T> line;
    bool on = false;
    int32_t readDelay = 0;
    T rate = T(0);
    FirstOrderSection<T> lowPass;
    BiquadSection<T> highPass1;
    BiquadSection<T> highPass2;
    IdleTracker tracker;
};

extern template class CStereoizer<float>;
extern template class CStereoizer<double>;

}  // namespace Tolmer
