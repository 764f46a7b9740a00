/*
 * Maps the host's loader calls onto dlopen and dlsym: libraries are opened with every symbol bound
 * at once and kept out of the global namespace, and the entry and exit are found by the export
 * names below.
 */
#include <dlfcn.h>

#include "support/SharedLibrary.h"

namespace TestHost {

const char* const kModuleEntryName = "ModuleEntry";
const char* const kModuleExitName = "ModuleExit";

void* openLibrary(const std::string& path, std::string& error) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* e = dlerror();
        error = e ? e : "dlopen failed";
    }
    return library;
}

void closeLibrary(void* library) { dlclose(library); }

bool libraryLoaded(const std::string& path) {
    // RTLD_NOLOAD never loads anything; the handle it returns still counts, so it is closed at
    // once.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library) dlclose(library);
    return library != nullptr;
}

void* librarySymbol(void* library, const char* name) { return dlsym(library, name); }

bool enterModule(void* library) {
    auto entry = reinterpret_cast<bool (*)(void*)>(librarySymbol(library, kModuleEntryName));
    return entry && entry(library);
}

void exitModule(void* library) {
    if (auto exit = reinterpret_cast<bool (*)()>(librarySymbol(library, kModuleExitName))) exit();
}

}  // namespace TestHost
