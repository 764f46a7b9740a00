/*
 * Generates the test signals, measures them and drives the plug-in through the test host. pluckAt
 * underlies both the plucks and the chord, and signalSet joins the normalised parts and records
 * where each begins. Every measure takes a range [from, end), where an end of 0 means the vector's
 * end (see to). A Player runs its setup calls in order and is ok only when all of them succeed.
 * Changes queued by set or program go into the next process call made by flush or play, and are
 * cleared after it.
 */
#include "support/Listening.h"

#include <algorithm>
#include <cmath>

#include "core/FactoryPresets.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer::listening {

using namespace TestHost;

namespace {

// A plucked string from t = 0: eight partials, slightly stretched as a real
// string's are, the higher ones weaker and decaying faster.
double pluckAt(double f, double t) {
    // Before its onset a pluck is silent; strummedChord relies on this for its later strings.
    if (t < 0.0) return 0.0;
    double v = 0.0;
    for (int h = 1; h <= 8; ++h) {
        // Partial h is stretched by 0.0004 h², so the 8th lies at 8 × 1.0256 f. It decays at 2 +
        // 1.5 h per second (3.5 for h = 1, 14 for h = 8) and starts at 1/h.
        const double fh = f * h * (1.0 + 0.0004 * h * h);
        v += std::sin(2.0 * M_PI * fh * t) * std::exp(-t * (2.0 + 1.5 * h)) / h;
    }
    // A 1 ms attack keeps the onset from being a step.
    return v * std::min(1.0, t * 1000.0);
}

// An end of 0, or one past the vector's size, becomes the size: to(0, 1000) = 1000, to(500, 1000)
// = 500, to(2000, 1000) = 1000.
size_t to(size_t n, size_t size) { return n == 0 || n > size ? size : n; }

// In-place radix-2 FFT of a power-of-two length.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Bit-reversal permutation. j is i's reversed index, advanced by adding one from the top bit
    // down with the carry running right. Swapping only when i < j moves each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterfly stages of doubling length. w is the length's root of unity with a negative
    // exponent, so this is the forward transform, unscaled.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// The Hann-windowed power spectrum of [from, to), zero-padded to a power of
// two; bin k lies at k * rate / size.
std::vector<double> powerSpectrum(const std::vector<double>& y, size_t from, size_t end, size_t* size) {
    const size_t m = end - from;
    // n is the smallest power of two not below m, e.g. m = 1000 gives n = 1024.
    size_t n = 1;
    while (n < m) n <<= 1;
    std::vector<std::complex<double>> a(n, 0.0);
    // The +0.5 offset makes the Hann window symmetric over the m samples without zero end points;
    // magnitudeAt uses the same window, so their magnitudes compare.
    for (size_t i = 0; i < m; ++i) a[i] = y[from + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * (double(i) + 0.5) / double(m)));
    fft(a);
    // Bins 0 to n/2 inclusive, DC through Nyquist.
    std::vector<double> p(n / 2 + 1);
    for (size_t k = 0; k < p.size(); ++k) p[k] = std::norm(a[k]);
    *size = n;
    return p;
}

}  // namespace

std::vector<double> pluckedStrings(double rate, size_t n) {
    // Low E, then A, then G on the third string, a third of the time each.
    const double notes[3] = {82.41, 110.0, 196.0};
    std::vector<double> x(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        // Segment index 0, 1 or 2: with n = 300, samples 0–99 hold the first note, 100–199 the
        // second and 200–299 the third. Time is counted from the segment's start k·n/3.
        const size_t k = std::min<size_t>(2, 3 * i / n);
        x[i] = pluckAt(notes[k], (double(i) - double(k * n / 3)) / rate);
    }
    return x;
}

std::vector<double> strummedChord(double rate, size_t n) {
    const double strings[6] = {82.41, 123.47, 164.81, 207.65, 246.94, 329.63};  // E major
    std::vector<double> x(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (int s = 0; s < 6; ++s) x[i] += pluckAt(strings[s], double(i) / rate - 0.012 * s);
    return x;
}

std::vector<double> sineSweep(double rate, size_t n, double f0, double f1) {
    std::vector<double> x(n);
    // k = ln(f1/f0), ln 100 ≈ 4.605 for 80 Hz to 8 kHz. The phase is the integral of f0·e^(k
    // t/seconds).
    const double seconds = double(n) / rate, k = std::log(f1 / f0);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // Phase of a sweep whose frequency runs f0 * (f1/f0)^(t/seconds).
        const double phase = 2.0 * M_PI * f0 * seconds / k * (std::exp(k * t / seconds) - 1.0);
        // Linear 2 ms fades at both ends, reaching 0 at t = 0 and t = seconds.
        const double edge = std::min({1.0, t / 0.002, (seconds - t) / 0.002});
        x[i] = std::sin(phase) * edge;
    }
    return x;
}

std::vector<double> sine(double rate, size_t n, double freq, double amplitude) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amplitude * std::sin(2.0 * M_PI * freq * double(i) / rate);
    return x;
}

