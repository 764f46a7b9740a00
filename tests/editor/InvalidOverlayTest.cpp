// The invalid-rate overlay of an open panel, driven by a processor and a
// controller linked as a host links them: it appears when the host runs at
// an unsupported rate, goes at a supported one, stays single however often
// it is refreshed, follows the language, lies above the controls, and a new
// bus arrangement rebuilds the input-source control.
#include <gtest/gtest.h>

#include "core/Processor.h"
#include "core/ProcessorWords.h"
#include "core/TolmerController.h"
#include "editor/CAbout.h"
#include "editor/TolmerGUIEditor.h"
#include "editor/vstgui/CBitmap.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/CTabView.h"
#include "editor/vstgui/CTextLabel.h"
#include "params/ParameterDefinitions.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "support/ImageCompare.h"
#include "support/TestHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Tolmer;

namespace {

class InvalidOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        VSTGUI::CBitmap::setResourceDirectory(TestHost::sourcePath("resource"));
        processor = new Processor();
        controller = new TolmerController();
        ASSERT_EQ(processor->initialize(&host), kResultOk);
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        processor->connect(controller);
        controller->connect(processor);
        // The controller names itself to the processor with its first state.
        MemoryStream stream;
        ASSERT_EQ(processor->getState(&stream), kResultOk);
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ(controller->setComponentState(&stream), kResultOk);
    }
    void TearDown() override {
        if (editor) {
            editor->close();
            editor->release();
        }
        processor->disconnect(controller);
        controller->disconnect(processor);
        controller->terminate();
        processor->terminate();
        controller->release();
        processor->release();
        VSTGUI::CBitmap::setResourceDirectory("");
    }
    void arrange(SpeakerArrangement in) {
        SpeakerArrangement out = SpeakerArr::kStereo;
        processor->setBusArrangements(&in, 1, &out, 1);
    }
    void setRate(double rate) {
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        processor->setupProcessing(setup);
    }
    void open() {
        IPlugView* view = controller->createView("editor");
        editor = view ? dynamic_cast<TolmerGUIEditor*>(view) : nullptr;
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    }
    // Overlay images (full-panel tab views above the background) and
    // status labels ("0" at the top-left corner) in the frame.
    int overlays() const {
        int n = 0;
        VSTGUI::CFrame* f = editor->getFrame();
        for (int32 i = 1; i < f->getNbViews(); ++i)
            n += dynamic_cast<VSTGUI::CTabView*>(f->getView(i)) && f->getView(i)->getViewSize() == VSTGUI::CRect(0, 0, 720, 500);
        return n;
    }
    int statusLabels() const {
        int n = 0;
        VSTGUI::CFrame* f = editor->getFrame();
        for (int32 i = 0; i < f->getNbViews(); ++i)
            if (auto* l = dynamic_cast<VSTGUI::CTextLabel*>(f->getView(i)))
                n += l->getViewSize() == VSTGUI::CRect(0, 0, 30, 16) && l->getText() == "0";
        return n;
    }

    HostApplication host;
    TestHost::ComponentHandler handler;
    Processor* processor = nullptr;
    TolmerController* controller = nullptr;
    TolmerGUIEditor* editor = nullptr;
};

TEST_F(InvalidOverlayTest, AppearsAtAnUnsupportedRateAndGoesAtASupportedOne) {
    arrange(SpeakerArr::kStereo);
    setRate(48000);
    controller->setParamNormalized(kParamShowsTooltips, 0.0);
    open();
    EXPECT_EQ(overlays(), 0);
    EXPECT_FALSE(editor->getFrame()->tooltipsEnabled());

    setRate(22050);
    EXPECT_EQ(overlays(), 1);
    EXPECT_EQ(statusLabels(), 1);
    // Tooltips come on so that the message can be read.
    EXPECT_TRUE(editor->getFrame()->tooltipsEnabled());
    // The overlay and its label lie above every control, below the about box.
    VSTGUI::CFrame* f = editor->getFrame();
    const int32 n = f->getNbViews();
    EXPECT_EQ(f->getView(n - 1), editor->about);
    EXPECT_NE(dynamic_cast<VSTGUI::CTabView*>(f->getView(n - 3)), nullptr);
    EXPECT_EQ(f->getView(n - 3)->getTooltipText(), "Detected invalid sampling rate.\n");
    const VSTGUI::PixelImage s = f->snapshot();
    TestHost::expectMatchesReference(s, "panel_invalid_rate_100.png");

    // Refreshes from every side leave one overlay, in the current language.
    for (int i = 0; i < 3; ++i) editor->updateInvalidOverlay();
    arrange(SpeakerArr::kMono);
    arrange(SpeakerArr::kStereo);
    controller->setParamNormalized(kParamLanguage, 1.0);
    editor->updateInvalidOverlay();
    EXPECT_EQ(overlays(), 1);
    EXPECT_EQ(statusLabels(), 1);
    EXPECT_EQ(f->getView(f->getNbViews() - 3)->getTooltipText(), "無効なサンプリングレートです。\n");
    EXPECT_EQ(f->getView(f->getNbViews() - 1), editor->about);

    setRate(48000);
    EXPECT_EQ(overlays(), 0);
    EXPECT_EQ(statusLabels(), 0);
    EXPECT_FALSE(f->tooltipsEnabled());
}

TEST_F(InvalidOverlayTest, OpeningAtAnUnsupportedRateShowsItAtOnce) {
    arrange(SpeakerArr::kStereo);
    setRate(22050);
    controller->setParamNormalized(kParamShowsTooltips, 0.0);
    open();
    EXPECT_EQ(overlays(), 1);
    EXPECT_EQ(statusLabels(), 1);
    // The setting applies last when the editor opens.
    EXPECT_FALSE(editor->getFrame()->tooltipsEnabled());
}

TEST_F(InvalidOverlayTest, BusArrangementRebuildsTheInputSourceControl) {
    arrange(SpeakerArr::kStereo);
    setRate(48000);
    open();
    EXPECT_NE(dynamic_cast<VSTGUI::COptionMenu*>(editor->controls[kParamInputSource]), nullptr);
    arrange(SpeakerArr::kMono);
    auto* label = dynamic_cast<VSTGUI::CTextLabel*>(editor->controls[kParamInputSource]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(dynamic_cast<VSTGUI::COptionMenu*>(editor->controls[kParamInputSource]), nullptr);
    EXPECT_EQ(label->getText(), "Mono");
    // The host still moves the parameter; the label stays as it is.
    controller->setParamNormalized(kParamInputSource, 1.0);
    EXPECT_EQ(label->getText(), "Mono");
    arrange(SpeakerArr::kStereo);
    auto* menu = dynamic_cast<VSTGUI::COptionMenu*>(editor->controls[kParamInputSource]);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getCurrent()->getTitle(), "Sum L+R");
}

}  // namespace
