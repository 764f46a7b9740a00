// What a Windows host sees of the DLL beyond the factory: exactly the module
// entry points exported, no runtime DLL needed beside it, class names from
// the width it was built for, its version record and bitmaps as resources,
// and an editor view for the host's HWND.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "pluginterfaces/gui/iplugview.h"
#include "support/PanelBitmaps.h"
#include "support/TestHost.h"

using namespace TestHost;

namespace {

class WindowsModuleTest : public ::testing::Test {
protected:
    // FROM_ADDRESS finds the module that holds the address of InitDll, and UNCHANGED_REFCOUNT
    // leaves the load count alone, so no FreeLibrary is owed and `dll` stays valid only while
    // `module` keeps the library loaded.
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       reinterpret_cast<LPCWSTR>(module.symbol("InitDll")), &dll));
    }

    // The HMODULE is the base of the mapped image: the DOS header at that base gives, in e_lfanew,
    // the offset of the NT headers.
    const IMAGE_NT_HEADERS* headers() const {
        const auto* base = reinterpret_cast<const unsigned char*>(dll);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    }
    // Relative virtual addresses count from the loaded image base, not from file offsets, so base
    // plus rva is a valid pointer into the mapped module.
    template <typename T>
    const T* at(DWORD rva) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(dll) + rva);
    }
    const IMAGE_DATA_DIRECTORY& directory(int index) const { return headers()->OptionalHeader.DataDirectory[index]; }

    Module module;
    HMODULE dll = nullptr;
};

}  // namespace

TEST_F(WindowsModuleTest, ExportsOnlyTheModuleEntryPoints) {
    // An empty export directory would mean the host finds no entry points at all.
    const IMAGE_DATA_DIRECTORY& entry = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(entry.Size, 0u);
    const auto* exports = at<IMAGE_EXPORT_DIRECTORY>(entry.VirtualAddress);
    const auto* names = at<DWORD>(exports->AddressOfNames);
    std::set<std::string> exported;
    // Each entry of AddressOfNames is itself an RVA to a null-terminated name.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) exported.insert(at<char>(names[i]));
    std::set<std::string> expected = {"InitDll", "ExitDll", "GetPluginFactory"};
    // Hosts of the 32-bit module may look the factory up by its stdcall name.
    if (sizeof(void*) == 4) expected.insert("_GetPluginFactory@0");
    EXPECT_EQ(exported, expected);
    // With the names already equal, a function count above their number would mean an entry
    // reachable only by ordinal.
    EXPECT_EQ(exports->NumberOfFunctions, expected.size());
    if (sizeof(void*) == 4) {
        // The stdcall alias must resolve to the very same address as the plain name, not to a
        // second function.
        EXPECT_EQ(module.symbol("_GetPluginFactory@0"), module.symbol("GetPluginFactory"));
    }
}

TEST_F(WindowsModuleTest, NeedsNoRuntimeLibraryBesideIt) {
    const IMAGE_DATA_DIRECTORY& entry = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(entry.Size, 0u);
    int count = 0;
    // The import descriptors end with an all-zero entry, which is why a zero Name stops the walk.
    for (const auto* import = at<IMAGE_IMPORT_DESCRIPTOR>(entry.VirtualAddress); import->Name != 0; ++import) {
        std::string name = at<char>(import->Name);
        // Linkers write DLL names in any case, so they are lowered before the set lookup.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Only the system's own libraries (the editor's window, drawing and
        // text among them): the compiler's runtime is linked in.
        static const std::set<std::string> system{"kernel32.dll", "msvcrt.dll", "ole32.dll",  "user32.dll",
                                                  "advapi32.dll", "gdi32.dll",  "d2d1.dll",   "dwrite.dll",
                                                  "windowscodecs.dll"};
        // Names starting with api-ms-win- are the system's API sets and count as system libraries.
        EXPECT_TRUE(system.count(name) || name.rfind("api-ms-win-", 0) == 0) << name;
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST_F(WindowsModuleTest, ClassNamesFollowTheMachineTheModuleIsBuiltFor) {
    // Any machine but i386 or AMD64 fails here rather than picking a width.
    const WORD machine = headers()->FileHeader.Machine;
    ASSERT_TRUE(machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64) << machine;
    const std::string width = machine == IMAGE_FILE_MACHINE_I386 ? "32" : "64";
    PClassInfo processor, controller;
    // Index 0 is taken as the processor class and index 1 as the controller, whose name is the
    // processor's with "Controller" appended.
    ASSERT_EQ(module.factory()->getClassInfo(0, &processor), kResultOk);
    ASSERT_EQ(module.factory()->getClassInfo(1, &controller), kResultOk);
    EXPECT_EQ(std::string(processor.name), "Tolmer (" + width + " bit)");
    EXPECT_EQ(std::string(controller.name), "Tolmer (" + width + " bit)Controller");
}

TEST_F(WindowsModuleTest, VersionRecordIsTheClassVersion) {
    HRSRC info = FindResourceW(dll, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));  // RT_VERSION
    ASSERT_NE(info, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(dll, info)));
    const DWORD size = SizeofResource(dll, info);
    ASSERT_NE(bytes, nullptr);
    // The fixed record follows the key "VS_VERSION_INFO", on a 4-byte boundary.
    const VS_FIXEDFILEINFO* fixed = nullptr;
    // The bound keeps a whole VS_FIXEDFILEINFO inside the resource, and memcpy reads the signature
    // without relying on alignment.
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        DWORD signature;
        std::memcpy(&signature, bytes + at, sizeof signature);
        if (signature == 0xFEEF04BD) {
            fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(bytes + at);
            break;
        }
    }
    ASSERT_NE(fixed, nullptr);
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    PClassInfo2 processor;
    FUnknownPtr<IPluginFactory2> factory(module.factory());
    ASSERT_TRUE(factory);
    ASSERT_EQ(factory->getClassInfo2(0, &processor), kResultOk);
    EXPECT_EQ(version, processor.version);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
}

TEST_F(WindowsModuleTest, BitmapsAreResourcesOfTheModule) {
    for (const PanelBitmap& b : kPanelBitmaps) {
        for (uint32_t scale : {1u, 2u}) {
            const std::string name = std::string(b.name) + (scale == 2 ? "@2x.png" : ".png");
            HRSRC info = FindResourceA(dll, name.c_str(), "PNG");
            ASSERT_NE(info, nullptr) << name;
            const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(dll, info)));
            EXPECT_EQ(pngSize(bytes, SizeofResource(dll, info)), std::make_pair(scale * b.width, scale * b.height))
                << name;
        }
    }
}

// The view is only created, queried and released, never attached; it must accept HWND and refuse
// the X11 embed type.
TEST_F(WindowsModuleTest, EditorViewOpensOnAnHWND) {
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ok());
    IPlugView* view = plugin.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
    view->release();
}
