/*
 * Runs the room. setSampleRate sizes the network's eight lines and the four diffuser all-passes
 * from the descriptor's times and redesigns gains and damping. Each block then feeds the dry input
 * to the network, whose two four-line sums pass through the diffusers and are added to the output
 * at the ramped wet level. While the lines fade in after a reset, samples go one at a time through
 * step and the fade gains; once both have faded in, runs of up to 64 samples take runFadedIn's
 * vector loop and an inlined diffuser loop. When the idle tracker's afterBlock returns true the
 * room is made idle and cleared, after which quiet blocks are skipped and only the level moves on.
 */
#include "fx/Ambience.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "dsp/DspMath.h"
#include "dsp/VectorOps.h"

namespace Tolmer {

// After each bump the scan starts again at i = 0, since the grown length may now share a divisor
// with an earlier one; it ends on a pass that finds no pair. Lengths only grow. Example {4, 6, 9}:
// gcd(4, 6) = 2, so 6 becomes 7; the next pass finds gcd 1 for every pair and stops.
void makePairwiseCoprime(int32_t* lengths, int count) {
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 0; i < count && !changed; ++i) {
            for (int j = i + 1; j < count; ++j) {
                if (std::gcd(lengths[i], lengths[j]) != 1) {
                    lengths[j] += 1;
                    changed = true;
                    break;
                }
            }
        }
    }
}

namespace {

// Lengths round(rate x time), made pairwise coprime; returns the longest.
int32_t lineLengths(const double* times, int32_t* lengths, int count, double rate) {
    for (int k = 0; k < count; ++k) lengths[k] = roundToInt(rate * times[k]);
    makePairwiseCoprime(lengths, count);
    // The coprime step can make the longest exceed round(rate x longest time), so callers compare
    // it against their capacity.
    return *std::max_element(lengths, lengths + count);
}

// At 48 kHz the wet ramp is 96 samples.
constexpr double kLevelRampSeconds = 0.002;

// A run of the eight damped lines, all eight in vector lanes: the locals of
// CFeedbackDelayNetwork::runFadedIn.
template <typename T>
struct NetworkRun {
    const T* b0;
    const T* b1;
    const T* pole;
    const T* gains;
    // Points at the caller's aligned local copy of the damping states, written back only when the
    // run ends.
    T* state;
    const int32_t* lengths;
    T* frames;
    int32_t mask;
    // Frame written at the run's first sample; it moves down one frame per sample and wraps by
    // and-ing with mask.
    int32_t writeIndex;
};

template <typename T>
TOLMER_ALWAYS_INLINE void networkRunBody(const NetworkRun<T>& c, const T* x, T* low, T* high, int n) {
    using V = typename Vec<T>::Type;
    constexpr int lanes = Vec<T>::kLanes;
    constexpr int kLines = 8;
    // W vectors cover the eight lines, for example two vectors of four lanes.
    constexpr int W = kLines / lanes;
    V c0[W], c1[W], p[W], g[W], s[W];
    // Coefficients and states stay in registers for the whole run.
    for (int v = 0; v < W; ++v) {
        c0[v] = load(c.b0 + v * lanes);
        c1[v] = load(c.b1 + v * lanes);
        p[v] = load(c.pole + v * lanes);
        g[v] = load(c.gains + v * lanes);
        s[v] = load(c.state + v * lanes);
    }
    int32_t d[kLines];
    for (int k = 0; k < kLines; ++k) d[k] = c.lengths[k];
    const int32_t mask = c.mask;
    int32_t w = c.writeIndex;
    for (int i = 0; i < n; ++i) {
        alignas(32) T r[kLines];
        // Frame (w + d) & mask was written d samples ago, since w moves down. All eight reads come
        // before the current frame is stored, as in step.
        for (int k = 0; k < kLines; ++k)
            r[k] = c.frames[static_cast<size_t>((w + d[k]) & mask) * kLines + static_cast<size_t>(k)];
        T* frame = c.frames + static_cast<size_t>(w) * kLines;
        const V xv = splat<T>(x[i]);
        alignas(32) T o[kLines];
        for (int v = 0; v < W; ++v) {
            const V rv = load(r + v * lanes);
            // One-pole damping; with b1 = 0 from setSampleRate this is y = (1 - p) r + p y_prev.
            const V y = c0[v] * rv + s[v];
            s[v] = c1[v] * rv + p[v] * y;
            // Each line feeds back only into itself: its new value is x + g_k y_k, with no mixing
            // between lines.
            store(frame + v * lanes, xv + g[v] * y);
            store(o + v * lanes, y);
        }
        w = (w - 1) & mask;
        low[i] = o[0] + o[1] + o[2] + o[3];
        high[i] = o[4] + o[5] + o[6] + o[7];
    }
    // Only the states go back; runFadedIn moves the line's write position on by n afterwards.
    for (int v = 0; v < W; ++v) store(c.state + v * lanes, s[v]);
}

// One body compiled twice, plain and with the wide target; runFadedIn picks by wideVectors.
template <typename T>
void networkRunPlain(const NetworkRun<T>& c, const T* x, T* low, T* high, int n) {
    networkRunBody(c, x, low, high, n);
}
#ifdef TOLMER_WIDE_VECTORS
template <typename T>
TOLMER_WIDE_TARGET void networkRunWide(const NetworkRun<T>& c, const T* x, T* low, T* high, int n) {
    networkRunBody(c, x, low, high, n);
}
#endif

}  // namespace

