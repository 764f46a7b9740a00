// The comparison of renders with their references (support/ImageCompare.h),
// on the real panel: what differs between machines (rendering noise, glyphs
// shaded or placed a pixel differently) passes; a control missing, moved by a
// few pixels or showing another value fails. A few pixels of text (one digit
// for another) may pass: the tests read texts as strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/TolmerController.h"
#include "editor/TolmerGUIEditor.h"
#include "editor/vstgui/CBitmap.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CTextEdit.h"
#include "params/ParameterDefinitions.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "support/ControllerDefaults.h"
#include "support/ImageCompare.h"
#include "support/TestHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Tolmer;

namespace {

// Each test gets a fresh controller with processor defaults and its editor opened off screen, so
// renders do not depend on a window or a display.
class ReferenceImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This is set before the editor opens so that its bitmaps load from the source tree's
        // resource folder; TearDown clears it again.
        VSTGUI::CBitmap::setResourceDirectory(TestHost::sourcePath("resource"));
        controller = new TolmerController();
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        TestHost::setProcessorDefaults(controller);
        editor = dynamic_cast<TolmerGUIEditor*>(controller->createView("editor"));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    }
    // The null checks and resets let this run twice. The fault test calls TearDown and SetUp
    // itself, and gtest calls TearDown once more at the end. The editor is closed and released
    // before its controller is terminated.
    void TearDown() override {
        if (editor) {
            editor->close();
            editor->release();
            editor = nullptr;
        }
        if (controller) {
            controller->terminate();
            controller->release();
            controller = nullptr;
        }
        VSTGUI::CBitmap::setResourceDirectory("");
    }

    HostApplication host;
    TestHost::ComponentHandler handler;
    TolmerController* controller = nullptr;
    TolmerGUIEditor* editor = nullptr;
};

// A copy of an image with each pixel (0xRRGGBB) given by f(x, y, at).
VSTGUI::PixelImage remade(const VSTGUI::PixelImage& image,
                          const std::function<uint32_t(int, int, const TestHost::PixelView&)>& f) {
    // Every call to f reads the untouched input image, so a pixel's neighbours are never ones
    // already rewritten in out.
    const TestHost::PixelView in(image);
    VSTGUI::PixelImage out = image;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            out.pixels[static_cast<size_t>(y) * static_cast<size_t>(in.width) + static_cast<size_t>(x)] =
                f(x, y, in) & 0xFFFFFF;
    return out;
}

// Applies f to each of the three 8-bit channels of c (k = 0 is the lowest byte) and clamps each
// result to 0..255; the top byte of c is dropped. Example: c = 0x00FF10 with f adding 20 gives
// 0x10 → 0x24 for channel 0, and 0xFF → 275, clamped to 0xFF, for channel 1, so the result is
// 0x00FF24.
uint32_t channelWise(uint32_t c, const std::function<int(int channel, int value)>& f) {
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k)
        out |= static_cast<uint32_t>(std::clamp(f(k, static_cast<int>((c >> (8 * k)) & 255)), 0, 255)) << (8 * k);
    return out;
}

// What another machine may draw differently: each must pass.
const std::vector<std::pair<const char*, std::function<uint32_t(int, int, const TestHost::PixelView&)>>>
    kMachineDifferences = {
        {"noise of up to 24 per channel",
         [](int x, int y, const TestHost::PixelView& in) {
             // (x*7 + y*13 + k*5) % 49 runs from 0 to 48, so the offset spans -24..24. Example: x
             // = 1, y = 0, k = 0 gives 7 - 24 = -17. The pattern is fixed, so every run sees the
             // same noise.
             return channelWise(in.at(x, y), [&](int k, int v) { return v + ((x * 7 + y * 13 + k * 5) % 49) - 24; });
         }},
        {"edges shaded more softly (a quarter of a 3 x 3 blur)",
         [](int x, int y, const TestHost::PixelView& in) {
             return channelWise(in.at(x, y), [&](int k, int v) {
                 int sum = 0;
                 for (int dy = -1; dy <= 1; ++dy)
                     for (int dx = -1; dx <= 1; ++dx) {
                         // Neighbours outside the image repeat the nearest border pixel.
                         const int u = std::clamp(x + dx, 0, in.width - 1);
                         const int w = std::clamp(y + dy, 0, in.height - 1);
                         sum += static_cast<int>((in.at(u, w) >> (8 * k)) & 255);
                     }
                 // This is three quarters of the pixel's own value plus one quarter of the 3 x 3
                 // mean: (27v + sum) / 36. In a flat area sum = 9v, giving 36v / 36 = v, so only
                 // edges change.
                 return (3 * v * 9 + sum) / 36;
             });
         }},
        {"everything drawn a pixel to the right",
         [](int x, int y, const TestHost::PixelView& in) { return in.at(std::max(0, x - 1), y); }},
};

