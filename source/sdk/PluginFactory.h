// The module's class factory: a vendor record and a short list of classes,
// each with the function that creates its instances.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <array>
#include <atomic>

namespace Steinberg {

class PluginFactory : public IPluginFactory3 {
public:
    // Creates a new object with one reference and returns its FUnknown, or
    // null. May throw std::bad_alloc; the factory catches it.
    using CreateFunction = FUnknown* (*)(void* context);

    static constexpr int32 kMaxClasses = 4;

    explicit PluginFactory(const PFactoryInfo& info);
    virtual ~PluginFactory();

    // Registers one class; false when the list is full or the arguments are bad.
    bool registerClass(const PClassInfo2& info, CreateFunction create);

    //--- IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
    int32 PLUGIN_API countClasses() SMTG_OVERRIDE { return classCount; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) SMTG_OVERRIDE;
    //--- IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;
    //--- IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
    tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

    //--- FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    uint32 PLUGIN_API release() SMTG_OVERRIDE;

    // Adds a reference unless the count has reached zero (the factory is
    // being destroyed); true when one was added.
    bool tryAddRef();


private:
    struct ClassEntry {
        PClassInfo2 info;
        CreateFunction create = nullptr;
    };

    PFactoryInfo factoryInfo;
    std::array<ClassEntry, kMaxClasses> classes{};
    int32 classCount = 0;
    IPtr<FUnknown> hostContext;
    std::atomic<uint32> refCount{1};
};

}  // namespace Steinberg
