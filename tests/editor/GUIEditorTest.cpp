// The editor frame: view sizes for every zoom setting before and after
// opening, one resize request per zoom change, the panel rendered off screen
// at 100 % and 200 %, the factories and the controller's hooks, the
// processor's words read through the link, and hosts that offer no run loop.
#include <gtest/gtest.h>

#include "params/ParameterDefinitions.h"
#include "core/TolmerController.h"
#include "editor/TolmerGUIEditor.h"
#include "editor/vstgui/CBitmap.h"
#include "editor/vstgui/CKnob.h"
#include "editor/vstgui/COnOffButton.h"
#include "editor/vstgui/CSlider.h"
#include "editor/vstgui/CTextEdit.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "support/FakePlugFrame.h"
#include "support/ImageCompare.h"
#include "support/PlaceholderBitmaps.h"
#include "support/TestHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Tolmer;

namespace {

// Each test gets its own controller, bound to the fixture's host application and component
// handler. The placeholder bitmap directory stays current for the whole test.
class GUIEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        VSTGUI::CBitmap::setResourceDirectory(bitmaps.directory());
        controller = new TolmerController();
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        // The handler records begin, perform and end edits, which the wheel edit test counts.
        controller->setComponentHandler(&handler);
    }
    void TearDown() override {
        // The controller is terminated before its last reference is released.
        controller->terminate();
        controller->release();
        // The resource directory is reset so that no later test inherits it.
        VSTGUI::CBitmap::setResourceDirectory("");
    }
    // A new editor at zoom entry k (0..4).
    GUIEditor* makeEditor(int k = 0) {
        // The zoom parameter is set before createView so the new editor takes its size from entry
        // k. For example, k = 2 gives 0.5.
        controller->setParamNormalized(kParamZoom, k / 4.0);
        IPlugView* view = controller->createView("editor");
        // A null view gives nullptr, and a view of another type also gives nullptr through
        // dynamic_cast.
        return view ? dynamic_cast<GUIEditor*>(view) : nullptr;
    }
    // The editor base alone, without the product's panel.
    GUIEditor* makeBaseEditor(int k = 0) {
        controller->setParamNormalized(kParamZoom, k / 4.0);
        // The qualified call runs the base Controller's createEditor, not any override in
        // TolmerController.
        return dynamic_cast<GUIEditor*>(controller->Controller::createEditor("editor"));
    }
    static ViewRect sizeOf(IPlugView* view) {
        ViewRect r;
        view->getSize(&r);
        return r;
    }

    TestHost::PlaceholderBitmaps bitmaps;
    HostApplication host;
    TestHost::ComponentHandler handler;
    TolmerController* controller = nullptr;
};

TEST_F(GUIEditorTest, SizesForEveryZoomSetting) {
    struct Case {
        int width, height;           // before opening: the panel's size, no row more
        int openWidth, openHeight;   // the frame once open
    } cases[] = {{720, 500, 720, 500}, {900, 625, 900, 625}, {1080, 750, 1080, 750}, {1260, 875, 1260, 875},
                 {1440, 1000, 1440, 1000}};
    // Entry k is expected to give 720 by 500 times (1 + k/4) both before and after open. For
    // example, k = 3 gives 1260 by 875.
    for (int k = 0; k < 5; ++k) {
        GUIEditor* editor = makeEditor(k);
        ASSERT_NE(editor, nullptr);
        // The controller keeps a pointer to the editor it made last.
        EXPECT_EQ(controller->editor, editor);
        const ViewRect r = sizeOf(editor);
        EXPECT_EQ(r.getWidth(), cases[k].width) << k;
        EXPECT_EQ(r.getHeight(), cases[k].height) << k;
        ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
        const VSTGUI::CRect s = editor->getFrame()->getViewSize();
        EXPECT_EQ(s.getWidth(), cases[k].openWidth) << k;
        EXPECT_EQ(s.getHeight(), cases[k].openHeight) << k;
        // The base size stays at 720 by 500 at every zoom; only the scale changes.
        EXPECT_EQ(editor->getFrame()->getBaseSize(), VSTGUI::CRect(0, 0, 720, 500));
        editor->close();
        EXPECT_EQ(editor->getFrame(), nullptr);
        editor->release();
        // Releasing the editor clears the controller's pointer to it.
        EXPECT_EQ(controller->editor, nullptr);
    }
}

