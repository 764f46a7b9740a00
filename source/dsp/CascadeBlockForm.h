// Four second-order sections in series (transposed direct form II) run eight
// samples at a time in state-space form, for the two places where only one
// sample in eight matters:
//   - decimate: the cascade filters every input, but only the outputs on the
//     decimation grid are wanted;
//   - interpolate: the input is zero but on the grid (a zero-stuffed signal),
//     and every output is wanted.
// The cascade's state is the eight values s1, s2 of its sections, kept in the
// sections themselves: the state of the same filter run sample by sample, at
// a grid position. From one grid position to the next the state moves by the
// eighth power of the one-sample transition, and the grid outputs (or the
// eight outputs of an interpolation step) are fixed linear forms of the state
// and the inputs: a few vector multiply-adds instead of a chain of dependent
// recurrences. The samples equal those of the sections run one by one, apart
// from rounding. The matrices are formed in double precision from the
// sections' coefficients as stored (in T).
//
// Every group of eight runs through that one arithmetic, however the calls
// cut it: a group that a call ends before it is whole keeps its inputs (or
// its outputs) here until the next call, and the sections hold the state at
// its grid position (the decimator's state moves on once the group is whole;
// the interpolator's at once). So a stream cut into calls of any lengths
// gives the same samples, bit for bit. reset() goes with a reset of the
// sections' states.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/FilterSections.h"

namespace Tolmer {

template <typename T>
class CascadeBlockForm {
public:
    static constexpr int kSections = 4;
    static constexpr int kStates = 2 * kSections;
    static constexpr int kStep = 8;  // the grid's spacing

    CascadeBlockForm();

    // Forms the matrices of the cascade with these coefficients (the states
    // of the sections are not read).
    void design(const BiquadSection<T> (&sections)[kSections]);

    // Runs n inputs x through the cascade whose state the sections hold; the
    // outputs at positions first, first + 8, ... (first >= 0) are written to
    // out in order. Returns their count.
    int32_t decimate(BiquadSection<T> (&sections)[kSections], const T* x, int32_t n, int32_t first, T* out);

    // out[i] = add[i] + the cascade's output for n samples of the input that
    // holds v[0], v[1], ... at positions first, first + 8, ... (first >= 0)
    // and 0 elsewhere. out may equal add; v must not overlap out.
    void interpolate(BiquadSection<T> (&sections)[kSections], const T* v, int32_t n, int32_t first, const T* add,
                     T* out);

    // Lets the 256-bit path run where the processor has it (the default), or
    // keeps the plain one (for tests of both).
    void allowWideVectors(bool allow);

    // Forgets the group under way (with the sections' states set to 0: the
    // start of a new signal).
    void reset();

    // The matrices, for the block loops: column j of a matrix holds its
    // eight rows one after the other.
    struct Matrices {
        alignas(32) T stateStep[kStates * kStates];   // A^8: state to the state 8 samples on
        alignas(32) T inputStep[kStep * kStates];     // column i: A^(7-i) B, input i of the step
        alignas(32) T output[kStates];                // C
        T direct;                                     // D
        alignas(32) T burst[kStates * kStep];         // column j: (C A^k)_j for k = 0..7
        alignas(32) T burstInput[kStep];              // D, then C A^(k-1) B
        alignas(32) T burstState[kStates];            // A^7 B
    };

private:
    void decimateGroups(T* s, const T* x, int32_t groups, T* out) const;
    void interpolateGroups(T* s, const T* v, int32_t groups, const T* add, T* out) const;

    Matrices m;
    bool wideVectors = false;
    // The group under way between calls: the decimator's inputs so far (0
    // for those still to come), the interpolator's eight outputs.
    alignas(32) T decimateInputs[kStep] = {};
    alignas(32) T interpolateOutputs[kStep] = {};
};

extern template class CascadeBlockForm<float>;
extern template class CascadeBlockForm<double>;

}  // namespace Tolmer
