// The processor's status and bus words, which the controller reads.
#pragma once

#include <atomic>
#include <cstdint>

namespace Tolmer {

// Processor::status bits.
enum StatusBits : int32_t {
    kStatusSampleRateOk = 1,
};

// Processor::busFlags bits.
enum BusFlags : int32_t {
    kBusInputStereo = 1,
    kBusOutputStereo = 2,
};

// The bus word: the first block sets it on the audio thread when no bus
// arrangement came, while the editor reads it on the user-interface thread.
using BusFlagsWord = std::atomic<int32_t>;
// The status word: a set-up sets it on the host's thread, while the editor
// reads it on its own and the audio thread in its blocks.
using StatusWord = std::atomic<int32_t>;

}  // namespace Tolmer
