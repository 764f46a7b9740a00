// The processor's status and bus words, which the controller reads.
#pragma once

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

}  // namespace Tolmer
