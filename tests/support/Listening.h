// Listening checks through the whole plug-in: a set of guitar-like test
// signals of our own, the measures a listener's ear stands for (peak, RMS,
// DC, band spectra, harmonics and non-harmonic components), and a player
// that drives the built bundle through the test host as a DAW does (program
// changes, automation, 32-bit or 64-bit blocks).
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/Sanitizers.h"
#include "support/Signals.h"
#include "support/TestHost.h"

namespace Tolmer::listening {

// -12 dBFS, the peak of every test signal.
inline constexpr double kSignalPeak = 0.25118864315095801;

// The test signal set, one after the other at the given rate, each part
// scaled to kSignalPeak: plucked strings (single notes with a sharp attack and
// a decay that is faster for the higher partials), a strummed E major chord
// (six strings 12 ms apart) and a logarithmic sine sweep from 80 Hz to 8 kHz.
struct SignalSet {
    std::vector<double> samples;
    // Where each part begins, in samples: plucks, chord, sweep; and the end.
    size_t plucks = 0, chord = 0, sweep = 0, end = 0;
};
SignalSet signalSet(double rate, double plucksSeconds, double chordSeconds, double sweepSeconds);

// The parts alone, unscaled (peak 1 after normalise()).
std::vector<double> pluckedStrings(double rate, size_t n);
std::vector<double> strummedChord(double rate, size_t n);
std::vector<double> sineSweep(double rate, size_t n, double f0, double f1);
std::vector<double> sine(double rate, size_t n, double freq, double amplitude);
void normalise(std::vector<double>& x, double peak);

// Measures over [from, to) (to = 0: the end).
using test::peak;
double rms(const std::vector<double>& y, size_t from = 0, size_t to = 0);
double mean(const std::vector<double>& y, size_t from = 0, size_t to = 0);
inline double db(double v) { return v > 1e-30 ? 20.0 * std::log10(v) : -600.0; }
// RMS of a - b over the range.
double rmsDifference(const std::vector<double>& a, const std::vector<double>& b, size_t from = 0, size_t to = 0);

// The Hann-windowed spectrum's magnitude at one frequency.
double magnitudeAt(const std::vector<double>& y, size_t from, size_t to, double freq, double rate);

// Band levels (dB of summed power) of the Hann-windowed power spectrum over
// [from, to), bands of 1/bandsPerOctave octave from fLow up to fHigh.
std::vector<double> bandLevels(const std::vector<double>& y, size_t from, size_t to, double rate, double fLow,
                               double fHigh, int bandsPerOctave);
// The largest |a_k - b_k| of two band spectra (dB), each referred to its own
// total power first (level matching by the whole band); the band in *where.
double largestLevelMatchedDifference(const std::vector<double>& a, const std::vector<double>& b, size_t* where = nullptr);

// Harmonics 2..10 of f0 against the fundamental, in dB (Hann window).
double harmonicsAgainstFundamental(const std::vector<double>& y, size_t from, size_t to, double f0, double rate);
// The strongest component that is no harmonic of f0 (more than `guard` Hz
// from every multiple), searched from 40 Hz to min(20 kHz, 0.45 rate) on the
// FFT grid, against the fundamental, in dB; its frequency in *where.
double strongestNonHarmonic(const std::vector<double>& y, size_t from, size_t to, double f0, double rate,
                            double guard, double* where = nullptr);

// Plain value -> the normalized value a host sends for the id.
double normalizedOf(int id, double plain);

// One processor and controller from the bundle, set up for a rate and sample
// size, mono in and stereo out, processing in blocks of kBlock samples. A
// program sets "Up Sampling" too (a preset row holds it): set it after.
template <typename T>
class Player {
public:
    static constexpr int kBlock = 256;
    Player(const TestHost::Module& module, double rate);
    ~Player();
    bool ok() const { return ok_; }
    double rate() const { return rate_; }

    // Queues a parameter change (plain value) or a program change into the
    // next block; with flush, runs silent blocks so that a deferred setting
    // is applied at once (a silent block applies it without a fade).
    void set(int id, double plain, int offset = 0);
    void program(int index);
    void flush(int blocks = 4);

    // Plays x (mono) and returns the left output channel. Before each block
    // b, atBlock(b) may queue changes. Every output sample of both channels
    // is checked finite; *finite is false when one was not.
    std::vector<double> play(const std::vector<double>& x, const std::function<void(int)>& atBlock = {},
                             bool* finite = nullptr);
    // Latency the processor reports, in samples.
    int latency() const;
    TestHost::Plugin& plugin() { return *plugin_; }

private:
    std::unique_ptr<TestHost::Plugin> plugin_;
    TestHost::AudioBlock<T> block_;
    TestHost::ParameterChanges changes_;
    double rate_;
    bool ok_ = false;
};

// Whether this build runs under the address sanitizer (the heaviest
// matrices are cut down there).
inline constexpr bool kSanitized = TOLMER_ADDRESS_SANITIZER != 0;

}  // namespace Tolmer::listening
