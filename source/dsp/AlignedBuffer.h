// An owned array of T, 32-byte aligned and zeroed when allocated. Allocation
// and release happen at set-up (kernel, block size, activation), never on the
// block path; the buffer is move-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Tolmer {

inline constexpr std::size_t kBufferAlignment = 32;

template <typename T>
class AlignedBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "AlignedBuffer holds plain values");

public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(int32_t count) { allocate(count); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept
        : ptr(std::exchange(other.ptr, nullptr)), count(std::exchange(other.count, 0)) {}
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        if (this != &other) {
            release();
            ptr = std::exchange(other.ptr, nullptr);
            count = std::exchange(other.count, 0);
        }
        return *this;
    }

    // Frees the old memory and allocates `newCount` zeroed values (none for a
    // count <= 0). Returns false, leaving the buffer empty, when memory runs out.
    bool allocate(int32_t newCount) {
        release();
        if (newCount <= 0) return true;
        // Round the byte size up to whole 32-byte lines so that vector loops may
        // touch the last line without leaving the allocation.
        const std::size_t bytes =
            (static_cast<std::size_t>(newCount) * sizeof(T) + kBufferAlignment - 1) &
            ~(kBufferAlignment - 1);
        void* p = ::operator new(bytes, std::align_val_t(kBufferAlignment), std::nothrow);
        if (p == nullptr) return false;
        std::memset(p, 0, bytes);
        ptr = static_cast<T*>(p);
        count = newCount;
        return true;
    }

    // Allocates `newCount` values and copies them from `source`.
    bool assign(const T* source, int32_t newCount) {
        if (!allocate(newCount)) return false;
        if (count > 0) std::memcpy(ptr, source, static_cast<std::size_t>(count) * sizeof(T));
        return true;
    }

    void release() {
        if (ptr != nullptr) ::operator delete(ptr, std::align_val_t(kBufferAlignment));
        ptr = nullptr;
        count = 0;
    }

    void clear() {
        if (count > 0) std::memset(ptr, 0, static_cast<std::size_t>(count) * sizeof(T));
    }

    T* data() { return ptr; }
    const T* data() const { return ptr; }
    int32_t size() const { return count; }
    bool empty() const { return ptr == nullptr; }
    T& operator[](int32_t i) { return ptr[i]; }
    const T& operator[](int32_t i) const { return ptr[i]; }

private:
    T* ptr = nullptr;
    int32_t count = 0;
};

}  // namespace Tolmer
