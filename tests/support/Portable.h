// The few C library calls the tests use that glibc and the Windows runtime
// spell differently.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace TestHost {

// Sets or removes an environment variable of this process.
inline void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void unsetEnvironment(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

// A block of `size` bytes (a multiple of `alignment`) on an `alignment`
// boundary, released with alignedFree; null when there is no memory.
inline void* alignedAlloc(std::size_t alignment, std::size_t size) {
#if defined(_WIN32)
    return _aligned_malloc(size, alignment);
#else
    return std::aligned_alloc(alignment, size);
#endif
}

inline void alignedFree(void* p) {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace TestHost