// ---------------------------------------------------------------------------

template <typename T>
CFeedbackDelayNetwork<T>::CFeedbackDelayNetwork(const AmbienceDescriptor& d)
    : longestTime(T(*std::max_element(d.lineTimes, d.lineTimes + kLines))),
      line(longestTime, kLines),
      decayTime(T(d.decayTime)),
      decayExponent(T(-3.0 / d.decayTime)),
      dampingFrequency(T(d.dampingFrequency)),
      wideVectors(cpuHasWideVectors()) {
    for (int k = 0; k < kLines; ++k) {
        times[k] = d.lineTimes[k];
        // Gain 10^(-3 t / T60) loses 60 dB over T60 of round trips: a 0.03 s line with T60 1 s
        // gets about 0.813, -1.8 dB per trip.
        gains[k] = T(std::pow(10.0, double(decayExponent) * times[k]));
    }
}

template <typename T>
void CFeedbackDelayNetwork<T>::setSampleRate(double fs) {
    if (T(fs) != rate) {
        rate = T(fs);
        longestLength = lineLengths(times, lengths, kLines, fs);
        // Coprime bumping can make the longest line outlast the capacity time; the capacity grows
        // to fit it.
        if (double(longestLength) / fs > double(longestTime)) {
            longestTime = T(double(longestLength) / fs);
            line.setCapacityTime(longestTime);
        }
        line.resize(fs);
        line.reset();
    }
    // Each line decays by 60 dB over T60 of its round trips.
    for (int k = 0; k < kLines; ++k)
        gains[k] = T(std::pow(10.0, double(decayExponent) * times[k]));
    // One-pole low-pass of unit gain at DC.
    const double w = std::min(2.0 * kPi * double(dampingFrequency) / fs, kPi);
    // p = a - sqrt(a^2 - 1) puts the one-pole's -3 dB point at w, and b0 = 1 - p gives unit gain
    // at DC. At 2800 Hz and 48 kHz, w is about 0.367, a about 1.066, p about 0.696; at w = pi, p
    // is about 0.172.
    const double a = 2.0 - std::cos(w);
    const double p = a - std::sqrt(a * a - 1.0);
    for (int k = 0; k < kLines; ++k) {
        b0[k] = T(1.0 - p);
        b1[k] = T(0);
        pole[k] = T(p);
    }
}

template <typename T>
void CFeedbackDelayNetwork<T>::step(T x, T* o) {
    // One fade gain, taken at the longest length, scales all eight reads.
    const T h = line.fadeGain(longestLength);
    for (int k = 0; k < kLines; ++k) {
        const T r = line.read(lengths[k], k) * h;
        const T y = b0[k] * r + state[k];
        state[k] = b1[k] * r + pole[k] * y;
        o[k] = y;
    }
    T* frame = line.writeFrame();
    for (int k = 0; k < kLines; ++k) frame[k] = x + gains[k] * o[k];
    line.advance();
}

template <typename T>
void CFeedbackDelayNetwork<T>::runFadedIn(const T* x, T* low, T* high, int n) {
    // An empty or negative run leaves line and states untouched.
    if (n <= 0) return;
    // The lines' coefficients, states and write position in locals (vector
    // lanes), so that no store to the line makes them be read again; the
    // line moves on once, after the run.
    alignas(32) T s[kLines];
    for (int k = 0; k < kLines; ++k) s[k] = state[k];
    // The write index read here must match the line's own until advanceBy(n) below.
    const NetworkRun<T> c{b0, b1, pole, gains, s, lengths, line.frames(), line.getMask(), line.getWriteIndex()};
#ifdef TOLMER_WIDE_VECTORS
    if (wideVectors)
        networkRunWide(c, x, low, high, n);
    else
#endif
        networkRunPlain(c, x, low, high, n);
    line.advanceBy(n);
    for (int k = 0; k < kLines; ++k) state[k] = s[k];
}

template <typename T>
void CFeedbackDelayNetwork<T>::clear() {
    line.reset();
    std::fill(std::begin(state), std::end(state), T(0));
}

// ---------------------------------------------------------------------------

