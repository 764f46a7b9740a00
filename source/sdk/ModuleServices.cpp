/*
 * Keeps the module's handle in an atomic and a mutex-guarded stack of at most eight exit releases:
 * releaseAtModuleExit pushes a function once, and runModuleExitReleases pops and calls them,
 * newest first, until the stack is empty.
 */
#include "sdk/ModuleServices.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace Tolmer {

namespace {

std::atomic<void*> handle{nullptr};

struct ExitReleases {
    std::mutex mutex;
    std::array<void (*)(), 8> functions{};
    std::size_t count = 0;
};
ExitReleases exitReleases;

}  // namespace

void setModuleHandle(void* h) { handle.store(h); }
void* keptModuleHandle() { return handle.load(); }

bool releaseAtModuleExit(void (*release)()) {
    if (!release) return false;
    std::lock_guard<std::mutex> lock(exitReleases.mutex);
    const auto held = exitReleases.functions.begin() + static_cast<std::ptrdiff_t>(exitReleases.count);
    // A function already held counts as held: it returns true and is not added a second time.
    if (std::find(exitReleases.functions.begin(), held, release) != held) return true;
    if (exitReleases.count == exitReleases.functions.size()) return false;
    exitReleases.functions[exitReleases.count++] = release;
    return true;
}

void runModuleExitReleases() {
    for (;;) {
        void (*release)() = nullptr;
        {
            // Taken one at a time: a release may hand in another.
            std::lock_guard<std::mutex> lock(exitReleases.mutex);
            if (exitReleases.count == 0) return;
            release = exitReleases.functions[--exitReleases.count];
        }
        // The call runs outside the lock, so a release that calls releaseAtModuleExit does not
        // deadlock.
        release();
    }
}

}  // namespace Tolmer