void normalise(std::vector<double>& x, double target) {
    // A zero peak (silence or an empty vector) leaves x as it is instead of dividing by zero.
    const double p = peak(x);
    if (p > 0.0)
        for (double& v : x) v *= target / p;
}

SignalSet signalSet(double rate, double plucksSeconds, double chordSeconds, double sweepSeconds) {
    auto length = [&](double s) { return static_cast<size_t>(std::lround(s * rate)); };
    std::vector<double> a = pluckedStrings(rate, length(plucksSeconds));
    std::vector<double> b = strummedChord(rate, length(chordSeconds));
    std::vector<double> c = sineSweep(rate, length(sweepSeconds), 80.0, 8000.0);
    normalise(a, kSignalPeak);
    normalise(b, kSignalPeak);
    normalise(c, kSignalPeak);
    SignalSet s;
    // The parts lie back to back: the chord starts where the plucks end, the sweep where the chord
    // ends, and end is the total length.
    s.plucks = 0;
    s.chord = a.size();
    s.sweep = a.size() + b.size();
    s.end = s.sweep + c.size();
    s.samples = std::move(a);
    s.samples.insert(s.samples.end(), b.begin(), b.end());
    s.samples.insert(s.samples.end(), c.begin(), c.end());
    return s;
}

double rms(const std::vector<double>& y, size_t from, size_t end) {
    end = to(end, y.size());
    // An empty or inverted range measures 0.
    if (end <= from) return 0.0;
    double s = 0.0;
    for (size_t i = from; i < end; ++i) s += y[i] * y[i];
    return std::sqrt(s / double(end - from));
}

double mean(const std::vector<double>& y, size_t from, size_t end) {
    end = to(end, y.size());
    if (end <= from) return 0.0;
    double s = 0.0;
    for (size_t i = from; i < end; ++i) s += y[i];
    return s / double(end - from);
}

double rmsDifference(const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t end) {
    // Also clipped to b's size, so both vectors are read only within their lengths.
    end = std::min(to(end, a.size()), b.size());
    if (end <= from) return 0.0;
    double s = 0.0;
    for (size_t i = from; i < end; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s / double(end - from));
}

double magnitudeAt(const std::vector<double>& y, size_t from, size_t end, double freq, double rate) {
    end = to(end, y.size());
    const size_t m = end - from;
    std::complex<double> sum = 0.0;
    // A direct sum at one frequency, with phase counted from `from`; at a bin frequency it equals
    // that FFT bin's magnitude.
    const double w = -2.0 * M_PI * freq / rate;
    for (size_t i = 0; i < m; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double(i) + 0.5) / double(m));
        sum += y[from + i] * hann * std::polar(1.0, w * double(i));
    }
    return std::abs(sum);
}

std::vector<double> bandLevels(const std::vector<double>& y, size_t from, size_t end, double rate, double fLow,
                               double fHigh, int bandsPerOctave) {
    size_t n = 0;
    const std::vector<double> p = powerSpectrum(y, from, to(end, y.size()), &n);
    const double step = std::pow(2.0, 1.0 / bandsPerOctave);
    std::vector<double> bands;
    // Bands are each `step` wide from fLow, while a band's top stays within fHigh. The 0.01 %
    // slack absorbs the rounding of repeated multiplication: fLow 100, fHigh 800 and one band per
    // octave give [100,200), [200,400) and [400,800).
    for (double lo = fLow; lo * step <= fHigh * 1.0001; lo *= step) {
        double e = 0.0;
        for (size_t k = 0; k < p.size(); ++k) {
            const double f = double(k) * rate / double(n);
            if (f >= lo && f < lo * step) e += p[k];
        }
        // The 1e-30 floor keeps an empty band finite, at −300 dB.
        bands.push_back(10.0 * std::log10(e + 1e-30));
    }
    return bands;
}

double largestLevelMatchedDifference(const std::vector<double>& a, const std::vector<double>& b, size_t* where) {
    auto total = [](const std::vector<double>& v) {
        double e = 0.0;
        // Turns the dB bands back into power and sums them for the total level.
        for (double x : v) e += std::pow(10.0, x / 10.0);
        return 10.0 * std::log10(e + 1e-30);
    };
    // Removing the difference in total level makes a uniform gain 0: if every band of a is 6 dB
    // above b, then shift = 6 and every d = 0.
    const double shift = total(a) - total(b);
    double most = 0.0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
        const double d = std::abs(a[k] - b[k] - shift);
        if (d > most) {
            most = d;
            // *where is written only when some difference exceeds 0; otherwise it keeps its value.
            if (where) *where = k;
        }
    }
    return most;
}

double harmonicsAgainstFundamental(const std::vector<double>& y, size_t from, size_t end, double f0, double rate) {
    const double fundamental = magnitudeAt(y, from, end, f0, rate);
    double h = 0.0;
    // Stops at the 10th harmonic, or earlier below 0.45 rate; the magnitudes add as
    // root-sum-square.
    for (int k = 2; k <= 10 && k * f0 < 0.45 * rate; ++k) h += std::pow(magnitudeAt(y, from, end, k * f0, rate), 2.0);
    return db(std::sqrt(h)) - db(fundamental);
}

