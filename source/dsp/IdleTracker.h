// The idle rule shared by the chain's stages: a silent block that finds the
// stage idle is skipped; a silent block that finds it running is processed and
// counted, and when the count reaches the tail the stage turns idle; a
// non-silent block makes it running again. A stage that rings on after its
// input stops (the amp's circuit) also has a longest tail: past its tail it
// turns idle only once a block it ran came out quiet, or at the longest tail,
// so that clearing it cuts nothing that can be heard. A stage still not quiet
// at its longest tail fades its output to silence first (its rest fade), so
// that clearing it steps nothing either.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Tolmer {

// The level (-140 dBFS) within which a stage's signal counts as its rest:
// a stage with a longest tail turns idle after a block that stays within it,
// and a delay line that holds nothing stays at rest on input within it.
inline constexpr double kRestLevel = 1.0e-7;

struct IdleTracker {
    bool idle = true;
    int32_t tailSamples = 0;
    int32_t silentCount = 0;
    int32_t longestTailSamples = 0;  // 0: idle at the tail, quiet or not
    int32_t restFadeSamples = 0;     // length of the rest fade; 0: none
    int32_t restFadeDone = -1;       // samples of the rest fade run; -1: none runs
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
            return true;
        }
        return !idle;
    }

    // While the rest fade runs, a silent block that the stage ran: times a
    // gain that falls in a straight line from 1 to 0 over restFadeSamples,
    // then 0.
    template <typename T>
    void fadeToRest(T* buf, int n) {
        if (restFadeDone < 0) return;
        const double step = 1.0 / static_cast<double>(restFadeSamples);
        for (int i = 0; i < n; ++i) {
            buf[i] *= restFadeDone < restFadeSamples ? static_cast<T>(1.0 - restFadeDone * step) : T(0);
            restFadeDone = std::min(restFadeDone + 1, restFadeSamples);
        }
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

    // True when the next block decides whether the stage turns idle, so that
    // it must be measured.
    bool atTail(int n) const { return silentCount + n >= tailSamples && longestTailSamples > 0; }

    // After a block that was run: a non-silent input makes the stage running,
    // a silent one is counted (quiet: as in countSilent). True when the
    // stage has just turned idle.
    bool afterBlock(bool silentIn, int n, bool quiet = true) {
        if (!silentIn) {
            idle = false;
            silentCount = 0;
            return false;
        }
        return countSilent(true, n, quiet);
    }

    // Makes the stage idle outside a block; true when it was running.
    bool makeIdle() {
        silentCount = 0;
        restFadeDone = -1;
        if (idle) return false;
        idle = true;
        idleSamples = 0;
        return true;
    }
};

}  // namespace Tolmer
