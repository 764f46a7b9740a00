// The module's factory: its vendor record, the processor and controller
// classes, and the functions that create their instances.
#pragma once

#include <string>

#include "pluginterfaces/base/ipluginbase.h"
#include "sdk/ModuleHook.h"

namespace Steinberg {
namespace Vst {

// Each returns a new object with one reference, or throws std::bad_alloc.
FUnknown* createProcessorInstance(void* context);
FUnknown* createControllerInstance(void* context);

}  // namespace Vst
}  // namespace Steinberg

namespace Tolmer {

inline constexpr const char* kVendorName = "Omvira";
inline constexpr const char* kVendorUrl = "https://www.omvira.com";
inline constexpr const char* kVendorEmail = "mailto:support@omvira.com";
inline constexpr const char* kClassVersion = "1.0.3.11";
inline constexpr const char* kClassSdkVersion = "VST 3.8.0";
inline constexpr const char* kSubCategories = "Fx|Distortion";

// "Tolmer (64 bit)" on a 64-bit build, "Tolmer (32 bit)" on a 32-bit one.
std::string processorClassName();
std::string controllerClassName();

// getPluginFactory(), the module's one factory, is the hook that sdk/ModuleHook.h
// declares for the module entry; it is defined with the factory.

}  // namespace Tolmer
