// A host that unloads the plug-in's module when its last instance goes, and
// loads it again for the next (Carla does): five times in one process, the
// bundle's module loaded by its path, an instance created and played, its
// editor opened in a real window (XEmbed on the display on Linux, the
// host's HWND on Windows) and drawn, closed, the instance destroyed, the
// module exited and unloaded. This program links nothing of the plug-in:
// what the module loads (pango, cairo and GLib's types; Direct2D,
// DirectWrite, WIC) only the module has loaded, as in such a host.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pluginterfaces/gui/iplugview.h"
#include "support/SharedLibrary.h"
#include "support/TestHost.h"
#if defined(_WIN32)
#include "support/Win32HostWindow.h"
#endif

using namespace TestHost;

namespace {

constexpr int kCycles = 5;
constexpr uint32_t kHostWhite = 0xFFFFFFu;
const HostKind kHost{HostLocking::kNone, HostRunLoop::kContext, true};

#if defined(_WIN32)
using HostWindow = Win32HostWindow;
const FIDString kPlatformType = kPlatformTypeHWND;

// The module's window classes: its report timer's, its editor's run loop's,
// frame's and overlays'.
constexpr const wchar_t* kModuleClasses[] = {L"TolmerReportTimer", L"TolmerRunLoop", L"TolmerFrameWindow",
                                             L"TolmerOverlayWindow"};

// Stands for the procedure of a class that an earlier load of the module
// left registered: code that is no longer there.
int staleCalls = 0;
LRESULT CALLBACK staleProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ++staleCalls;
    return DefWindowProcW(window, message, wParam, lParam);
}

HostWindow* makeWindow() { return new Win32HostWindow(900, 650); }
// Runs the host's loop until the panel's corners show (`panel`), or the
// host's white again where they were.
bool shows(HostWindow& window, bool panel) {
    return window.pumpUntil([&] {
        const VSTGUI::PixelImage shown = window.capture();
        return shown.width > 715 && shown.height > 495 && (shown.at(5, 5) != kHostWhite) == panel &&
               (shown.at(715, 495) != kHostWhite) == panel;
    });
}
void embed(HostWindow&) {}
#else
using HostWindow = X11HostWindow;
const FIDString kPlatformType = kPlatformTypeX11EmbedWindowID;

HostWindow* makeWindow() { return new X11HostWindow(900, 650, Embedding::kXEmbed); }
bool shows(HostWindow& window, bool panel) {
    // Turns the run loop until it does (a turn waits for the display's
    // events): bounded, for a view that never draws.
    for (int round = 0; round < 500; ++round) {
        window.pump(1);
        if ((window.pixel(5, 5) != kHostWhite) == panel && (window.pixel(715, 495) != kHostWhite) == panel)
            return true;
    }
    return false;
}
// As Steinberg's sample host embeds: the client's _XEMBED_INFO read, the
// client mapped, activated and focused.
void embed(HostWindow& window) { EXPECT_TRUE(window.embed()); }
#endif

// The host's window for the plug-in, made once and kept to the end of the
// program (destroying one costs Wine seconds); the editor's windows in it go
// with each instance.
HostWindow& hostWindow() {
    static HostWindow* const window = makeWindow();
    return *window;
}

// Five cycles of load, play, (the editor opened and closed,) destroy and
// unload.
void fiveLoads(bool withEditor) {
    const std::string path = bundleBinaryPath();
    ASSERT_FALSE(libraryLoaded(path));
    HostWindow* window = withEditor ? &hostWindow() : nullptr;
    if (window) {
        ASSERT_TRUE(window->ok());
    }
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle + 1));
        {
            Module module(path);
            ASSERT_TRUE(module.loaded()) << module.error();
            ASSERT_TRUE(libraryLoaded(path));
            {
                Plugin plugin(module, kHost);
                ASSERT_TRUE(plugin.ok());
                ASSERT_EQ(plugin.setup(48000.0, kSample32, 256), kResultOk);
                plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo);
                ASSERT_EQ(plugin.start(), kResultOk);
                AudioBlock<float> block(2, 2, 256);
                block.fillInput(0.1f);
                ASSERT_EQ(plugin.process(block), kResultOk);
                EXPECT_TRUE(block.outputIsFinite());
                if (window) {
                    IPlugView* view = plugin.controller->createView("editor");
                    ASSERT_NE(view, nullptr);
                    ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
                    ASSERT_EQ(view->attached(window->parent(), kPlatformType), kResultOk);
                    embed(*window);
                    EXPECT_TRUE(shows(*window, true));
                    EXPECT_EQ(view->removed(), kResultOk);
                    EXPECT_TRUE(window->children().empty());
#if !defined(_WIN32)
                    // Nothing of the editor's stays on the host's run loop.
                    EXPECT_TRUE(window->plugFrame().runLoop.timers.empty());
                    EXPECT_TRUE(window->plugFrame().runLoop.handlers.empty());
#endif
                    EXPECT_TRUE(shows(*window, false));
                    view->setFrame(nullptr);
                    view->release();
                }
                plugin.idle();
                plugin.stop();
            }
        }
        // Exited and unloaded: nothing of the module stays mapped.
        EXPECT_FALSE(libraryLoaded(path));
    }
}

}  // namespace

TEST(ModuleReload, FiveLoadsEachWithTheEditorOpened) {
#if !defined(_WIN32)
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the editor's window needs an X server";
    holdDisplayOpen();
#endif
    fiveLoads(true);
}

// The same without the editor, as a host that only plays the plug-in uses
// it; it also runs where no editor can open (no X server; Wine through
// qemu-i386, see scripts/build-windows.sh).
TEST(ModuleReload, FiveLoadsPlayedWithoutTheEditor) { fiveLoads(false); }

#if defined(_WIN32)
// The module's classes left registered by an earlier load (a host that
// unloaded it while one of its windows lived): classes of the same names
// and module, whose procedure is not this load's. This load replaces them:
// none of its windows goes to that procedure, and none of the classes stays
// once the editor and the instance are gone.
TEST(ModuleReload, ClassesLeftRegisteredAreReplaced) {
    Module module(bundleBinaryPath());
    ASSERT_TRUE(module.loaded()) << module.error();
    const auto dll = static_cast<HMODULE>(libraryHolding(module.symbol("InitDll")));
    ASSERT_NE(dll, nullptr);
    auto registered = [dll](const wchar_t* name) { return windowClassRegistered(dll, name); };
    for (const wchar_t* name : kModuleClasses) {
        WNDCLASSEXW stale{};
        stale.cbSize = sizeof(stale);
        stale.lpfnWndProc = staleProcedure;
        stale.hInstance = dll;
        stale.lpszClassName = name;
        ASSERT_NE(RegisterClassExW(&stale), 0);
    }
    staleCalls = 0;
    HostWindow* window = &hostWindow();
    ASSERT_TRUE(window->ok());
    {
        Plugin plugin(module, kHost);
        ASSERT_TRUE(plugin.ok());
        plugin.idle();  // the controller's timer fires
        IPlugView* view = plugin.controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
        EXPECT_EQ(view->attached(window->parent(), kPlatformType), kResultOk);
        EXPECT_TRUE(shows(*window, true));
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
    EXPECT_EQ(staleCalls, 0);
    for (const wchar_t* name : kModuleClasses) {
        EXPECT_FALSE(registered(name));
        if (registered(name)) UnregisterClassW(name, dll);
    }
}
#endif
