// The oversampling table: the factor an up-sampling setting gives at a host
// rate, by the band the host rate falls in.
#pragma once

#include <cstdint>

namespace Tolmer {

// Top of the host rate's band of the oversampling table.
inline int32_t oversamplingBandTop(int32_t hostRate) {
    if (hostRate <= 65536) return 65536;
    if (hostRate <= 131072) return 131072;
    return 262144;
}

// Oversampling factor for the up-sampling setting s (list index) at a host rate.
inline int32_t oversamplingFactorFor(int32_t hostRate, double s) {
    int32_t band;
    if (hostRate <= 65536)
        band = 0;
    else if (hostRate <= 131072)
        band = 1;
    else if (hostRate <= 262144)
        band = 2;
    else
        return 1;
    int32_t exponent;
    if (s == 1.0)
        exponent = 1;
    else if (s == 2.0)
        exponent = 2;
    else if (s == 3.0)
        exponent = 3;
    else
        return 1;
    exponent -= band;
    return exponent > 0 ? (1 << exponent) : 1;
}

}  // namespace Tolmer
