/*
 * Answers whether the 256-bit paths may run: the CPU check runs once, on the first call, and its
 * result is kept, while the allow flag can be changed at any time.
 */
#include "dsp/WideVectors.h"

#include <atomic>

namespace Tolmer {

namespace {

std::atomic<bool> wideAllowed{true};

bool cpuHasAvx2Fma() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace

bool wideVectorsAvailable() {
    static const bool cpu = cpuHasAvx2Fma();
    return cpu && wideAllowed.load(std::memory_order_relaxed);
}

void allowWideVectors(bool allow) { wideAllowed.store(allow, std::memory_order_relaxed); }

}  // namespace Tolmer
