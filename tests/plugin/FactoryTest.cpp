// The module as a host first sees it: exports, factory record, class list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/TestHost.h"

using namespace TestHost;

namespace {

// Pointer width in bits, so on a 64-bit build this gives "64" and the expected class names read
// "Tolmer (64 bit)".
std::string width() { return std::to_string(sizeof(void*) * 8); }

// Each test gets its own Module, and each test first asserts that it loaded before using its
// factory or symbols.
class FactoryTest : public ::testing::Test {
protected:
    Module module;
};

}  // namespace

TEST_F(FactoryTest, LoadsAndExportsTheEntryPoints) {
    ASSERT_TRUE(module.loaded()) << module.error();
#if defined(_WIN32)
    GTEST_SKIP() << "the Linux module's export names; WindowsModuleTest checks the DLL's export table";
#endif
    EXPECT_NE(module.symbol("ModuleEntry"), nullptr);
    EXPECT_NE(module.symbol("ModuleExit"), nullptr);
    EXPECT_NE(module.symbol("GetPluginFactory"), nullptr);
    EXPECT_EQ(module.symbol("InitDll"), nullptr);
    // Nothing of the module's own leaks out.
    EXPECT_EQ(module.symbol("_ZN6Tolmer16getPluginFactoryEv"), nullptr);
}

TEST_F(FactoryTest, FactoryRecordAndClassList) {
    ASSERT_TRUE(module.loaded()) << module.error();
    PFactoryInfo info;
    ASSERT_EQ(module.factory()->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Omvira");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_GT(std::strlen(info.url), 0u);
    EXPECT_GT(std::strlen(info.email), 0u);

    // The class info is read through IPluginFactory3, so the query for that interface must succeed
    // before any class is listed.
    FUnknownPtr<IPluginFactory3> factory(module.factory());
    ASSERT_TRUE(factory);
    // The processor must sit at index 0 and the controller at index 1; the index-based lookups
    // below and in the linked-classes test rely on that order.
    ASSERT_EQ(factory->countClasses(), 2);

    PClassInfo2 processor, controller;
    ASSERT_EQ(factory->getClassInfo2(0, &processor), kResultOk);
    ASSERT_EQ(factory->getClassInfo2(1, &controller), kResultOk);
    EXPECT_STREQ(processor.category, "Audio Module Class");
    EXPECT_EQ(std::string(processor.name), "Tolmer (" + width() + " bit)");
    EXPECT_STREQ(processor.subCategories, "Fx|Distortion");
    EXPECT_EQ(processor.classFlags, 1u);
    EXPECT_EQ(processor.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(processor.version, "1.0.3.11");
    EXPECT_STREQ(processor.sdkVersion, "VST 3.8.0");
    EXPECT_STREQ(processor.vendor, "");
    EXPECT_STREQ(controller.category, "Component Controller Class");
    EXPECT_EQ(std::string(controller.name), "Tolmer (" + width() + " bit)Controller");
    EXPECT_EQ(controller.classFlags, 0u);
    EXPECT_STREQ(controller.subCategories, "");
    EXPECT_FALSE(FUnknownPrivate::iidEqual(processor.cid, controller.cid));

    PClassInfoW wide;
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(wide.name[0], u'T');
    EXPECT_TRUE(FUnknownPrivate::iidEqual(wide.cid, processor.cid));
    // Index 2 is one past the two classes, and index -1 with a null info must also fail without
    // being written through.
    EXPECT_NE(factory->getClassInfo2(2, &processor), kResultOk);
    EXPECT_NE(factory->getClassInfo(-1, nullptr), kResultOk);
}

TEST_F(FactoryTest, LaterCallsShareTheFactory) {
    ASSERT_TRUE(module.loaded()) << module.error();
    auto getFactory = reinterpret_cast<GetFactoryProc>(module.symbol("GetPluginFactory"));
    // A second GetPluginFactory call must hand back the very object the module already holds, and
    // it takes one more reference on it.
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, module.factory());
    // addRef returns the new count n; one release drops back to n-1, and the last release must
    // give n-2, which drops both the test's extra reference and the second call's. For example, 3
    // then 2 then 1.
    const uint32 afterCall = again->addRef();
    again->release();
    EXPECT_EQ(again->release(), afterCall - 2);  // our extra one and the second call's one
}

TEST_F(FactoryTest, CreatesLinkedClassesAndRefusesOthers) {
    ASSERT_TRUE(module.loaded()) << module.error();
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ok());
    // The processor names the controller class of the list.
    TUID controllerCid;
    ASSERT_EQ(plugin.component->getControllerClassId(controllerCid), kResultOk);
    PClassInfo controller;
    module.factory()->getClassInfo(1, &controller);
    EXPECT_TRUE(FUnknownPrivate::iidEqual(controllerCid, controller.cid));
    // The processor object is 32-byte aligned.
    FUnknown* object = nullptr;
    // The FUnknown pointer is the object's base, so its address can be tested for alignment; the
    // reference it adds is released just after.
    ASSERT_EQ(plugin.component->queryInterface(FUnknown::iid, reinterpret_cast<void**>(&object)), kResultOk);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(object) % 32, 0u);
    object->release();
    FUnknownPtr<IProcessContextRequirements> requirements(plugin.component);
    EXPECT_TRUE(requirements);

    TUID unknown = {};
    // Preset to a non-null value so the test can see createInstance clear the out pointer when it
    // fails.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(module.factory()->createInstance(reinterpret_cast<FIDString>(unknown), IComponent::iid, &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The right class through an interface it does not have.
    EXPECT_NE(module.factory()->createInstance(reinterpret_cast<FIDString>(controllerCid), IComponent::iid, &obj),
              kResultOk);
    EXPECT_EQ(obj, nullptr);
}
