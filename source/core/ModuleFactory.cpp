/*
 * Builds the module's plug-in factory on demand and registers the processor and controller classes
 * with their creation functions. A mutex-guarded pointer remembers the live factory so later calls
 * reuse it, and the factory's destructor clears that pointer so the next call builds a fresh one.
 */
#include "core/ModuleFactory.h"

#include <mutex>
#include <new>

#include "core/PluginIds.h"
#include "core/Processor.h"
#include "core/TolmerController.h"
#include "sdk/PluginFactory.h"

namespace Steinberg {
namespace Vst {

FUnknown* createProcessorInstance(void* /*context*/) {
    // Processor is 32-byte aligned; new takes the aligned path and frees the
    // block if the constructor throws.
    auto* processor = new Processor();
    return static_cast<IAudioProcessor*>(processor);
}

FUnknown* createControllerInstance(void* /*context*/) {
    auto* controller = new TolmerController();
    return static_cast<IEditController*>(controller);
}

}  // namespace Vst
}  // namespace Steinberg

namespace Tolmer {

namespace {

std::string className(const char* suffix) {
    // The suffix follows the closing parenthesis directly, so the controller's name on a 64-bit
    // build is "Tolmer (64 bit)Controller".
    return std::string("Tolmer (") + std::to_string(sizeof(void*) * 8) + " bit)" + suffix;
}

class ModuleFactory;

std::mutex factoryMutex;
ModuleFactory* moduleFactory = nullptr;

class ModuleFactory : public Steinberg::PluginFactory {
public:
    using PluginFactory::PluginFactory;
    ~ModuleFactory() override {
        std::lock_guard<std::mutex> lock(factoryMutex);
        // Cleared only while it still points here, under the mutex getPluginFactory takes, so a
        // newer factory's pointer is left alone.
        if (moduleFactory == this) moduleFactory = nullptr;
    }
};

}  // namespace

std::string processorClassName() { return className(""); }
std::string controllerClassName() { return className("Controller"); }

Steinberg::IPluginFactory* getPluginFactory() {
    using namespace Steinberg;
    try {
        std::lock_guard<std::mutex> lock(factoryMutex);
        // Reused only when tryAddRef succeeds; otherwise a new factory is built and replaces the
        // pointer.
        if (moduleFactory && moduleFactory->tryAddRef()) return moduleFactory;

        // The static class records are built on the first call only, and each later factory
        // registers the same records.
        static const PClassInfo2 processorClass(
            Vst::kProcessorUID, PClassInfo::kManyInstances, kVstAudioEffectClass, processorClassName().c_str(),
            Vst::kDistributable, kSubCategories, "", kClassVersion, kClassSdkVersion);
        static const PClassInfo2 controllerClass(
            Vst::kControllerUID, PClassInfo::kManyInstances, kVstComponentControllerClass,
            controllerClassName().c_str(), 0, "", "", kClassVersion, kClassSdkVersion);

        auto* factory = new ModuleFactory(PFactoryInfo(kVendorName, kVendorUrl, kVendorEmail, PFactoryInfo::kUnicode));
        factory->registerClass(processorClass, &Vst::createProcessorInstance);
        factory->registerClass(controllerClass, &Vst::createControllerInstance);
        moduleFactory = factory;
        return factory;
    } catch (...) {
        // Any exception, such as a failed allocation, gives the host no factory instead of
        // escaping the module entry.
        return nullptr;
    }
}

}  // namespace Tolmer
