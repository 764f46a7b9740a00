// Runs the amp circuit loop (C1987X<T>::processMain) for a fixed number of
// oversampled samples in one channel mode and prints that number: the program
// that scripts/count-amp-instructions.sh runs under callgrind, which counts
// the instructions of the loop alone (this machine has no hardware counters,
// and a count does not depend on the load of the machine).
//
// Arguments: float|double, the channel mode 0..8, the number of blocks of
// 1024 samples. Anything else (the benchmark test's flags) runs one block of
// each mode and type.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AmpBenchCircuit.h"
#include "dsp/WideVectors.h"

namespace {

template <typename T>
long run(int mode, int blocks) {
    Tolmer::bench::AmpBenchCircuit<T> circuit(mode);
    for (int b = 0; b < blocks; ++b) circuit.runBlock();
    return static_cast<long>(blocks) * Tolmer::bench::kAmpBlock;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("TOLMER_PLAIN")) Tolmer::allowWideVectors(false);
    if (argc == 4 && (!std::strcmp(argv[1], "float") || !std::strcmp(argv[1], "double"))) {
        const int mode = std::atoi(argv[2]);
        const int blocks = std::atoi(argv[3]);
        if (mode < 0 || mode > 8 || blocks < 1) return 2;
        const long samples = !std::strcmp(argv[1], "float") ? run<float>(mode, blocks) : run<double>(mode, blocks);
        std::printf("%ld\n", samples);
        return 0;
    }
    for (int mode = 0; mode <= 8; ++mode) {
        run<float>(mode, 1);
        run<double>(mode, 1);
    }
    return 0;
}
