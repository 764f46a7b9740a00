// What the module knows of itself as a loaded library: its handle (kept by
// the module entry), the folder its binary lies in, the resources built
// into it, and what is released when it exits. One implementation per platform (ModuleServicesWindows.cpp,
// ModuleServicesPosix.cpp), chosen at build time.
#pragma once

#include <cstddef>
#include <string>

namespace Tolmer {

// The handle the module entry received (DllMain's instance on Windows, the
// handle passed to ModuleEntry elsewhere); null before the entry ran or when
// the code runs outside a loaded module.
void setModuleHandle(void* handle);
void* keptModuleHandle();

// The folder of the binary this code is part of (the module, or a program
// that links the libraries directly), as a UTF-8 path without a trailing
// separator; empty when the system cannot tell.
std::string moduleFolder();

// A resource built into that binary, by name ("panel.png"): its bytes, which
// stay valid while the binary is loaded. Empty (data null, size 0) when there
// is none of that name or the platform keeps its resources as files
// (Contents/Resources beside the Linux module).
struct ModuleResource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};
ModuleResource moduleResource(const char* name);

// What a layer made once for the module's life and must release before the
// module is unloaded (the Windows editor's drawing factories): `release`
// runs when the module exits (ModuleExit, ExitDll, which a host calls
// before unloading the module; never from the loader's own unload, where a
// release could wait on the loader's lock or call into libraries already
// gone), on the thread that exits it, newest first, once. A later use makes
// the thing again and hands its release here again. The same function is
// held once; false when no more can be held (a few are).
bool releaseAtModuleExit(void (*release)());
// Runs the releases held, and forgets them: the module entry's exit.
void runModuleExitReleases();

}  // namespace Tolmer
