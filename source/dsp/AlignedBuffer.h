// An owned array of T, 32-byte aligned and zeroed when allocated. The buffer
// keeps its storage when it is allocated again with a size that fits, so a
// buffer reserved at activation can be re-sized later (a kernel change applied
// at the bottom of the change fade) without touching the heap. Move-only.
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
        : ptr(std::exchange(other.ptr, nullptr)),
          count(std::exchange(other.count, 0)),
          capacity(std::exchange(other.capacity, 0)) {}
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        if (this != &other) {
            release();
            ptr = std::exchange(other.ptr, nullptr);
            count = std::exchange(other.count, 0);
            capacity = std::exchange(other.capacity, 0);
        }
        return *this;
    }

    // Makes the buffer hold `newCount` zeroed values (none for a count <= 0).
    // Storage that is large enough is reused; otherwise the old memory is freed
    // and new memory allocated. Returns false, leaving the buffer empty, when
    // memory runs out.
    bool allocate(int32_t newCount) {
        if (newCount <= 0) {
            release();
            return true;
        }
        if (newCount > capacity) release();
        if (!reserve(newCount)) return false;
        count = newCount;
        std::memset(ptr, 0, storageBytes(count));
        return true;
    }

    // Makes room for `newCount` values; the size and the values held are kept.
    bool reserve(int32_t newCount) {
        if (newCount <= capacity) return true;
        void* p = ::operator new(storageBytes(newCount), std::align_val_t(kBufferAlignment), std::nothrow);
        if (p == nullptr) return false;
        std::memset(p, 0, storageBytes(newCount));
        if (count > 0) std::memcpy(p, ptr, static_cast<std::size_t>(count) * sizeof(T));
        const int32_t kept = count;
        release();
        ptr = static_cast<T*>(p);
        count = kept;
        capacity = newCount;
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
        capacity = 0;
    }

    void clear() {
        if (count > 0) std::memset(ptr, 0, static_cast<std::size_t>(count) * sizeof(T));
    }

    T* data() { return ptr; }
    const T* data() const { return ptr; }
    int32_t size() const { return count; }
    int32_t reserved() const { return capacity; }
    bool empty() const { return count == 0; }
    T& operator[](int32_t i) { return ptr[i]; }
    const T& operator[](int32_t i) const { return ptr[i]; }

private:
    // Whole 32-byte lines, so that vector loops may touch the last line
    // without leaving the allocation.
    static std::size_t storageBytes(int32_t n) {
        return (static_cast<std::size_t>(n) * sizeof(T) + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
    }

    T* ptr = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

}  // namespace Tolmer
