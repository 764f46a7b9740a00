// The ambience: a short room added to the output. Eight parallel damped
// feedback delay lines, summed in two groups of four (left and right) and
// passed through two series all-pass diffusers per channel, scaled by a
// ramped wet level. In mono the sum of all eight runs through all four
// diffusers.
#pragma once

#include <cstdint>

#include "dsp/DelayLine.h"
#include "dsp/IdleTracker.h"
#include "dsp/RampedCoefs.h"

namespace Tolmer {

// The constant design of the room, shared by both sample types so that their
// line lengths are the same.
struct AmbienceDescriptor {
    double lineTimes[8];
    double diffuserTimes[4];
    double decayTime;  // T60, seconds
    double diffuserGain;
    double dampingFrequency;  // Hz
};

inline constexpr AmbienceDescriptor kAmbienceDescriptor = {
    {0.03985, 0.034669, 0.031732, 0.030149, 0.037935, 0.036096, 0.033271, 0.028772},
    {0.005, 0.00173, 0.00535, 0.00185},
    1.0,
    0.7,
    2800.0,
};

// Makes lengths pairwise coprime: while some pair (i, j), i < j, taken with i
// ascending then j ascending, has a common divisor, the later length grows by 1.
void makePairwiseCoprime(int32_t* lengths, int count);

// Eight damped feedback lines sharing one buffer of eight-value frames; the
// lines do not feed each other.
template <typename T>
class CFeedbackDelayNetwork {
public:
    static constexpr int kLines = 8;

    explicit CFeedbackDelayNetwork(const AmbienceDescriptor& d);

    // Lengths and line only when the rate changed (may allocate); gains and
    // damping always.
    void setSampleRate(double rate);
    // One sample: o receives the eight damped line outputs; the new frame holds
    // x + gain_k o_k.
    void step(T x, T* o);
    // n samples once the line has faded in (isFadedIn): the same as n steps,
    // with the sums of the outputs 0..3 and 4..7 written to low[i] and high[i].
    void runFadedIn(const T* x, T* low, T* high, int n);
    bool isFadedIn() const { return line.isFadedIn(longestLength); }
    // Nothing has gone in since the last clear: the network (and the
    // diffusers, which move with it) are at rest.
    bool holdsNothing() const { return line.holdsNothing(); }
    // Position and fill count 0, damping states 0.
    void clear();
    void release() { line.release(); }

    const int32_t* getLengths() const { return lengths; }
    T getGain(int k) const { return gains[k]; }
    T getPole() const { return pole[0]; }
    const CDelayLine<T>& getLine() const { return line; }

private:
    T longestTime;
    T rate = T(0);
    CDelayLine<T> line;
    int32_t lengths[kLines] = {};
    int32_t longestLength = 0;
    double times[kLines];
    alignas(32) T gains[kLines];
    T decayTime;
    T decayExponent;  // -3 / T60
    T dampingFrequency;
    alignas(32) T b0[kLines] = {};
    alignas(32) T b1[kLines] = {};
    alignas(32) T pole[kLines] = {};
    alignas(32) T state[kLines] = {};
    bool wideVectors = false;  // the 256-bit path of runFadedIn may run
};

template <typename T>
class CAmbience {
public:
    explicit CAmbience(const AmbienceDescriptor& d = kAmbienceDescriptor, T maxWetLevel = T(0.5));

    // Sizes the lines on a new rate (may allocate), redesigns gains and
    // damping, sets the level ramp and the one-second tail.
    void setSampleRate(double rate);

    // Adds the two-channel wet signal of dry to left and right.
    bool processStereo(T* left, T* right, const T* dry, int n, bool silentIn);
    // Adds half the mono wet signal of buf to buf.
    bool processMono(T* buf, int n, bool silentIn);

    // Level 0..1 of the knob's range: the wet level glides to level x the
    // maximum wet level over 2 ms; the ambience is on while that is not 0.
    void setLevel(T level);
    // Stops the level ramp where it stands (the target stays).
    void holdLevel() { wet.hold(); }
    // Puts the level on its target, running or not.
    void finishLevel() { wet.finish(); }

    // Idle, cleared, with a running level ramp finished.
    void makeIdleAndClear() {
        tracker.makeIdle();
        clear();
    }
    void clear();
    // Frees the delay memory.
    void release();

    bool isOn() const { return on; }
    bool isIdle() const { return tracker.idle; }
    int32_t getTailSamples() const { return tracker.tailSamples; }
    const CRampedValue<T>& getWetLevel() const { return wet; }
    const CFeedbackDelayNetwork<T>& getNetwork() const { return network; }
    const int32_t* getDiffuserLengths() const { return diffuserLengths; }

private:
    // One sample of the four all-passes: lanes 0 -> 1 take u0, lanes 2 -> 3
    // take u1 (series chains). Returns the outputs in out[0], out[1].
    void diffuseStereo(T u0, T u1, T* out);
    T diffuseMono(T u);
    bool runMono(T* buf, int n, bool feed);
    void setupDiffuser(double rate);

    T maxWet;
    CFeedbackDelayNetwork<T> network;
    T diffuserLongestTime;
    T diffuserRate = T(0);
    CDelayLine<T> diffuser;
    int32_t diffuserLengths[4] = {};
    int32_t diffuserLongest = 0;
    double diffuserTimes[4];
    T diffuserGains[4];
    CRampedValue<T> wet;
    bool on = false;
    IdleTracker tracker;
    T decayTime;
};

extern template class CFeedbackDelayNetwork<float>;
extern template class CFeedbackDelayNetwork<double>;
extern template class CAmbience<float>;
extern template class CAmbience<double>;

}  // namespace Tolmer