double strongestNonHarmonic(const std::vector<double>& y, size_t from, size_t end, double f0, double rate, double guard,
                            double* where) {
    size_t n = 0;
    const std::vector<double> p = powerSpectrum(y, from, to(end, y.size()), &n);
    const double fundamental = magnitudeAt(y, from, end, f0, rate);
    // The FFT of the zero-padded window against the direct sum at f0: both
    // are sums over the same windowed samples, so magnitudes compare.
    double worst = 0.0, at = 0.0;
    // k starts at 1, skipping DC.
    for (size_t k = 1; k < p.size(); ++k) {
        const double f = double(k) * rate / double(n);
        if (f < 40.0 || f > std::min(20000.0, 0.45 * rate)) continue;
        // The nearest multiple of f0; components within `guard` Hz of it count as harmonic and are
        // skipped.
        const double harmonic = std::round(f / f0);
        if (std::abs(f - harmonic * f0) < guard) continue;
        if (p[k] > worst) {
            worst = p[k];
            at = f;
        }
    }
    if (where) *where = at;
    // p holds power, so its square root is the magnitude. When nothing qualifies, worst stays 0
    // and db gives −600.
    return db(std::sqrt(worst)) - db(fundamental);
}

double normalizedOf(int id, double plain) {
    const ParameterDefinition& def = parameterDefinitions[static_cast<size_t>(id)];
    switch (def.kind) {
        case kParamKindSwitch:
            // A switch is on above 0.5.
            return plain > 0.5 ? 1.0 : 0.0;
        case kParamKindList:
            // The centre of the value's step: with minValue 0 and stepCount 23, plain 5 maps to
            // 5.5 / 24.
            return (plain - def.minValue + 0.5) / (def.stepCount + 1);
        default:
            return (plain - def.minValue) * def.rangeInverse;
    }
}

template <typename T>
Player<T>::Player(const Module& module, double rate)
    : plugin_(std::make_unique<Plugin>(module)), block_(1, 2, kBlock), rate_(rate) {
    // Each setup step returns at its first failure, leaving ok_ false and running no blocks.
    if (!plugin_->ok()) return;
    if (plugin_->arrange(SpeakerArr::kMono, SpeakerArr::kStereo) != kResultTrue) return;
    // The sample size follows T: double gets 64-bit processing, float 32-bit.
    if (plugin_->setup(rate, sizeof(T) == 8 ? kSample64 : kSample32, kBlock) != kResultOk) return;
    if (plugin_->start() != kResultOk) return;
    ok_ = true;
    // Silent blocks run once the plug-in has started.
    flush();
}

template <typename T>
Player<T>::~Player() = default;

template <typename T>
void Player<T>::set(int id, double plain, int offset) {
    changes_.add(static_cast<ParamID>(id), normalizedOf(id, plain), offset);
}

template <typename T>
void Player<T>::program(int index) {
    // The host's program k of the 24 arrives as k / 23.
    changes_.add(kFactoryPresetListId, double(index) / double(kNumPrograms - 1));
}

template <typename T>
void Player<T>::flush(int blocks) {
    // The input is zeroed once for all the blocks.
    block_.fillInput(T(0));
    block_.data.numSamples = kBlock;
    for (int b = 0; b < blocks; ++b) {
        plugin_->process(block_, &changes_);
        // Clearing after the first block means queued changes reach only that block.
        changes_.clear();
    }
}

template <typename T>
std::vector<double> Player<T>::play(const std::vector<double>& x, const std::function<void(int)>& atBlock, bool* finite) {
    std::vector<double> out(x.size(), 0.0);
    bool allFinite = true;
    int b = 0;
    // The last block may be short, and numSamples says so. atBlock runs before the input is
    // copied, so what it queues lands in block b.
    for (size_t pos = 0; pos < x.size(); pos += kBlock, ++b) {
        const size_t n = std::min<size_t>(kBlock, x.size() - pos);
        if (atBlock) atBlock(b);
        for (size_t i = 0; i < n; ++i) block_.in[0][i] = static_cast<T>(x[pos + i]);
        block_.data.numSamples = static_cast<int32>(n);
        plugin_->process(block_, &changes_);
        changes_.clear();
        for (size_t i = 0; i < n; ++i) {
            out[pos + i] = static_cast<double>(block_.out[0][i]);
            // Both channels are checked, though only the left one is returned.
            allFinite = allFinite && std::isfinite(block_.out[0][i]) && std::isfinite(block_.out[1][i]);
        }
    }
    if (finite) *finite = allFinite;
    return out;
}

template <typename T>
int Player<T>::latency() const {
    // Read from the processor itself on each call.
    return static_cast<int>(plugin_->processor->getLatencySamples());
}

// Explicit instantiation lets these definitions, kept in this file, serve both float and double
// players.
template class Player<float>;
template class Player<double>;

}  // namespace Tolmer::listening
