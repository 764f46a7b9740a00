// TOLMER_ALWAYS_INLINE: a per-sample operation of a hot loop, inlined into
// the loop whatever the compiler's size estimate says.
#pragma once

#if defined(__GNUC__)
#define TOLMER_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TOLMER_ALWAYS_INLINE inline
#endif
