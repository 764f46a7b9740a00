#include "sdk/ModuleServices.h"

#include <atomic>

namespace Tolmer {

namespace {
std::atomic<void*> handle{nullptr};
}

void setModuleHandle(void* h) { handle.store(h); }
void* keptModuleHandle() { return handle.load(); }

}  // namespace Tolmer
