// The module's exported entry points.
#include "pluginterfaces/base/fplatform.h"
#include "sdk/ModuleHook.h"

extern "C" {

#if SMTG_OS_WINDOWS
SMTG_EXPORT_SYMBOL bool InitDll() { return true; }
SMTG_EXPORT_SYMBOL bool ExitDll() { return true; }
#else
// The host calls this once after loading the module, with the module's handle.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* /*sharedLibraryHandle*/) { return true; }
// The host calls this before it unloads the module.
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
#endif

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return Tolmer::getPluginFactory(); }

}  // extern "C"
