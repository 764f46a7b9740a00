// The idle rule shared by the chain's stages: a silent block that finds the
// stage idle is skipped; a silent block that finds it running is processed and
// counted, and when the count reaches the tail the stage turns idle; a
// non-silent block makes it running again.
#pragma once

#include <cstdint>

namespace Tolmer {

struct IdleTracker {
    bool idle = true;
    int32_t tailSamples = 0;
    int32_t silentCount = 0;

    // Before a block of n samples: true when the stage must run the block.
    bool shouldProcess(bool silentIn) {
        if (!silentIn) {
            idle = false;
            silentCount = 0;
            return true;
        }
        return !idle;
    }

    // After a processed block of n samples whose input was silent: true when the
    // stage has just turned idle (the caller then clears its state).
    bool countSilent(bool silentIn, int n) {
        if (!silentIn) return false;
        silentCount += n;
        if (silentCount >= tailSamples) {
            idle = true;
            return true;
        }
        return false;
    }

    // After a block that was run: a non-silent input makes the stage running,
    // a silent one is counted. True when the stage has just turned idle.
    bool afterBlock(bool silentIn, int n) {
        if (!silentIn) {
            idle = false;
            silentCount = 0;
            return false;
        }
        return countSilent(true, n);
    }

    // Makes the stage idle outside a block; true when it was running.
    bool makeIdle() {
        silentCount = 0;
        if (idle) return false;
        idle = true;
        return true;
    }
};

}  // namespace Tolmer
