// What the module knows of itself as a loaded library: its handle (kept by
// the module entry), the folder its binary lies in, and the resources built
// into it. One implementation per platform (ModuleServicesWindows.cpp,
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

}  // namespace Tolmer
