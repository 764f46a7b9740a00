// The idle rule shared by the chain's stages: a silent block that finds the
// stage idle is skipped; a silent block that finds it running is processed and
// counted, and when the count reaches the tail the stage turns idle; a
// non-silent block makes it running again. A stage that rings on after its
// input stops (the amp's circuit) also has a longest tail: past its tail it
// turns idle once its output has stayed quiet for a span of fixed length,
// or at the longest tail, so that clearing it cuts nothing that can be
// heard. A stage still not quiet at its longest tail fades its output to
// silence first (its rest fade), so that clearing it steps nothing either.
// Such a stage counts its silence, its quiet output and its fade sample by
// sample, across blocks, and turns idle at a sample rather than at a block's
// end: where the host's blocks fall does not move the point, and what
// follows it in its block is silence.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tolmer {

// The level (-140 dBFS) within which a stage's signal counts as its rest:
// a stage with a longest tail turns idle after a block that stays within it,
// and a delay line that holds nothing stays at rest on input within it.
inline constexpr double kRestLevel = 1.0e-7;

// The samples of exact silence a block of n samples ends with (n when it is
// all silence): a stage counts them towards its tail as it would count them
// in blocks of their own, so that where the host's blocks fall does not
// move the point where it turns idle.
template <typename T>
int trailingSilence(const T* x, int n) {
    int k = 0;
    while (k < n && x[n - 1 - k] == T(0)) ++k;
    return k;
}

struct IdleTracker {
    bool idle = true;
    int32_t tailSamples = 0;
    int32_t silentCount = 0;
    int32_t longestTailSamples = 0;  // 0: idle at the tail, quiet or not
    int32_t restFadeSamples = 0;     // length of the rest fade; 0: none
    int32_t restFadeDone = -1;       // samples of the rest fade run; -1: none runs
    // With a longest tail: how many output samples in a row past the tail
    // must be quiet for the stage to turn idle, and how many in a row were.
    int32_t quietSpanSamples = 0;
    int32_t quietRun = 0;
    // Silent samples skipped since the stage turned idle (it stops counting
    // at kMaxIdleSamples): what a stage that relaxes while idle catches up on.
    int32_t idleSamples = 0;

    static constexpr int32_t kMaxIdleSamples = 1 << 30;

    // Before a block of n samples: true when the stage must run the block.
    bool shouldProcess(bool silentIn) {
        if (!silentIn) {
            idle = false;
            silentCount = 0;
            restFadeDone = -1;
            quietRun = 0;
            return true;
        }
        return !idle;
    }

    // For a stage with a longest tail, after it ran a block of n samples on
    // silent input: the silence counted, the rest fade applied (a gain that
    // falls in a straight line from 1 to 0 over restFadeSamples from the
    // sample after the longest tail) and the quiet output (within
    // restLevel) counted past the tail, sample by sample. Returns the
    // samples of the block the stage still plays when it has just turned
    // idle (the caller zeroes the rest and clears the stage), -1 otherwise.
    template <typename T>
    int settleTail(T* buf, int n, T restLevel) {
        // Before the tail only the count moves.
        const int before = static_cast<int>(std::clamp<int64_t>(int64_t(tailSamples) - silentCount, 0, n));
        silentCount = std::min(silentCount, kMaxIdleSamples - before) + before;
        const double step = restFadeSamples > 0 ? 1.0 / static_cast<double>(restFadeSamples) : 0.0;
        for (int i = before; i < n; ++i) {
            silentCount = std::min(silentCount + 1, kMaxIdleSamples);
            bool done = false;
            if (restFadeDone >= 0) {
                buf[i] *= restFadeDone < restFadeSamples ? static_cast<T>(1.0 - restFadeDone * step) : T(0);
                restFadeDone = std::min(restFadeDone + 1, restFadeSamples);
                done = restFadeDone >= restFadeSamples;
            }
            quietRun = std::abs(buf[i]) <= restLevel ? std::min(quietRun + 1, kMaxIdleSamples) : 0;
            const bool quiet = quietRun > 0 && quietRun >= quietSpanSamples;
            if (!done && !quiet && silentCount >= longestTailSamples) {
                if (restFadeSamples <= 0) done = true;
                else if (restFadeDone < 0) restFadeDone = 0;  // the fade begins with the next sample
            }
            if (done || quiet) {
                idle = true;
                idleSamples = 0;
                restFadeDone = -1;
                quietRun = 0;
                return i + 1;
            }
        }
        return -1;
    }

    // A silent block of n samples that the idle stage skipped.
    void countIdle(int n) { idleSamples = std::min(idleSamples, kMaxIdleSamples - n) + n; }

    // After a processed block of n samples whose input was silent: true when the
    // stage has just turned idle (the caller then clears its state). quiet:
    // the block came out below the stage's rest level.
    bool countSilent(bool silentIn, int n, bool quiet = true) {
        if (!silentIn) return false;
        silentCount = std::min(silentCount, kMaxIdleSamples - n) + n;
        if (silentCount < tailSamples) return false;
        if (!quiet && silentCount < longestTailSamples) return false;
        if (!quiet && restFadeSamples > 0 && restFadeDone < restFadeSamples) {
            restFadeDone = std::max(restFadeDone, 0);  // the fade begins with the next block
            return false;
        }
        idle = true;
        idleSamples = 0;
        restFadeDone = -1;
        return true;
    }

    // After a block that was run: a non-silent input makes the stage running
    // and counts the silent samples it ended with (trailing), a silent one is
    // counted (quiet: as in countSilent). True when the stage has just
    // turned idle.
    bool afterBlock(bool silentIn, int n, bool quiet = true, int trailing = 0) {
        if (!silentIn) {
            idle = false;
            silentCount = 0;
            quietRun = 0;
            return trailing > 0 && countSilent(true, trailing, quiet);
        }
        return countSilent(true, n, quiet);
    }

    // Makes the stage idle outside a block; true when it was running.
    bool makeIdle() {
        silentCount = 0;
        restFadeDone = -1;
        quietRun = 0;
        if (idle) return false;
        idle = true;
        idleSamples = 0;
        return true;
    }
};

}  // namespace Tolmer
