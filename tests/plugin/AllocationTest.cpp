// No block allocates: every allocation through operator new is counted while
// blocks run with parameter changes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sdk/ModuleHook.h"
#include "support/Portable.h"
#include "support/Sanitizers.h"
#include "support/TestHost.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The address sanitizer brings its own operator new; the count is taken in
// the ordinary build.
#if TOLMER_ADDRESS_SANITIZER
#define TOLMER_COUNTS_ALLOCATIONS 0
#else
#define TOLMER_COUNTS_ALLOCATIONS 1

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

// The aligned forms (the FIR engines' buffers) are counted as well.
void* operator new(std::size_t size, std::align_val_t align) {
    if (counting) ++allocations;
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = TestHost::alignedAlloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return operator new(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p, std::align_val_t) noexcept { TestHost::alignedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { TestHost::alignedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { TestHost::alignedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { TestHost::alignedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { TestHost::alignedFree(p); }
#endif

using namespace TestHost;

namespace {

// The plug-in whose allocations the replacements above see. On Windows the
// module carries its own runtime, and so its own operator new, which this
// program's replacement never sees: there the objects come from the same
// libraries linked into this program.
struct CountedPlugin {
#if defined(_WIN32)
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
#else
    Module module;
    IPluginFactory* factory = module.factory();
#endif
    Plugin plugin{factory};
};

}  // namespace

template <typename T>
void runBlocks(Plugin& plugin, int32 sampleSize) {
    if (!TOLMER_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are counted in the build without sanitizers";
    ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(plugin.setup(48000.0, sampleSize, 256), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    AudioBlock<T> block(2, 2, 256);
    block.generate([](int32, int32 i) { return static_cast<T>(0.2 * ((i % 50) - 25) / 25.0); });
    // Deferred settings that change FIR kernels are applied on the audio
    // thread at the bottom of the change fade.
    ParameterChanges changes[6];
    changes[0].add(15, 0.9);  // direct
    changes[0].add(6, 0.7);   // ramped
    changes[1].add(4, 0.0);   // deferred: up-sampling off, under the change fade
    changes[1].add(12, 0.5);  // topology
    changes[2].add(4, 1.0);   // up-sampling "352.8/384kHz": longer kernels
    changes[3].add(85, 1.0);  // SRC phase: linear
    changes[4].add(0x70727374, 3.0 / 23.0);
    changes[5].add(1, 1.0);  // bypass
    // The host takes output changes: the program's values go out in its block.
    size_t sent = 0;
    plugin.outputChange = [&sent](ParamID, ParamValue) { ++sent; };
    allocations = 0;
    counting = true;
    for (int i = 0; i < 90; ++i) plugin.process(block, i % 15 == 0 ? &changes[i / 15] : nullptr);
    block.fillInput(T(0));
    for (int i = 0; i < 10; ++i) plugin.process(block);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(sent, 50u);
}

// The count sees what the module allocates.
TEST(AllocationTest, CountSeesTheModulesAllocations) {
    if (!TOLMER_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are counted in the build without sanitizers";
    CountedPlugin subject;
    ASSERT_TRUE(subject.factory);
    PClassInfo info;
    ASSERT_EQ(subject.factory->getClassInfo(1, &info), kResultOk);
    void* obj = nullptr;
    allocations = 0;
    counting = true;
    subject.factory->createInstance(reinterpret_cast<FIDString>(info.cid), IEditController::iid, &obj);
    counting = false;
    ASSERT_NE(obj, nullptr);
    static_cast<IEditController*>(obj)->release();
    EXPECT_GT(allocations.load(), 0);
}

TEST(AllocationTest, BlocksDoNotAllocateFloat) {
    CountedPlugin subject;
    ASSERT_TRUE(subject.plugin.ok());
    runBlocks<float>(subject.plugin, kSample32);
}

TEST(AllocationTest, BlocksDoNotAllocateDouble) {
    CountedPlugin subject;
    ASSERT_TRUE(subject.plugin.ok());
    runBlocks<double>(subject.plugin, kSample64);
}