TEST_F(GUIEditorTest, EachZoomChangeAsksTheHostOnceAndFollowsOnSize) {
    GUIEditor* editor = makeEditor(0);
    TestHost::FakePlugFrame plugFrame;
    editor->setFrame(&plugFrame);
    ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    const int widths[] = {900, 1080, 1260, 1440, 720};
    for (int k = 1; k <= 5; ++k) {
        // (k % 5) / 4 runs through 0.25, 0.5, 0.75 and 1.0, then back to 0 for k = 5. That is why
        // the last expected width is 720 again.
        const double z = (k % 5) / 4.0;
        editor->zoomChanged(z);
        // Exactly one resize request is expected for each zoom change.
        ASSERT_EQ(plugFrame.resizes.size(), static_cast<size_t>(k));
        EXPECT_EQ(plugFrame.resizes.back().getWidth(), widths[k - 1]);
        // The height is 500 times (1 + z). For example, z = 0.75 gives 875.
        EXPECT_EQ(plugFrame.resizes.back().getHeight(), static_cast<int>((1 + z) * 500));
        EXPECT_EQ(sizeOf(editor).getWidth(), widths[k - 1]);
        EXPECT_DOUBLE_EQ(editor->getFrame()->getZoom(), 1 + z);
    }
    editor->close();
    editor->setFrame(nullptr);
    editor->release();
}

TEST_F(GUIEditorTest, PanelRendersAtFullAndDoubleZoom) {
    // Entries 0 and 4 are the 100 % and 200 % zooms, each checked against its own reference image.
    for (int k : {0, 4}) {
        GUIEditor* editor = makeBaseEditor(k);
        ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
        // The panel bitmap fills the frame, under the (transparent) menu view
        // and about box; no controls yet.
        EXPECT_EQ(editor->getFrame()->getNbViews(), 3);
        const VSTGUI::PixelImage s = editor->getFrame()->snapshot();
        TestHost::expectMatchesReference(s, k == 0 ? "editor_panel_100.png" : "editor_panel_200.png");
        editor->close();
        editor->release();
    }
}

TEST_F(GUIEditorTest, MissingPanelBitmapLeavesAnEmptyFrame) {
    // Open still succeeds when no bitmap can be loaded.
    VSTGUI::CBitmap::setResourceDirectory("/nonexistent");
    GUIEditor* editor = makeEditor(0);
    ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    const VSTGUI::PixelImage s = editor->getFrame()->snapshot();
    EXPECT_EQ(s.width, 720);
    const uint32_t corner = TestHost::pixelAt(s, 0, 0);
    // A centre pixel equal to the corner shows the frame was drawn as one uniform fill.
    EXPECT_EQ(TestHost::pixelAt(s, 400, 300), corner);
    editor->close();
    editor->release();
}

