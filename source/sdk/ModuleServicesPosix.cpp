#include <dlfcn.h>

#include "sdk/ModuleServices.h"

namespace Tolmer {

std::string moduleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || !info.dli_fname) return {};
    const std::string path(info.dli_fname);
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The Linux module reads its bitmaps from the bundle's Contents/Resources.
ModuleResource moduleResource(const char* /*name*/) { return {}; }

}  // namespace Tolmer
