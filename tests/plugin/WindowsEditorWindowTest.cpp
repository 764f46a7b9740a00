// The bundle's editor in a real window on Windows, as a host embeds it (CI
// runs this under wine64 with an X server): the in-tree host makes a
// top-level window, attaches the editor view to it with platform type
// "HWND", delivers the input the system would, and reads what the window
// shows. Screenshots at 100 % and 200 %, in English and Japanese, against the
// Linux references of the same state; a knob drag, the right-click menu, a
// zoom through the host, a typed value, the about box; fifty attachments
// that leave no window, window class or run loop behind.
// The screenshots go to the test output (editor-renders/windows_*.png).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/PanelLayout.h"
#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/ControllerDefaults.h"
#include "support/PanelProbes.h"
#include "support/RegionCompare.h"
#include "support/SharedLibrary.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"
#include "support/Win32HostWindow.h"

using namespace TestHost;
using namespace Tolmer;
using VSTGUI::PixelImage;

namespace {

constexpr int kItemHeight = 20;  // popup rows, below a one-pixel border
constexpr int kPanelWidth = 720;
constexpr int kPanelHeight = 500;
// Of a region's pixels, how many may find no match near them in the other
// image: Wine draws shapes without antialiasing.
constexpr double kShapeShare = 0.05;
constexpr uint32_t kTooltipBack = 0xFFFFE1;
constexpr int kTooltipLine = 17;  // the padding and a line of text

std::string referencePath(const std::string& name) {
    return sourcePath("tests/editor/reference/" + name);
}

int controlSize(PanelControlKind kind, bool height) {
    switch (kind) {
        case PanelControlKind::kLargeKnob: return 63;
        case PanelControlKind::kSmallKnob: return 45;
        case PanelControlKind::kLongSlider: return height ? 17 : 75;
        case PanelControlKind::kShortSlider: return height ? 17 : 55;
    }
    return 0;
}

ImageRect scaled(int x, int y, int w, int h, int zoom) { return {x * zoom, y * zoom, (x + w) * zoom, (y + h) * zoom}; }

// The regions of the panel that must match: each knob's or slider's bitmap
// and value text (inside the field's frame), the texts of the menus on the
// top row, the bypass switch.
std::vector<RegionCheck> panelRegions(int zoom) {
    std::vector<RegionCheck> out;
    for (const PanelControl& c : panelControls) {
        const std::string id = std::to_string(c.id);
        out.push_back({"control " + id, scaled(c.x, c.y, controlSize(c.kind, false), controlSize(c.kind, true), zoom),
                       kShapeShare});
        out.push_back({"value of " + id, scaled(c.fieldX + 2, c.fieldY + 2, kValueFieldWidth - 4, kValueFieldHeight - 4, zoom),
                       kShapeShare, true});
    }
    for (const PanelMenu& m : panelTopMenus)
        out.push_back({"menu " + std::to_string(m.id), scaled(m.x + 2, m.y + 2, m.width - 4, m.height - 4, zoom),
                       kShapeShare, true});
    out.push_back({"bypass", scaled(kBypassX, kBypassY, 29, 15, zoom), kShapeShare});
    return out;
}

// Every region of the screenshot against the reference; the failures.
std::vector<std::string> regionFailures(const PixelImage& shown, const PixelImage& reference,
                                        const std::vector<RegionCheck>& regions, int zoom) {
    std::vector<std::string> failures;
    for (const RegionCheck& r : regions) {
        const RegionResult result = compareRegion(shown, reference, r, zoom);
        if (!result.passes) failures.push_back(r.name + ": " + result.why);
    }
    return failures;
}

PixelImage cropped(const PixelImage& image, int width, int height) {
    PixelImage out;
    out.width = std::min(width, image.width);
    out.height = std::min(height, image.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.pixels.push_back(image.at(x, y));
    return out;
}

// Faults laid on a screenshot, each of which the comparison must see.
void copyArea(PixelImage& image, const ImageRect& from, int toX, int toY) {
    const PixelImage before = image;
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            image.pixels[static_cast<size_t>(toY + y) * image.width + static_cast<size_t>(toX + x)] =
                before.at(from.left + x, from.top + y);
}

void fillArea(PixelImage& image, const ImageRect& r, uint32_t colour) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) image.pixels[static_cast<size_t>(y) * image.width + x] = colour;
}

class WindowsEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What lies beyond the screen is not shown (nor captured): the
        // view at 200 % needs a screen of 1920 x 1200 (xvfb-run -s).
        ASSERT_GE(GetSystemMetrics(SM_CXSCREEN), 1500) << "the screen is too small for the view at 200 %";
        ASSERT_GE(GetSystemMetrics(SM_CYSCREEN), 1100) << "the screen is too small for the view at 200 %";
        window = std::make_unique<Win32HostWindow>(1460, 1020);
        ASSERT_TRUE(window->ok());
        ASSERT_TRUE(module.loaded()) << module.error();
        plugin = std::make_unique<Plugin>(module);
        ASSERT_TRUE(plugin->ok());
        setProcessorDefaults(plugin->controller);
    }
    void TearDown() override {
        if (view) detach();
        plugin.reset();
        window.reset();
    }
    // The editor at zoom entry k (0..4) in a language (0 English, 1 Japanese).
    void attach(int k, int language) {
        plugin->controller->setParamNormalized(kParamZoom, k / 4.0);
        plugin->controller->setParamNormalized(kParamLanguage, language);
        view = plugin->controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
        ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
        window->plugFrame().resizes.clear();
        ASSERT_EQ(view->attached(window->parent(), kPlatformTypeHWND), kResultOk);
        window->pump(80);
    }
    void detach() {
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
        window->pump(20);
    }
    // The middle of a menu entry at a zoom, in the parent's coordinates.
    int itemCentreY(const Win32HostWindow::Rect& level, int index, double zoom = 1.0) const {
        return level.y - window->origin().second + static_cast<int>((1 + kItemHeight * index + kItemHeight / 2) * zoom);
    }
    int relativeX(const Win32HostWindow::Rect& level, int dx) const { return level.x - window->origin().first + dx; }

    Module module;
    std::unique_ptr<Win32HostWindow> window;
    std::unique_ptr<Plugin> plugin;
    IPlugView* view = nullptr;
};

TEST_F(WindowsEditorWindowTest, ScreenshotsMatchTheLinuxReferencesInBothLanguagesAndZooms) {
    for (int language : {0, 1}) {
        for (int k : {0, 4}) {
            const int zoom = k == 0 ? 1 : 2;
            const std::string name = std::string("panel_") + (language ? "ja" : "en") + (k == 0 ? "_100" : "_200");
            SCOPED_TRACE(name);
            attach(k, language);
            ASSERT_EQ(window->childSize(), std::make_pair(kPanelWidth * zoom, kPanelHeight * zoom));
            // The pointer rests on the input-source menu until its tooltip
            // shows, as in the references.
            window->movePointer(300 * zoom, 50 * zoom);
            EXPECT_TRUE(window->pumpUntil([&] { return window->popups().size() == 1u; }));
            window->pump();
            const PixelImage shown = cropped(window->capture(), kPanelWidth * zoom, kPanelHeight * zoom);
            writePng(shown, "windows_" + name + ".png");
            const PixelImage reference = loadPng(referencePath(name + ".png"));
            ASSERT_EQ(reference.width, kPanelWidth * zoom);
            // The tooltip in the same place, its first line with the same
            // text (the lines below follow the fonts' line heights).
            const ImageRect tip = boxOfColour(shown, kTooltipBack);
            const ImageRect referenceTip = boxOfColour(reference, kTooltipBack);
            ASSERT_GT(tip.width(), 0);
            EXPECT_NEAR(tip.left, referenceTip.left, zoom);
            EXPECT_NEAR(tip.top, referenceTip.top, zoom);
            EXPECT_NEAR(tip.right, referenceTip.right, 4 * zoom);
            EXPECT_NEAR(tip.bottom, referenceTip.bottom, 4 * zoom);
            // The panel where the tooltip covers it in neither image.
            std::vector<RegionCheck> regions;
            for (const RegionCheck& r : panelRegions(zoom))
                if (!overlaps(r.rect, tip) && !overlaps(r.rect, referenceTip)) regions.push_back(r);
            EXPECT_GT(regions.size(), 70u);
            regions.push_back({"tooltip's first line",
                               {tip.left + 2, tip.top + 2, std::min(tip.right, referenceTip.right) - 2,
                                tip.top + kTooltipLine * zoom},
                               kShapeShare, true});
            const auto failures = regionFailures(shown, reference, regions, zoom);
            for (const std::string& f : failures) ADD_FAILURE() << f;

            // The comparison sees each of these faults laid on the screenshot.
            if (language == 0) {
                const PanelControl& bass = *panelControlOf(kParamBass);
                const PanelControl& loudness = *panelControlOf(kParamLoudness1);
                const ImageRect knob = scaled(bass.x, bass.y, 63, 63, zoom);
                const ImageRect field = scaled(bass.fieldX + 2, bass.fieldY + 2, kValueFieldWidth - 4, kValueFieldHeight - 4, zoom);
                struct Fault {
                    const char* what;
                    std::function<void(PixelImage&)> apply;
                };
                const std::vector<Fault> faults = {
                    {"a knob missing", [&](PixelImage& s) { fillArea(s, knob, s.at(knob.left, knob.top)); }},
                    {"a knob 3 pixels off",
                     [&](PixelImage& s) { copyArea(s, knob, knob.left + 3 * zoom, knob.top); }},
                    {"a longer value's text",
                     [&](PixelImage& s) {
                         copyArea(s, scaled(loudness.fieldX + 2, loudness.fieldY + 2, kValueFieldWidth - 4,
                                                kValueFieldHeight - 4, zoom),
                                  field.left, field.top);
                     }},
                };
                for (const Fault& fault : faults) {
                    PixelImage faulty = shown;
                    fault.apply(faulty);
                    EXPECT_FALSE(regionFailures(faulty, reference, regions, zoom).empty()) << fault.what;
                }
            }
            detach();
        }
    }
}

