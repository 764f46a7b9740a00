// TOLMER_ADDRESS_SANITIZER: 1 in a build with the address sanitizer (GCC says
// so by a macro, clang by a feature), else 0.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TOLMER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLMER_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(TOLMER_ADDRESS_SANITIZER)
#define TOLMER_ADDRESS_SANITIZER 0
#endif