template <typename T>
CAmbience<T>::CAmbience(const AmbienceDescriptor& d, T maxWetLevel)
    : maxWet(maxWetLevel),
      network(d),
      diffuserLongestTime(T(*std::max_element(d.diffuserTimes, d.diffuserTimes + 4))),
      diffuser(diffuserLongestTime, 4),
      decayTime(T(d.decayTime)) {
    // All four all-passes take the descriptor's single gain.
    for (int k = 0; k < 4; ++k) {
        diffuserTimes[k] = d.diffuserTimes[k];
        diffuserGains[k] = T(d.diffuserGain);
    }
}

template <typename T>
void CAmbience<T>::setSampleRate(double fs) {
    // The tail is one T60 long in samples: 48000 at 48 kHz with T60 of 1 s.
    tracker.tailSamples = static_cast<int32_t>(fs * double(decayTime));
    tracker.silentCount = 0;
    network.setSampleRate(fs);
    // The network checks its own rate; the diffuser is rebuilt only on a new rate.
    if (T(fs) != diffuserRate) setupDiffuser(fs);
    wet.setLength(RampLength<T>::fromSamples(T(fs * kLevelRampSeconds)));
}

template <typename T>
void CAmbience<T>::setupDiffuser(double fs) {
    diffuserRate = T(fs);
    // At 48 kHz the times give 240, 83, 257 and 89, already pairwise coprime, so the longest is
    // 257.
    diffuserLongest = lineLengths(diffuserTimes, diffuserLengths, 4, fs);
    if (double(diffuserLongest) / fs > double(diffuserLongestTime)) {
        diffuserLongestTime = T(double(diffuserLongest) / fs);
        diffuser.setCapacityTime(diffuserLongestTime);
    }
    diffuser.resize(fs);
    diffuser.reset();
}

template <typename T>
void CAmbience<T>::setLevel(T level) {
    wet.setTarget(level * maxWet);
    // On turns false as soon as the target is 0, while the wet level may still be gliding down.
    on = wet.target != T(0);
}

template <typename T>
void CAmbience<T>::clear() {
    network.clear();
    diffuser.reset();
    wet.snap();
}

template <typename T>
void CAmbience<T>::release() {
    network.release();
    diffuser.release();
}

// All-pass of one lane: d = the lane's delayed value, w = u + g d is written,
// the output is d - g w.
template <typename T>
void CAmbience<T>::diffuseStereo(T u0, T u1, T* out) {
    // One fade gain for the four reads, taken at the longest diffuser length.
    const T h = diffuser.fadeGain(diffuserLongest);
    T* frame = diffuser.writeFrame();
    T u[2] = {u0, u1};
    for (int c = 0; c < 2; ++c) {
        for (int k = 2 * c; k < 2 * c + 2; ++k) {
            const T d = diffuser.read(diffuserLengths[k], k) * h;
            // Impulse with g = 0.7: the output is -0.7 at once, then 1 - 0.49 = 0.51 one delay
            // later.
            const T w = u[c] + diffuserGains[k] * d;
            frame[k] = w;
            u[c] = d - diffuserGains[k] * w;
        }
    }
    diffuser.advance();
    out[0] = u[0];
    out[1] = u[1];
}

template <typename T>
T CAmbience<T>::diffuseMono(T u) {
    const T h = diffuser.fadeGain(diffuserLongest);
    T* frame = diffuser.writeFrame();
    // In mono all four all-passes run in series on one signal.
    for (int k = 0; k < 4; ++k) {
        const T d = diffuser.read(diffuserLengths[k], k) * h;
        const T w = u + diffuserGains[k] * d;
        frame[k] = w;
        u = d - diffuserGains[k] * w;
    }
    diffuser.advance();
    return u;
}

