// Runs the amp circuit loop (C1987X<T>::processMain) for a fixed number of
// oversampled samples in one channel mode and prints that number: the program
// that scripts/count-amp-instructions.sh runs under callgrind, which counts
// the instructions of the loop alone (this machine has no hardware counters,
// and a count does not depend on the load of the machine).
//
// Arguments: float|double, the channel mode (from 0) or "post" (the post
// shelves and the output fade, C1987X<T>::processPost, at the host rate), the
// number of blocks of 1024 samples, and optionally "ramping" (the knobs move
// so that the coefficient sets ramp all the time, AmpBenchCircuit.h); or
// "modes", which prints the mode names in order. Anything else (the
// benchmark test's flags) runs one block of each mode and type.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "AmpBenchCircuit.h"
#include "dsp/WideVectors.h"
#include "params/ParameterDefinitions.h"

namespace {

// mode -1: the post stage.
template <typename T>
long run(int mode, int blocks, bool ramping) {
    Tolmer::bench::AmpBenchCircuit<T> circuit(mode < 0 ? 0 : mode);
    for (int b = 0; b < blocks; ++b) {
        if (mode < 0) {
            circuit.runPost(ramping);
        } else if (ramping) {
            circuit.runBlockRamping();
        } else {
            circuit.runBlock();
        }
    }
    return static_cast<long>(blocks) * Tolmer::bench::kAmpBlock;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("TOLMER_PLAIN")) Tolmer::allowWideVectors(false);
    if (argc == 2 && !std::strcmp(argv[1], "modes")) {
        // The mode names in mode order, without their blanks.
        for (std::string_view name : Tolmer::chModeNames) {
            for (char c : name)
                if (c != ' ') std::putchar(c);
            std::putchar('\n');
        }
        return 0;
    }
    if ((argc == 4 || argc == 5) && (!std::strcmp(argv[1], "float") || !std::strcmp(argv[1], "double"))) {
        const int mode = !std::strcmp(argv[2], "post") ? -1 : std::atoi(argv[2]);
        const int blocks = std::atoi(argv[3]);
        const bool ramping = argc == 5 && !std::strcmp(argv[4], "ramping");
        if (mode < -1 || mode >= Tolmer::kNumChannelModes || blocks < 1 || (argc == 5 && !ramping)) return 2;
        const long samples = !std::strcmp(argv[1], "float") ? run<float>(mode, blocks, ramping)
                                                            : run<double>(mode, blocks, ramping);
        std::printf("%ld\n", samples);
        return 0;
    }
    for (int mode = -1; mode < Tolmer::kNumChannelModes; ++mode) {
        for (bool ramping : {false, true}) {
            run<float>(mode, 1, ramping);
            run<double>(mode, 1, ramping);
        }
    }
    return 0;
}
