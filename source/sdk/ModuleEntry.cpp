// The module's exported entry points.
#include <atomic>

#include "pluginterfaces/base/fplatform.h"
#include "sdk/ModuleHook.h"
#include "sdk/ModuleServices.h"

namespace {

// Entries not yet exited: a host may enter the module more than once (one
// handle per use) and exit it as often; what the module made for its life
// is released at the last exit, or at an exit without an entry.
std::atomic<int> entries{0};

void enter() { ++entries; }

void exitOnce() {
    if (--entries > 0) return;
    entries = 0;
    Tolmer::runModuleExitReleases();
}

}  // namespace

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
// unloads it: what the module made for its life is released there, and made
// again on its next use should the host go on using the module.
bool InitDll() {
    enter();
    return true;
}
bool ExitDll() {
    exitOnce();
    return true;
}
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
    enter();
    return true;
}
// The host calls this before it unloads the module: what the module made
// for its life is released, and made again on its next use.
SMTG_EXPORT_SYMBOL bool ModuleExit() {
    exitOnce();
    return true;
}
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return Tolmer::getPluginFactory(); }
}  // extern "C"

#endif
