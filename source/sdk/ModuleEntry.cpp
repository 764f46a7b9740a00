// The module's exported entry points.
#include "pluginterfaces/base/fplatform.h"
#include "sdk/ModuleHook.h"
#include "sdk/ModuleServices.h"

#if SMTG_OS_WINDOWS
#include <windows.h>

// The loader hands the module its instance handle, kept for the module's
// resources and folder. The names exported are those of sdk/exports*.def.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        Tolmer::setModuleHandle(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" {
// The host calls InitDll after loading the module and ExitDll before it
// unloads it.
bool InitDll() { return true; }
bool ExitDll() { return true; }
// Exported as GetPluginFactory (and on 32-bit as _GetPluginFactory@0). The
// function has a name of its own: the SDK declares GetPluginFactory for
// export, which on 32-bit would add its stdcall name GetPluginFactory@0.
Steinberg::IPluginFactory* PLUGIN_API moduleGetPluginFactory() { return Tolmer::getPluginFactory(); }
}  // extern "C"

#else

extern "C" {
// The host calls this once after loading the module, with the module's handle.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle) {
    Tolmer::setModuleHandle(sharedLibraryHandle);
    return true;
}
// The host calls this before it unloads the module.
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return Tolmer::getPluginFactory(); }
}  // extern "C"

#endif