// Pixels that differ between two captures of the same size (the same
// machine draws both).
size_t differingPixels(const PixelImage& a, const PixelImage& b) {
    if (a.pixels.size() != b.pixels.size()) return std::max(a.pixels.size(), b.pixels.size());
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return n;
}

TEST_F(WindowsEditorWindowTest, KnobDragMenuZoomTypedValueAndAboutBox) {
    attach(0, 0);
    auto& controller = plugin->controller;
    auto& handler = plugin->handler;
    ASSERT_EQ(window->childSize(), std::make_pair(kPanelWidth, kPanelHeight));
    ASSERT_EQ(window->plugFrame().resizes.size(), 1u);

    // A drag upwards on the Middle knob raises it through the host.
    const PanelControl& middle = *panelControlOf(kParamMiddle);
    const int knobX = middle.x + 31;
    const int knobY = middle.y + 31;
    const double before = controller->getParamNormalized(kParamMiddle);
    handler.edits.clear();
    const int32 begins = handler.beginEdits;
    window->movePointer(knobX, knobY);
    window->press(knobX, knobY);
    for (int dy = 10; dy <= 40; dy += 10) window->movePointer(knobX, knobY - dy, MK_LBUTTON);
    window->release(knobX, knobY - 40);
    window->pump();
    ASSERT_FALSE(handler.edits.empty());
    for (const auto& e : handler.edits) EXPECT_EQ(e.id, static_cast<ParamID>(kParamMiddle));
    EXPECT_GT(handler.edits.back().value, before);
    EXPECT_EQ(controller->getParamNormalized(kParamMiddle), handler.edits.back().value);
    EXPECT_EQ(handler.beginEdits, begins + 1);
    EXPECT_EQ(handler.endEdits, handler.beginEdits);
    window->screenshot(editorOutputPath("windows_knob_dragged.png"));

    // A right click on a free spot: the menu's eleven entries in a popup
    // window at the click point.
    const int clickX = 40, clickY = 120;
    const auto [ox, oy] = window->origin();
    window->movePointer(clickX, clickY);
    window->click(clickX, clickY, 3);
    window->pump();
    auto levels = window->popups();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].x, ox + clickX);
    EXPECT_EQ(levels[0].y, oy + clickY);
    EXPECT_EQ(levels[0].height, 2 + 11 * kItemHeight);
    EXPECT_EQ(window->children().size(), 1u);  // the menu is not inside the host's window
    ASSERT_TRUE(window->screenshot(editorOutputPath("windows_menu_open.png")));

    // "Zoom" opens its submenu beside it; "150%" resizes the view through
    // the host.
    const Win32HostWindow::Rect main = levels[0];
    window->movePointer(relativeX(main, 30), itemCentreY(main, settingMenuEntry(kParamZoom)));
    window->pump();
    levels = window->popups();
    ASSERT_EQ(levels.size(), 2u);
    const Win32HostWindow::Rect sub = levels[0].x == main.x ? levels[1] : levels[0];
    EXPECT_GT(sub.x, main.x + 100);
    EXPECT_EQ(sub.height, 2 + 5 * kItemHeight);
    ASSERT_TRUE(window->screenshot(editorOutputPath("windows_zoom_submenu.png")));
    window->movePointer(relativeX(sub, 20), itemCentreY(sub, 2));
    window->click(relativeX(sub, 20), itemCentreY(sub, 2));
    EXPECT_TRUE(window->pumpUntil([&] { return window->popups().empty(); }));
    window->pump();
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kParamZoom), 0.5);
    ASSERT_EQ(window->plugFrame().resizes.size(), 2u);
    EXPECT_EQ(window->plugFrame().resizes.back().getWidth(), 1080);
    EXPECT_EQ(window->plugFrame().resizes.back().getHeight(), 750);
    EXPECT_EQ(window->childSize(), std::make_pair(1080, 750));
    EXPECT_EQ(window->clientSize(), std::make_pair(1080, 750));
    ASSERT_TRUE(window->screenshot(editorOutputPath("windows_zoom_150.png")));

    // A value typed into the Input field: the click gives the editor's
    // window the keys, Return commits, the keys go back.
    const PanelControl& input = *panelControlOf(kParamInput);
    const int fieldX = (input.fieldX + kValueFieldWidth / 2) * 3 / 2;
    const int fieldY = (input.fieldY + kValueFieldHeight / 2) * 3 / 2;
    void* const editorWindow = window->children().at(0);
    void* const focusBefore = window->focus();
    ASSERT_NE(focusBefore, editorWindow);
    handler.edits.clear();
    window->movePointer(fieldX, fieldY);
    window->click(fieldX, fieldY);
    window->pump();
    ASSERT_EQ(window->focus(), editorWindow);
    window->type("-6 dB");  // in place of the text, which the click selected
    window->pump();
    EXPECT_TRUE(handler.edits.empty());  // typing alone edits nothing
    ASSERT_TRUE(window->screenshot(editorOutputPath("windows_value_typed.png")));
    window->key(VK_RETURN);
    window->pump();
    ASSERT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(kParamInput));
    EXPECT_FLOAT_EQ(static_cast<float>(handler.edits[0].value), -6.f * 0.02f + 0.5f);
    EXPECT_EQ(hostText(*controller, kParamInput).rfind("-6", 0), 0u);
    EXPECT_EQ(window->focus(), focusBefore);

    // The about box from the menu covers the panel; a click in its corner
    // closes it and the panel shows as before.
    window->movePointer(1150, 800);
    window->pump();
    const PixelImage panel = window->capture();
    window->movePointer(clickX, clickY);
    window->click(clickX, clickY, 3);
    window->pump();
    levels = window->popups();
    ASSERT_EQ(levels.size(), 1u);
    window->movePointer(relativeX(levels[0], 30), itemCentreY(levels[0], kMenuAbout, 1.5));
    window->click(relativeX(levels[0], 30), itemCentreY(levels[0], kMenuAbout, 1.5));
    window->movePointer(1150, 800);
    EXPECT_TRUE(window->pumpUntil([&] { return window->popups().empty(); }));
    window->pump();
    const PixelImage about = window->capture();
    writePng(cropped(about, 1080, 750), "windows_about.png");
    EXPECT_GT(differingPixels(about, panel), panel.pixels.size() / 3);
    const int cornerX = (kPanelWidth - 10) * 3 / 2;
    const int cornerY = 10 * 3 / 2;
    window->movePointer(cornerX, cornerY);
    window->click(cornerX, cornerY);
    window->movePointer(1150, 800);
    window->pumpUntil([&] { return differingPixels(window->capture(), panel) == 0u; });
    EXPECT_EQ(differingPixels(window->capture(), panel), 0u);
}

