// The module's view of itself, in a test program that links the libraries:
// the handle the module entry keeps, the folder of the binary the code is in,
// and the resources built into it (the Windows build of this program carries
// the module's resource script; Linux keeps the bitmaps as files).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "sdk/ModuleServices.h"
#include "support/PanelBitmaps.h"

namespace fs = std::filesystem;

namespace {

fs::path programPath() {
#if defined(_WIN32)
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return fs::path(path);
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

}  // namespace

TEST(ModuleServices, KeepsTheHandleTheEntryGives) {
    int stand_in = 0;
    Tolmer::setModuleHandle(&stand_in);
    EXPECT_EQ(Tolmer::keptModuleHandle(), &stand_in);
    Tolmer::setModuleHandle(nullptr);
    EXPECT_EQ(Tolmer::keptModuleHandle(), nullptr);
}

TEST(ModuleServices, FolderIsThatOfTheBinaryHoldingTheCode) {
    const std::string folder = Tolmer::moduleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::equivalent(fs::u8path(folder), programPath().parent_path())) << folder;
}

TEST(ModuleServices, ResourcesByName) {
    for (const char* missing : {"missing.png", "", static_cast<const char*>(nullptr)}) {
        const Tolmer::ModuleResource none = Tolmer::moduleResource(missing);
        EXPECT_EQ(none.data, nullptr);
        EXPECT_EQ(none.size, 0u);
    }
    for (const TestHost::PanelBitmap& b : TestHost::kPanelBitmaps) {
        const Tolmer::ModuleResource bitmap = Tolmer::moduleResource((std::string(b.name) + ".png").c_str());
#if defined(_WIN32)
        EXPECT_EQ(TestHost::pngSize(bitmap.data, bitmap.size), std::make_pair(b.width, b.height)) << b.name;
#else
        // The Linux module reads Contents/Resources instead.
        EXPECT_EQ(bitmap.data, nullptr) << b.name;
#endif
    }
}

namespace {

std::string exitOrder;
void releaseA() { exitOrder += "a"; }
void releaseC() { exitOrder += "c"; }
void releaseB() {
    exitOrder += "b";
    // A release may hand in another (something it used made anew).
    Tolmer::releaseAtModuleExit(&releaseC);
}

}  // namespace

TEST(ModuleServices, ReleasesRunAtModuleExitNewestFirstAndOnce) {
    exitOrder.clear();
    EXPECT_TRUE(Tolmer::releaseAtModuleExit(&releaseA));
    EXPECT_TRUE(Tolmer::releaseAtModuleExit(&releaseB));
    EXPECT_TRUE(Tolmer::releaseAtModuleExit(&releaseA));  // held once
    EXPECT_FALSE(Tolmer::releaseAtModuleExit(nullptr));
    Tolmer::runModuleExitReleases();
    EXPECT_EQ(exitOrder, "bca");
    // Forgotten once run: a second exit releases nothing.
    Tolmer::runModuleExitReleases();
    EXPECT_EQ(exitOrder, "bca");
}
