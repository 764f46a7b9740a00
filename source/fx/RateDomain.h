// The rate domains of the signal chain.
#pragma once

#include <cstdint>

namespace Tolmer {

enum RateDomain : int32_t {
    kDomainHost = 0,         // the host rate
    kDomainOversampled = 1,  // host rate x oversampling factor (1, 2, 4 or 8)
    kDomainInternal = 2,     // rate of the post stage and the cabinet
    kDomainAll = 3,          // all domains
};

}  // namespace Tolmer