TEST_F(GUIEditorTest, FactoriesAndTheControllerKeepControlsAndTextsInStep) {
    // This is set before the knob exists, so the knob must start from the controller's current
    // value.
    controller->setParamNormalized(kParamMiddle, 0.3);
    GUIEditor* editor = makeBaseEditor(0);
    ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    auto* knob = editor->createKnob(kParamMiddle, 273, 97, "knob_L.png", "knob_handle_Br.png");
    auto* field = editor->createTextEdit(kParamMiddle, 279, 166, 50, 20);
    auto* slider = editor->createHorizontalSlider(kParamR9, 79, 381, "slider_h_S.png", "slider_h_handle.png", 0, 0);
    auto* parts = editor->createTextLabel(142, 379, 50, 20, nullptr);
    auto* button = editor->createOnOffButton(kParamBypass, 178, 42, "buttonInv.png");
    ASSERT_TRUE(knob && field && slider && parts && button);
    // The knob's size comes from the given bitmap, placed with its top-left at the given point.
    EXPECT_EQ(knob->getViewSize(), VSTGUI::CRect(273, 97, 336, 160));
    EXPECT_EQ(knob->getDrawStyle(), 3);
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.3f);
    EXPECT_EQ(button->getViewSize(), VSTGUI::CRect(178, 42, 207, 57));
    slider->setValueNormalized(0.f);
    // The handle's left edge travels from 79 at 0 to 127 at 1.
    EXPECT_EQ(slider->handleRect().left, 79);
    slider->setValueNormalized(1.f);
    EXPECT_EQ(slider->handleRect().left, 79 + 55 - 7);
    EXPECT_EQ(field->getFrameColor(), VSTGUI::CColor(0, 255, 255, 255));
    EXPECT_EQ(parts->getFrameColor(), VSTGUI::CColor(127, 127, 127, 255));
    // Only views placed in these tables receive the controller's parameter updates below.
    editor->controls[kParamMiddle] = knob;
    editor->valueDisplays[kParamMiddle] = field;
    editor->controls[kParamR9] = slider;
    editor->valueDisplays[kParamR9] = editor->createTextEdit(kParamR9, 142, 379, 50, 20);
    editor->partsDisplays[kParamR9] = parts;
    editor->controls[kParamBypass] = button;

    // The host moves a parameter: control and text follow.
    controller->setParamNormalized(kParamMiddle, 0.7);
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.7f);
    String128 expected{};
    controller->getParamStringByValue(kParamMiddle, 0.7, expected);
    std::string text;
    // Up to 15 UTF-16 units are copied by narrowing each to char, stopping at NUL. The result is
    // expected to equal the field's text.
    for (int i = 0; expected[i] && i < 15; ++i) text += static_cast<char>(expected[i]);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(field->getText(), text);
    EXPECT_TRUE(field->isVisible());
    // A switch takes 0 or 1.
    controller->setParamNormalized(kParamBypass, 0.8);
    EXPECT_FLOAT_EQ(button->getValue(), 1.f);
    // A parts display shows the plain value while "Shows Parts Value" is on.
    controller->setParamNormalized(kParamShowsPartsValue, 1.0);
    controller->setParamNormalized(kParamR9, 0.5);
    // R9 at 0.5 shows "5.00", the plain value with two decimals. The parts label is then shown and
    // the value field hidden, with the text moved into the field's tooltip.
    EXPECT_EQ(parts->getText(), "5.00");
    EXPECT_TRUE(parts->isVisible());
    EXPECT_FALSE(editor->valueDisplays[kParamR9]->isVisible());
    EXPECT_EQ(editor->valueDisplays[kParamR9]->getTooltipText(), "5.00");

    // A user edit: the knob wheel goes to the controller and to the host.
    handler.edits.clear();
    // One wheel step down over the knob, which spans 273..336 by 97..160, lowers the value by 0.1,
    // from 0.7 to 0.6. It is expected to reach the host as one begin, one perform and one end.
    editor->getFrame()->platformOnWheel(VSTGUI::CPoint(300, 120), VSTGUI::kMouseWheelAxisY, -1.f, 0);
    EXPECT_NEAR(controller->getParamNormalized(kParamMiddle), 0.6, 1e-6);
    ASSERT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(kParamMiddle));
    EXPECT_EQ(handler.beginEdits, 1);
    EXPECT_EQ(handler.endEdits, 1);

    // Closed: host changes reach nothing, a new open starts from the values.
    editor->close();
    // Close empties the control table, so later host changes reach no view.
    for (auto* c : editor->controls) EXPECT_EQ(c, nullptr);
    controller->setParamNormalized(kParamMiddle, 0.2);
    ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    auto* again = editor->createKnob(kParamMiddle, 273, 97, "knob_L.png", "knob_handle_Br.png");
    // A knob made after reopening starts from the controller's value at that moment.
    EXPECT_FLOAT_EQ(again->getValueNormalized(), 0.2f);
    editor->close();
    editor->release();
}

