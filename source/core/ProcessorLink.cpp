#include "core/ProcessorLink.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/Controller.h"

namespace Steinberg {
namespace Vst {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<Controller*> live;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool contains(const std::vector<Controller*>& live, const Controller* c) {
    return std::find(live.begin(), live.end(), c) != live.end();
}

// Caller holds the registry mutex.
void breakPair(ProcessorLinkEnd* processor, Controller* controller) {
    if (processor) processor->controller = nullptr;
    if (controller) {
        controller->linkedProcessor = nullptr;
        controller->processorBusFlags = nullptr;
        controller->processorStatus = nullptr;
    }
}

}  // namespace

void ProcessorLink::addController(Controller* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!contains(r.live, controller)) r.live.push_back(controller);
}

void ProcessorLink::removeController(Controller* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    breakPair(controller->linkedProcessor, controller);
    r.live.erase(std::remove(r.live.begin(), r.live.end(), controller), r.live.end());
}

bool ProcessorLink::link(ProcessorLinkEnd* processor, int64 address) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Controller* target = nullptr;
    for (Controller* c : r.live)
        if (static_cast<int64>(reinterpret_cast<std::uintptr_t>(c)) == address) target = c;
    if (!target) return false;
    if (processor->controller == target && target->linkedProcessor == processor) return true;
    breakPair(processor, processor->controller);
    breakPair(target->linkedProcessor, target);
    processor->controller = target;
    target->linkedProcessor = processor;
    return true;
}

void ProcessorLink::unlink(ProcessorLinkEnd* processor) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    breakPair(processor, processor->controller);
}

void ProcessorLink::unlink(Controller* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    breakPair(controller->linkedProcessor, controller);
}

bool ProcessorLink::isLive(const Controller* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return contains(r.live, controller);
}

}  // namespace Vst
}  // namespace Steinberg