// A menu entry chosen by a click as Wine delivers it from the X server: the
// press goes to the popup under the pointer, which the choice closes, so
// its release is lost and the system goes on counting the left button as
// held. The next right click must open the menu all the same, twenty times
// in a row, the view going from 100 % to 150 % and back.
TEST_F(WindowsEditorWindowTest, RightClickOpensTheMenuAfterEveryChoiceMadeByAClick) {
    attach(0, 0);
    auto& controller = plugin->controller;
    for (int round = 0; round < 20; ++round) {
        const bool large = round % 2 == 1;  // the view is at 150 % in odd rounds
        const double zoom = large ? 1.5 : 1.0;
        const int clickX = static_cast<int>(40 * zoom), clickY = static_cast<int>(120 * zoom);
        window->movePointer(clickX, clickY);
        window->click(clickX, clickY, 3);
        ASSERT_TRUE(window->pumpUntil([&] { return window->popups().size() == 1; })) << "round " << round;
        const Win32HostWindow::Rect main = window->popups()[0];
        window->movePointer(relativeX(main, 30), itemCentreY(main, settingMenuEntry(kParamZoom), zoom));
        ASSERT_TRUE(window->pumpUntil([&] { return window->popups().size() == 2; })) << "round " << round;
        const auto levels = window->popups();
        const Win32HostWindow::Rect sub = levels[0].x == main.x ? levels[1] : levels[0];
        // The other zoom: 150 % is the submenu's third entry, 100 % its first.
        const int entryX = relativeX(sub, 20), entryY = itemCentreY(sub, large ? 0 : 2, zoom);
        window->movePointer(entryX, entryY);
        window->clickAsWineDelivers(entryX, entryY);
        ASSERT_TRUE(window->pumpUntil([&] { return window->popups().empty(); })) << "round " << round;
        ASSERT_TRUE(window->pumpUntil([&] { return window->childSize().first == (large ? 720 : 1080); }))
            << "round " << round;
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(kParamZoom), large ? 0.0 : 0.5) << "round " << round;
    }
    window->movePointer(40, 120);
    window->click(40, 120, 3);
    EXPECT_TRUE(window->pumpUntil([&] { return window->popups().size() == 1; }));
}

