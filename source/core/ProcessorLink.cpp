/*
 * Keeps a module-wide list of live controllers, guarded by one mutex, and pairs each processor end
 * with at most one controller through their `peer` pointers. `link` finds a controller among the
 * live ones by its address and first breaks any earlier pair on both sides. `removeController` and
 * the `unlink` calls clear both sides' pointers. References to the other side are taken under the
 * same lock through `tryAddReference`, so an object whose count has reached zero is never handed
 * out.
 */
#include "core/ProcessorLink.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/Controller.h"

namespace Steinberg {
namespace Vst {

namespace {

// The mutex guards both the live list and every `peer` pointer and handed-over word pointer.
struct Registry {
    std::mutex mutex;
    std::vector<Controller*> live;
};

// A function-local static is built on first use, and the language makes that first construction
// thread-safe.
Registry& registry() {
    static Registry r;
    return r;
}

bool contains(const std::vector<Controller*>& live, const Controller* c) {
    return std::find(live.begin(), live.end(), c) != live.end();
}

}  // namespace

uint32 LinkCounted::releaseReference() {
    // `fetch_sub` returns the count before the decrement, so `left` is the count after it: 1
    // becomes 0, and the object is destroyed.
    const int32 left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // With the count parked far below zero, `tryAddReference` refuses it, and an add and
        // release made during destruction never bring the count back to zero.
        references.store(kDestroying, std::memory_order_relaxed);
        delete this;
    }
    return static_cast<uint32>(left);
}

bool LinkCounted::tryAddReference() {
    int32 count = references.load(std::memory_order_relaxed);
    // A failed compare-exchange reloads `count`, so the loop retries with the fresh value and
    // gives up once it sees zero or the negative destroying count.
    while (count > 0)
        if (references.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
    return false;
}

void ProcessorLink::breakPair(ProcessorLinkEnd* processor, Controller* controller) {
    if (processor) processor->peer = nullptr;
    if (controller) {
        controller->peer = nullptr;
        // The handed-over words belong to the processor, so they go with the link.
        controller->processorBusFlags = nullptr;
        controller->processorStatus = nullptr;
    }
}

void ProcessorLink::addController(Controller* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Adding the same controller twice leaves a single entry.
    if (!contains(r.live, controller)) r.live.push_back(controller);
}

void ProcessorLink::removeController(Controller* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // `peer` may be null here; `breakPair` skips a null side.
    breakPair(controller->peer, controller);
    r.live.erase(std::remove(r.live.begin(), r.live.end(), controller), r.live.end());
}

bool ProcessorLink::link(ProcessorLinkEnd* processor, int64 address) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Controller* target = nullptr;
    for (Controller* c : r.live)
        if (static_cast<int64>(reinterpret_cast<std::uintptr_t>(c)) == address) target = c;
    if (!target) return false;
    // An existing pair is kept as it is.
    if (processor->peer == target && target->peer == processor) return true;
    // Both sides' old partners lose their pointers, so no stale half-link remains.
    breakPair(processor, processor->peer);
    breakPair(target->peer, target);
    processor->peer = target;
    target->peer = processor;
    return true;
}

void ProcessorLink::unlink(ProcessorLinkEnd* processor) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    breakPair(processor, processor->peer);
}

void ProcessorLink::unlink(Controller* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    breakPair(controller->peer, controller);
}

bool ProcessorLink::isLive(const Controller* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return contains(r.live, controller);
}

LinkedRef<Controller> ProcessorLinkEnd::linkedController() const { return ProcessorLink::controllerOf(*this); }

LinkedRef<Controller> ProcessorLink::controllerOf(const ProcessorLinkEnd& processor) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return LinkedRef<Controller>(processor.peer);
}

LinkedRef<ProcessorLinkEnd> ProcessorLink::processorOf(const Controller& controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return LinkedRef<ProcessorLinkEnd>(controller.peer);
}

void ProcessorLink::handOverWords(const ProcessorLinkEnd& processor, const Tolmer::BusFlagsWord* busFlags,
                                  const Tolmer::StatusWord* status, bool processing) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Controller* controller = processor.peer;
    if (!controller) return;
    // Words the controller already holds are kept; bit 0 of `processingFlags` records that
    // processing started.
    if (!controller->processorBusFlags) controller->processorBusFlags = busFlags;
    if (!controller->processorStatus) controller->processorStatus = status;
    if (processing) controller->processingFlags |= 1;
}

}  // namespace Vst
}  // namespace Steinberg