// Each variant is compared with the very render it was made from, so only the change itself is
// measured.
TEST_F(ReferenceImageTest, WhatDiffersBetweenMachinesPasses) {
    const VSTGUI::PixelImage render = editor->getFrame()->snapshot();
    for (const auto& [name, change] : kMachineDifferences) {
        const VSTGUI::PixelImage other = remade(render, change);
        const TestHost::ImageDifference d = TestHost::compareImages(render, other);
        EXPECT_TRUE(d.matches()) << name << ": " << d;
    }
}

// A fault in the panel: each must fail the render rule; the gross ones the
// rule across platforms (a Windows render against Linux's reference) too.
struct PanelFault {
    const char* name;
    std::function<void(TolmerGUIEditor&, TolmerController&)> apply;
    // When set, the looser across-platform rule must fail this fault as well.
    bool gross;
};

const std::vector<PanelFault> kPanelFaults = {
    {"the Middle knob missing", [](TolmerGUIEditor& e, TolmerController&) { e.controls[kParamMiddle]->setVisible(false); },
     true},
    {"the small Input knob missing",
     [](TolmerGUIEditor& e, TolmerController&) { e.controls[kParamInput]->setVisible(false); }, true},
    {"the Middle knob 3 pixels to the right",
     [](TolmerGUIEditor& e, TolmerController&) {
         VSTGUI::CRect r = e.controls[kParamMiddle]->getViewSize();
         e.controls[kParamMiddle]->setViewSize(r.offset(3, 0));
     },
     false},
    {"the Middle knob 16 pixels down",
     [](TolmerGUIEditor& e, TolmerController&) {
         VSTGUI::CRect r = e.controls[kParamMiddle]->getViewSize();
         e.controls[kParamMiddle]->setViewSize(r.offset(0, 16));
     },
     true},
    {"the Middle knob at another value",
     [](TolmerGUIEditor&, TolmerController& c) {
         // The value changes through the controller, as a host edit would, and the panel must
         // follow it on its own.
         c.setParamNormalized(kParamMiddle, c.getParamNormalized(kParamMiddle) + 0.1);
     },
     false},
};

TEST_F(ReferenceImageTest, AMissingMovedOrChangedControlFails) {
    // The reference render comes from the first fixture's untouched editor; it is taken before the
    // loop rebuilds anything.
    const VSTGUI::PixelImage render = editor->getFrame()->snapshot();
    for (const PanelFault& fault : kPanelFaults) {
        SCOPED_TRACE(fault.name);
        // A fresh controller and editor for each fault keep earlier faults out of later renders.
        TearDown();
        SetUp();
        fault.apply(*editor, *controller);
        const VSTGUI::PixelImage faulty = editor->getFrame()->snapshot();
        const TestHost::ImageDifference d = TestHost::compareImages(render, faulty);
        EXPECT_FALSE(d.matches()) << d;
        if (fault.gross) {
            const TestHost::ImageDifference across =
                TestHost::compareImages(render, faulty, TestHost::kAcrossPlatformsRule);
            EXPECT_FALSE(across.matches()) << across;
        }
        // The fault's place in the table names the file, e.g. fault_2.png for the 3-pixel shift.
        TestHost::writePng(faulty, "fault_" + std::to_string(&fault - kPanelFaults.data()) + ".png");
    }
}

}  // namespace