TEST_F(WindowsEditorWindowTest, AttachAndRemoveFiftyTimesLeavesNothing) {
    void* dll = libraryHolding(module.symbol("InitDll"));
    ASSERT_NE(dll, nullptr);
    auto classRegistered = [dll](const wchar_t* name) { return windowClassRegistered(dll, name); };
    // The editor's run loop: a message-only window of its own (in this
    // process: other test programs may run beside this one).
    auto runLoopWindows = [] {
        int n = 0;
        for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, L"TolmerRunLoop", nullptr); w;
             w = FindWindowExW(HWND_MESSAGE, w, L"TolmerRunLoop", nullptr)) {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            n += process == GetCurrentProcessId() ? 1 : 0;
        }
        return n;
    };
    // Once first: the system makes windows of its own for a thread's
    // first keyboard focus (the input method's), which stay.
    attach(0, 0);
    window->click(40, 120, 3);
    window->key(VK_ESCAPE);
    detach();
    const int windowsBefore = window->threadWindows();
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const int k = round % 5 == 4 ? 2 : round % 5 == 2 ? 4 : 0;  // now and then at 150 % or 200 %
        attach(k, round % 2);
        const int width = kPanelWidth * (4 + k) / 4;
        const int height = kPanelHeight * (4 + k) / 4;
        ASSERT_EQ(window->plugFrame().resizes.size(), 1u);
        EXPECT_EQ(window->plugFrame().resizes[0].getWidth(), width);
        ASSERT_EQ(window->children().size(), 1u);
        EXPECT_EQ(window->childSize(), std::make_pair(width, height));
        EXPECT_EQ(runLoopWindows(), 1);
        if (round % 5 == 0 || k != 0) {
            const PixelImage shown = window->capture();
            ASSERT_FALSE(shown.pixels.empty());
            EXPECT_NE(shown.at(5, 5), 0xFFFFFFu);  // the panel, not the host's white
            EXPECT_NE(shown.at(width - 5, height - 5), 0xFFFFFFu);
        }

        if (round % 5 == 0) {
            window->movePointer(100, 100);
            window->click(100, 100);
            window->drag(50, 50, 150, 20);
            window->wheel(300, 200, 1);
        }
        window->movePointer(40, 120);
        window->click(40, 120, 3);
        EXPECT_EQ(window->popups().size(), 1u);
        // The menu closed with Escape now and then; else the view goes with it open.
        if (round % 3 == 0) window->key(VK_ESCAPE);
        window->movePointer(1300, 900);

        detach();
        EXPECT_TRUE(window->children().empty());
        EXPECT_TRUE(window->popups().empty());
        EXPECT_EQ(window->threadWindows(), windowsBefore);
        EXPECT_EQ(runLoopWindows(), 0);
        EXPECT_FALSE(classRegistered(L"TolmerFrameWindow"));
        EXPECT_FALSE(classRegistered(L"TolmerRunLoop"));
        EXPECT_EQ(GetCapture(), nullptr);
        if (HasFatalFailure()) return;
    }
    // Wine counts no GDI or USER objects (both stay 0 there): the windows,
    // classes and run loops above tell for it.
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore + 4);
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), userBefore + 4);
}

}  // namespace