template <typename T>
bool CAmbience<T>::processStereo(T* left, T* right, const T* dry, int n, bool silentIn) {
    if (n < 0) n = 0;
    const bool quiet = silentIn || !on;
    // Before the lines are sized nothing is added and the input's silence is passed on.
    if (!network.getLine().isReady() || !diffuser.isReady()) return silentIn;
    // An idle room skips quiet blocks; its level moves on over them.
    if (quiet && tracker.idle) {
        wet.advance(n);
        return silentIn;
    }
    // The silence the input ends with counts towards the tail.
    const int silentTail = quiet ? n : trailingSilence(dry, n);
    T o[8];
    T y[2];
    int i = 0;
    // While the lines fade in after a reset, sample by sample.
    for (; i < n && !(network.isFadedIn() && diffuser.isFadedIn(diffuserLongest)); ++i) {
        // The level ticks on every sample, skipped ones too, so the glide keeps time.
        const T level = wet.tick();
        // At rest (nothing in the lines, every read faded out): an input
        // within the rest level leaves the room silent and at rest.
        if (std::abs(dry[i]) <= T(kRestLevel) && network.holdsNothing()) continue;
        network.step(finiteOrZero(dry[i]), o);
        diffuseStereo(o[0] + o[1] + o[2] + o[3], o[4] + o[5] + o[6] + o[7], y);
        left[i] += level * y[0];
        right[i] += level * y[1];
    }
    // Then in runs: the network, then the diffusers, at full fade gain.
    constexpr int kRun = 64;
    T x[kRun], u0[kRun], u1[kRun];
    const T g0 = diffuserGains[0], g1 = diffuserGains[1], g2 = diffuserGains[2], g3 = diffuserGains[3];
    const int32_t l0 = diffuserLengths[0], l1 = diffuserLengths[1], l2 = diffuserLengths[2],
                  l3 = diffuserLengths[3];
    // The diffusers' position in a local, moved on once per run.
    T* frames = diffuser.frames();
    const int32_t mask = diffuser.getMask();
    // Lane of the frame delay frames ahead of w; delay 0 is the frame being written.
    auto at = [&](int32_t w, int32_t delay, int lane) -> T& {
        return frames[static_cast<size_t>((w + delay) & mask) * 4 + static_cast<size_t>(lane)];
    };
    while (i < n) {
        const int m = std::min(kRun, n - i);
        for (int j = 0; j < m; ++j) x[j] = finiteOrZero(dry[i + j]);
        network.runFadedIn(x, u0, u1, m);
        // The level per sample while it glides, then held.
        T levels[kRun];
        int j = 0;
        // Ticks only while the ramp runs; the rest of the run takes the settled current value.
        for (; j < m && wet.running; ++j) levels[j] = wet.tick();
        for (const T level = wet.current; j < m; ++j) levels[j] = level;
        int32_t w = diffuser.getWriteIndex();
        // The same series all-passes as diffuseStereo, lanes 0 -> 1 on low and 2 -> 3 on high,
        // without the fade gain, which is full here.
        for (j = 0; j < m; ++j) {
            T a = u0[j], b = u1[j];
            const T d0 = at(w, l0, 0);
            const T w0 = a + g0 * d0;
            at(w, 0, 0) = w0;
            a = d0 - g0 * w0;
            const T d1 = at(w, l1, 1);
            const T w1 = a + g1 * d1;
            at(w, 0, 1) = w1;
            a = d1 - g1 * w1;
            const T d2 = at(w, l2, 2);
            const T w2 = b + g2 * d2;
            at(w, 0, 2) = w2;
            b = d2 - g2 * w2;
            const T d3 = at(w, l3, 3);
            const T w3 = b + g3 * d3;
            at(w, 0, 3) = w3;
            b = d3 - g3 * w3;
            w = (w - 1) & mask;
            left[i + j] += levels[j] * a;
            right[i + j] += levels[j] * b;
        }
        // Brings the diffuser's own position level with the local w moved m times.
        diffuser.advanceBy(m);
        i += m;
    }
    // Not-silent is returned because wet signal may have been added.
    if (tracker.afterBlock(quiet, n, true, silentTail)) makeIdleAndClear();
    return false;
}

template <typename T>
bool CAmbience<T>::runMono(T* buf, int n, bool feed) {
    T o[8];
    for (int i = 0; i < n; ++i) {
        const T level = wet.tick();
        // Without feed, zeros go in so the tail rings out.
        const T x = feed ? finiteOrZero(buf[i]) : T(0);
        if (std::abs(x) <= T(kRestLevel) && network.holdsNothing()) continue;
        network.step(x, o);
        const T sum = ((o[0] + o[1]) + (o[2] + o[3])) + ((o[4] + o[5]) + (o[6] + o[7]));
        // Half of the mono wet signal is added, against the stereo path's full level per channel.
        buf[i] += T(0.5) * level * diffuseMono(sum);
    }
    return false;
}

template <typename T>
bool CAmbience<T>::processMono(T* buf, int n, bool silentIn) {
    if (n < 0) n = 0;
    if (!network.getLine().isReady() || !diffuser.isReady()) return silentIn;
    const bool quiet = silentIn || !on;
    // An idle ambience skips silent blocks, as every stage does; its level
    // moves on over them.
    if (quiet && tracker.idle) {
        wet.advance(n);
        return silentIn;
    }
    const int silentTail = quiet ? n : trailingSilence(buf, n);
    // Quiet blocks feed zeros while the tail and the level ramp carry on.
    runMono(buf, n, !quiet);
    if (tracker.afterBlock(quiet, n, true, silentTail)) makeIdleAndClear();
    return false;
}

template class CFeedbackDelayNetwork<float>;
template class CFeedbackDelayNetwork<double>;
template class CAmbience<float>;
template class CAmbience<double>;

}  // namespace Tolmer
