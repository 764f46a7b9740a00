// The platform's loader as the test host uses it: a module binary opened by
// path, its exported symbols, and the module entry and exit that a host calls
// (ModuleEntry/ModuleExit on Linux, InitDll/ExitDll on Windows). One
// implementation per platform: SharedLibraryPosix.cpp, SharedLibraryWindows.cpp.
#pragma once

#include <string>

namespace TestHost {

// The library, or null with the loader's message in `error`.
void* openLibrary(const std::string& path, std::string& error);
void closeLibrary(void* library);
// True while the binary at the path is mapped in this process (opened by
// anyone, or kept by the system).
bool libraryLoaded(const std::string& path);
void* librarySymbol(void* library, const char* name);
#if defined(_WIN32)
// The handle of the module that holds the symbol (null where none does), and
// whether a module has a window class of that name registered.
void* libraryHolding(const void* symbol);
bool windowClassRegistered(void* library, const wchar_t* name);
#endif

// The module entry's export name on this platform, and the call of it.
extern const char* const kModuleEntryName;
extern const char* const kModuleExitName;
bool enterModule(void* library);
void exitModule(void* library);

}  // namespace TestHost