// currentStatus and currentBusFlags follow the controller's pointers at each call. An editor made
// before the link therefore sees the words later and sees null once they are cleared.
TEST_F(GUIEditorTest, ProcessorWordsAreReadThroughTheLinkAtTheMomentOfUse) {
    StatusWord status{0};
    BusFlagsWord busFlags{1};
    GUIEditor* early = makeEditor(0);  // made before the processor linked
    EXPECT_EQ(early->currentStatus(), nullptr);
    controller->processorStatus = &status;
    controller->processorBusFlags = &busFlags;
    EXPECT_EQ(early->currentStatus(), &status);
    EXPECT_EQ(early->currentBusFlags(), &busFlags);
    // The processor goes: the link drops its words, and so does the editor.
    controller->processorStatus = nullptr;
    controller->processorBusFlags = nullptr;
    EXPECT_EQ(early->currentStatus(), nullptr);
    EXPECT_EQ(early->currentBusFlags(), nullptr);
    early->release();
}

TEST_F(GUIEditorTest, DestroyingAnOlderEditorKeepsTheNewerOne) {
    GUIEditor* first = makeEditor(0);
    GUIEditor* second = makeEditor(0);
    EXPECT_EQ(controller->editor, second);
    // Releasing the older editor leaves the controller's pointer alone, since it names the newer
    // one.
    first->release();
    EXPECT_EQ(controller->editor, second);
    controller->setParamNormalized(kParamMiddle, 0.4);  // reaches only the live editor
    second->release();
    EXPECT_EQ(controller->editor, nullptr);
    controller->setParamNormalized(kParamMiddle, 0.5);
    // The test expects no view for the name "Editor", which differs in case from "editor".
    EXPECT_EQ(controller->createView("Editor"), nullptr);
}

// The platform's own window type, and another.
#if defined(_WIN32)
const FIDString kNativeWindow = kPlatformTypeHWND;
// On Windows the foreign type is the X11 one.
const FIDString kForeignWindow = kPlatformTypeX11EmbedWindowID;
#else
// Elsewhere the native type is the X11 embed id, and HWND is the foreign one.
const FIDString kNativeWindow = kPlatformTypeX11EmbedWindowID;
const FIDString kForeignWindow = kPlatformTypeHWND;
#endif

TEST_F(GUIEditorTest, AttachRefusesWithoutRunLoopOrNativeWindow) {
    GUIEditor* editor = makeEditor(0);
    // false makes a host frame that offers no run loop.
    TestHost::FakePlugFrame noRunLoop(false);
    editor->setFrame(&noRunLoop);
    // A Linux host must offer its run loop; on Windows, where the platform
    // serves the timers itself, the parent is no window.
    EXPECT_EQ(editor->attached(reinterpret_cast<void*>(0x1234), kNativeWindow), kResultFalse);
    // A refused attach must leave the editor without a frame.
    EXPECT_EQ(editor->getFrame(), nullptr);
    TestHost::FakePlugFrame withRunLoop(true);
    editor->setFrame(&withRunLoop);
    EXPECT_EQ(editor->isPlatformTypeSupported(kNativeWindow), kResultTrue);
    // Even with a run loop and a supported type, a null parent is refused.
    EXPECT_EQ(editor->attached(nullptr, kNativeWindow), kResultFalse);
    // A non-null parent with the other platform's window type is refused.
    EXPECT_EQ(editor->attached(reinterpret_cast<void*>(0x1234), kForeignWindow), kResultFalse);
    EXPECT_EQ(editor->isPlatformTypeSupported(kForeignWindow), kResultFalse);
    EXPECT_EQ(editor->getFrame(), nullptr);
    // None of the refused attaches may leave a timer registered on the host's run loop.
    EXPECT_TRUE(withRunLoop.runLoop.timers.empty());
    editor->setFrame(nullptr);
    editor->release();
}

}  // namespace
