// A power-of-two delay line of frames of one or more lanes. The write position
// moves downwards, so a read at delay D sees the frame written D frames ago.
// Reads are meant to be scaled by fadeGain(): 0 until the line has been filled
// past the largest delay in use since the last reset, then rising linearly over
// 2 ms to 1, so that stale contents are never heard after a reset or a resize.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

namespace Tolmer {

template <typename T>
class CDelayLine {
public:
    // capacityTime: the seconds the line must hold; lanes: values per frame.
    explicit CDelayLine(T capacityTime = T(0), int lanes = 1);

    // Sizes the line for rate (may allocate; never call it on the audio
    // thread). A new size starts empty: zeroed, position and fill count 0.
    void resize(double rate);
    // Frees the memory; the line holds nothing until the next resize.
    void release();

    // Back to the start: position, fill count and largest delay 0 (the
    // contents stay, unread behind the fade).
    void reset();
    // Zeroes the contents.
    void zero();

    // Notes a read at delay and returns the fade gain of this sample.
    T fadeGain(int32_t delay);
    // True when fadeGain(d) would give 1 for every d up to delay, now and
    // from here on (the line has been filled past the fade).
    bool isFadedIn(int32_t delay) const {
        return filled >= (largestDelay > T(delay) ? largestDelay : T(delay)) + fadeLength;
    }
    // True while nothing has been written since the last reset or resize:
    // every read is still faded out. A stage whose line holds nothing and
    // whose input stays within the rest level (kRestLevel) is at rest and
    // stays there without running, so that its fade counts from its first
    // sound however much silence came before.
    bool holdsNothing() const { return filled == T(0); }
    // Lane of the frame written delay frames ago.
    T read(int32_t delay, int lane = 0) const {
        return buffer[static_cast<size_t>((writeIndex + delay) & mask) * lanes + lane];
    }
    // The frame at the write position.
    T* writeFrame() { return buffer.get() + static_cast<size_t>(writeIndex) * lanes; }
    // Moves to the next write position.
    void advance() {
        writeIndex = (writeIndex - 1) & mask;
        if (filled < countLimit) filled += T(1);
    }
    // Moves n write positions on, as n calls of advance() do.
    void advanceBy(int32_t n) {
        if (n <= 0) return;
        writeIndex = (writeIndex - n) & mask;
        if (filled < countLimit) {
            // The advances that still count: filled holds whole numbers.
            const T counting = std::ceil(countLimit - filled);
            filled += T(n) < counting ? T(n) : counting;
        }
    }

    // For loops that keep the write position in a local and call advanceBy
    // after them: the frames, the position mask and the write position. The
    // frame written d frames before the one at position w lies at
    // ((w + d) & mask) x lanes; the next write position is (w - 1) & mask.
    T* frames() { return buffer.get(); }
    int32_t getMask() const { return mask; }
    int32_t getWriteIndex() const { return writeIndex; }

    void setCapacityTime(T seconds) { capacityTime = seconds; }
    bool isReady() const { return buffer != nullptr; }
    int32_t getSize() const { return size; }
    int32_t getCapacitySamples() const { return capacitySamples; }

private:
    T capacityTime;
    T filled = T(0);
    T largestDelay = T(0);
    T fadeLength = T(0);
    T fadeSlope = T(0);
    T countLimit = T(0);
    int32_t writeIndex = 0;
    int32_t mask = 0;
    int32_t capacitySamples = 0;
    std::unique_ptr<T[]> buffer;
    int32_t bufferCapacity = 0;
    int32_t wantedSize = 0;
    int32_t size = 0;
    int32_t lanes;
};

extern template class CDelayLine<float>;
extern template class CDelayLine<double>;

}  // namespace Tolmer
