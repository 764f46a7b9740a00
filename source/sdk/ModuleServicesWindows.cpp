/*
 * Finds the module's folder and its built-in resources on Windows. Both start from thisModule,
 * which takes the handle kept by the module entry, or else the binary that holds this code.
 * moduleFolder turns the folder's path into UTF-8, and moduleResource reads a resource of type PNG
 * by name.
 */
#include <windows.h>

#include "sdk/ModuleServices.h"

namespace Tolmer {

namespace {

// The kept handle, or else the binary that holds this code (a test program
// that links the libraries directly has no module entry).
HMODULE thisModule() {
    if (void* kept = keptModuleHandle()) return static_cast<HMODULE>(kept);
    HMODULE self = nullptr;
    // FROM_ADDRESS finds the module that holds thisModule's own code; UNCHANGED_REFCOUNT takes no
    // reference, so the handle needs no freeing.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&thisModule), &self))
        return nullptr;
    return self;
}

std::string toUtf8(const wchar_t* text, int length) {
    // The first call, with no buffer, only asks for the size; the length is given, so no
    // terminator is counted and out is sized exactly.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

std::string moduleFolder() {
    HMODULE module = thisModule();
    if (!module) return {};
    // Long paths: grow the buffer until the name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the name was cut short; the buffer doubles from
        // MAX_PATH (260, 520, … 33280) and gives up once it has reached 32768.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return {};
    // The separator's index serves as the length, so the separator and file name are dropped:
    // "C:\x\a.vst3" gives "C:\x".
    return toUtf8(path.data(), static_cast<int>(separator));
}

ModuleResource moduleResource(const char* name) {
    HMODULE module = thisModule();
    if (!module || !name || !*name) return {};
    HRSRC info = FindResourceA(module, name, "PNG");
    if (!info) return {};
    HGLOBAL loaded = LoadResource(module, info);
    const DWORD size = SizeofResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data || size == 0) return {};
    return {static_cast<const unsigned char*>(data), size};
}

}  // namespace Tolmer
