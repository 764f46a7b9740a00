/*
 * Maps the host's loader calls onto the Win32 module functions, turning UTF-8 paths into UTF-16
 * first; besides opening, symbol lookup, entry and exit, it finds which module holds an address
 * and asks whether a module has registered a window class.
 */
#include <windows.h>

#include <string>

#include "support/SharedLibrary.h"

namespace TestHost {

const char* const kModuleEntryName = "InitDll";
const char* const kModuleExitName = "ExitDll";

namespace {

std::wstring widePath(const std::string& path) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // The length includes the terminating null; when the conversion fails the string holds just
    // one null, so the wide path is empty.
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    return wide;
}

}  // namespace

void* openLibrary(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryW(widePath(path).c_str());
    if (!library) error = "LoadLibraryW failed with error " + std::to_string(GetLastError()) + " for " + path;
    return reinterpret_cast<void*>(library);
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

bool libraryLoaded(const std::string& path) { return GetModuleHandleW(widePath(path).c_str()) != nullptr; }

void* librarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* libraryHolding(const void* symbol) {
    HMODULE library = nullptr;
    // UNCHANGED_REFCOUNT leaves the module's count as it was, so no FreeLibrary is owed for the
    // handle returned.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(symbol), &library))
        return nullptr;
    return reinterpret_cast<void*>(library);
}

bool windowClassRegistered(void* library, const wchar_t* name) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(static_cast<HMODULE>(library), name, &info) != FALSE;
}

bool enterModule(void* library) {
    // Unlike the Linux entry, InitDll takes no argument; a missing export counts as failure.
    auto entry = reinterpret_cast<bool (*)()>(librarySymbol(library, kModuleEntryName));
    return entry && entry();
}

void exitModule(void* library) {
    if (auto exit = reinterpret_cast<bool (*)()>(librarySymbol(library, kModuleExitName))) exit();
}

}  // namespace TestHost
