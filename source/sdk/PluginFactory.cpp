/*
 * A plug-in factory with a fixed number of class slots. Each class is registered with a create
 * function; the three class-info calls list the classes by index, and createInstance makes one by
 * matching its class id. The reference count is atomic: tryAddRef takes a reference only while the
 * count is above zero, and release deletes the factory at zero.
 */
#include "sdk/PluginFactory.h"

#include <cstring>
#include <new>

namespace Steinberg {

PluginFactory::PluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

PluginFactory::~PluginFactory() = default;

bool PluginFactory::registerClass(const PClassInfo2& info, CreateFunction create) {
    // A null create function or a full table stores nothing.
    if (!create || classCount >= kMaxClasses) return false;
    classes[static_cast<size_t>(classCount)] = {info, create};
    ++classCount;
    return true;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info) return kInvalidArgument;
    if (index < 0 || index >= classCount) return kInvalidArgument;
    const PClassInfo2& src = classes[static_cast<size_t>(index)].info;
    *info = PClassInfo(src.cid, src.cardinality, src.category, src.name);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info) return kInvalidArgument;
    if (index < 0 || index >= classCount) return kInvalidArgument;
    std::memcpy(info, &classes[static_cast<size_t>(index)].info, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info) return kInvalidArgument;
    if (index < 0 || index >= classCount) return kInvalidArgument;
    *info = PClassInfoW();
    // The record is reset first, then fromAscii widens the narrow strings of the registered info.
    info->fromAscii(classes[static_cast<size_t>(index)].info);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (int32 i = 0; i < classCount; ++i) {
        const ClassEntry& entry = classes[static_cast<size_t>(i)];
        if (!FUnknownPrivate::iidEqual(entry.info.cid, cid)) continue;
        FUnknown* instance = nullptr;
        try {
            // Create gets no context; exceptions become result codes, so none crosses the
            // interface.
            instance = entry.create(nullptr);
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        } catch (...) {
            return kInternalError;
        }
        if (!instance) return kOutOfMemory;
        tresult result = instance->queryInterface(iid, obj);
        // The creation reference is dropped; on success the reference taken by queryInterface
        // keeps the object alive, and on failure this deletes it.
        instance->release();
        if (result != kResultOk) *obj = nullptr;
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    // No registered class has this id.
    return kNoInterface;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown* context) {
    // Held without a reference taken here.
    hostContext = context;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef() { return ++refCount; }

bool PluginFactory::tryAddRef() {
    uint32 count = refCount.load();
    // On failure compare_exchange_weak reloads count; once it reads zero, the factory is being
    // deleted and no reference is taken.
    while (count != 0)
        if (refCount.compare_exchange_weak(count, count + 1)) return true;
    return false;
}

uint32 PLUGIN_API PluginFactory::release() {
    uint32 count = --refCount;
    // The local count is returned, since the members are gone after the delete.
    if (count == 0) delete this;
    return count;
}

}  // namespace Steinberg
