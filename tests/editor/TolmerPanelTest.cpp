// The Tolmer panel: renders of the whole panel with its artwork at 100 % and
// 200 %, in English and Japanese, against committed references; the view
// table; edits from a knob drag, the host and typed values; parts values and
// the setting that swaps them with the value fields; the input-source
// control for mono, stereo and unlinked buses; the invalid-rate overlay.
#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>

#include "core/ProcessorWords.h"
#include "core/TolmerController.h"
#include "editor/CAbout.h"
#include "editor/HostText.h"
#include "editor/PanelLayout.h"
#include "editor/TextTables.h"
#include "editor/TolmerGUIEditor.h"
#include "editor/vstgui/CBitmap.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CKnob.h"
#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/CSlider.h"
#include "editor/vstgui/CTabView.h"
#include "editor/vstgui/CTextEdit.h"
#include "editor/vstgui/MenuPopup.h"
#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "support/ControllerDefaults.h"
#include "support/FakeRunLoop.h"
#include "support/GermanNumericLocale.h"
#include "support/ImageCompare.h"
#include "support/PixelDifference.h"
#include "support/TestHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Tolmer;

namespace {

const std::set<int32> kControlIds = {1,  3,  4,  6,  7,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                     19, 20, 21, 22, 23, 24, 25, 26, 28, 37, 38, 41, 47, 60,
                                     61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75};
const std::set<int32> kMenuIds = {3, 4, 12, 13, 26};
const std::set<int32> kPartsIds = {37, 38, 41, 47, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75};

class TolmerPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        VSTGUI::CBitmap::setResourceDirectory(TestHost::sourcePath("resource"));
        controller = new TolmerController();
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        TestHost::setProcessorDefaults(controller);
    }
    void TearDown() override {
        if (editor) {
            editor->close();
            editor->release();
        }
        controller->terminate();
        controller->release();
        VSTGUI::CBitmap::setResourceDirectory("");
    }
    // Opens the product editor off screen at zoom entry k (0..4).
    void open(int k = 0) {
        controller->setParamNormalized(kParamZoom, k / 4.0);
        IPlugView* view = controller->createView("editor");
        editor = view ? dynamic_cast<TolmerGUIEditor*>(view) : nullptr;
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    }
    void closeEditor() {
        editor->close();
        editor->release();
        editor = nullptr;
    }
    VSTGUI::CFrame* frame() const { return editor->getFrame(); }
    std::string hostText(int32 id) {
        String128 s{};
        controller->getParamStringByValue(static_cast<ParamID>(id), controller->getParamNormalized(id), s);
        return utf16ToUtf8(reinterpret_cast<const char16_t*>(s), 128);
    }
    // The views of the frame whose rectangle is `r`.
    int viewsAt(const VSTGUI::CRect& r) const {
        int n = 0;
        for (int32 i = 0; i < frame()->getNbViews(); ++i) n += frame()->getView(i)->getViewSize() == r;
        return n;
    }
    // The place of a view among the frame's (later ones above), -1 when absent.
    int32 indexOf(const VSTGUI::CView* v) const {
        for (int32 i = 0; i < frame()->getNbViews(); ++i)
            if (frame()->getView(i) == v) return i;
        return -1;
    }
    static VSTGUI::CPoint centre(const VSTGUI::CView* v) {
        const VSTGUI::CRect& r = v->getViewSize();
        return VSTGUI::CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    HostApplication host;
    TestHost::ComponentHandler handler;
    TolmerController* controller = nullptr;
    TolmerGUIEditor* editor = nullptr;
};

TEST_F(TolmerPanelTest, ViewTableHoldsTheListedControlsAtTheirPlaces) {
    open();
    for (int32 id = 0; id < GUIEditor::kNumControlIds; ++id) {
        const size_t i = static_cast<size_t>(id);
        EXPECT_EQ(editor->controls[i] != nullptr, kControlIds.count(id) == 1) << id;
        const bool hasField = kControlIds.count(id) && !kMenuIds.count(id) && id != kParamBypass;
        EXPECT_EQ(editor->valueDisplays[i] != nullptr, hasField) << id;
        EXPECT_EQ(editor->partsDisplays[i] != nullptr, kPartsIds.count(id) == 1) << id;
        if (auto* c = editor->controls[i]; c && id != kParamInputSource) {
            EXPECT_EQ(c->getTag(), id);
        }
        if (auto* f = editor->valueDisplays[i]) {
            EXPECT_EQ(f->getTag(), id);
            EXPECT_EQ(f->getListener(), static_cast<VSTGUI::IControlListener*>(editor));
            EXPECT_EQ(f->getWidth(), 50);
            EXPECT_EQ(f->getHeight(), 20);
        }
        if (auto* p = editor->partsDisplays[i]) {
            EXPECT_EQ(p->getViewSize(), editor->valueDisplays[i]->getViewSize());
        }
    }
    using VSTGUI::CRect;
    EXPECT_EQ(editor->controls[kParamBypass]->getViewSize(), CRect(178, 42, 207, 57));
    EXPECT_EQ(editor->controls[kParamInputSource]->getViewSize(), CRect(264, 40, 344, 60));
    EXPECT_EQ(editor->controls[kParamAttenuator]->getViewSize(), CRect(600, 40, 680, 60));
    EXPECT_EQ(editor->controls[kParamLoudness2]->getViewSize(), CRect(609, 97, 672, 160));
    EXPECT_EQ(editor->valueDisplays[kParamLoudness2]->getViewSize(), CRect(615, 166, 665, 186));
    EXPECT_EQ(editor->controls[kParamGateThreshold]->getViewSize(), CRect(214, 227, 259, 272));
    EXPECT_EQ(editor->valueDisplays[kParamGateThreshold]->getViewSize(), CRect(199, 278, 249, 298));
    EXPECT_EQ(editor->valueDisplays[kParamAmbience]->getViewSize(), CRect(622, 278, 672, 298));
    EXPECT_EQ(editor->controls[kParamPTubeBias]->getViewSize(), CRect(361, 316, 436, 333));
    EXPECT_EQ(editor->controls[kParamPresenceType]->getViewSize(), CRect(612, 314, 682, 334));
    EXPECT_EQ(editor->controls[kParamR21]->getViewSize(), CRect(79, 462, 134, 479));
    EXPECT_EQ(editor->controls[kParamC12]->getViewSize(), CRect(571, 462, 626, 479));
    EXPECT_EQ(editor->partsDisplays[kParamC12]->getViewSize(), CRect(634, 460, 684, 480));
    // The option menus hold their lists and show the parameter's entry.
    auto* chMode = dynamic_cast<VSTGUI::COptionMenu*>(editor->controls[kParamChMode]);
    ASSERT_NE(chMode, nullptr);
    EXPECT_EQ(chMode->getNbEntries(), 9);
    EXPECT_EQ(chMode->getEntry(8)->getTitle(), "Ch.Low");
    controller->setParamNormalized(kParamChMode, 1.0);
    EXPECT_EQ(chMode->getCurrentIndex(), 8);
    EXPECT_EQ(chMode->getStyle(), VSTGUI::COptionMenu::kCheckStyle);
    EXPECT_EQ(chMode->getFontColor(), VSTGUI::CColor(255, 255, 0, 255));
}

// The editor as a host holds it while attached: with the host's run loop,
// so that tooltips come up after their delay.
class HostedEditor : public TolmerGUIEditor {
public:
    using TolmerGUIEditor::TolmerGUIEditor;
    void useRunLoop(VSTGUI::IRunLoop* loop) { runLoop = loop; }
};

// The whole panel with its artwork, as a host shows it, at 100 % and 200 %,
// in English and Japanese: the pointer rests on the input-source menu, whose
// tooltip is in the language of the setting.
TEST_F(TolmerPanelTest, PanelMatchesReferencesInBothLanguagesAndZooms) {
    for (int language : {0, 1}) {
        for (int k : {0, 4}) {
            controller->setParamNormalized(kParamLanguage, language);
            controller->setParamNormalized(kParamZoom, k / 4.0);
            TestHost::FakeRunLoop runLoop;
            auto* hosted = new HostedEditor(controller, nullptr, nullptr);
            hosted->useRunLoop(&runLoop);
            ASSERT_TRUE(hosted->open(nullptr, VSTGUI::PlatformType::kOffscreen));
            VSTGUI::CFrame* f = hosted->getFrame();
            f->platformOnMouseMoved(VSTGUI::CPoint(300, 50), 0);
            runLoop.advance(1100);
            EXPECT_EQ(f->shownTooltip(), inLanguage(tooltipInputSource, language));
            const VSTGUI::PixelImage s = f->snapshot();
            EXPECT_EQ(s.width, k == 0 ? 720 : 1440);
            const std::string name = std::string("panel_") + (language ? "ja" : "en") + (k == 0 ? "_100" : "_200") + ".png";
            TestHost::expectMatchesReference(s, name);
            hosted->close();
            hosted->useRunLoop(nullptr);
            hosted->release();
        }
    }
}

TEST_F(TolmerPanelTest, KnobDragEditsTheParameterAndItsText) {
    open();
    auto* knob = editor->controls[kParamMiddle];
    auto* field = editor->valueDisplays[kParamMiddle];
    const float before = knob->getValueNormalized();
    const VSTGUI::CPoint c = centre(knob);
    handler.edits.clear();
    frame()->platformOnMouseDown(c, VSTGUI::kLButton);
    frame()->platformOnMouseMoved(VSTGUI::CPoint(c.x, c.y - 40), VSTGUI::kLButton);
    frame()->platformOnMouseUp(VSTGUI::CPoint(c.x, c.y - 40), VSTGUI::kLButton);
    EXPECT_EQ(handler.beginEdits, 1);
    EXPECT_EQ(handler.endEdits, 1);
    ASSERT_FALSE(handler.edits.empty());
    for (const auto& e : handler.edits) EXPECT_EQ(e.id, static_cast<ParamID>(kParamMiddle));
    EXPECT_GT(knob->getValueNormalized(), before);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kParamMiddle), handler.edits.back().value);
    EXPECT_NEAR(handler.edits.back().value, knob->getValueNormalized(), 1e-6);
    EXPECT_EQ(field->getText(), hostText(kParamMiddle));

    // The host moves it back: knob and text follow, no edit goes out.
    handler.edits.clear();
    controller->setParamNormalized(kParamMiddle, 0.25);
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.25f);
    EXPECT_EQ(field->getText(), hostText(kParamMiddle));
    EXPECT_TRUE(handler.edits.empty());
    // A list and a switch.
    controller->setParamNormalized(kParamAttenuator, 3.0 / 8.0);
    EXPECT_EQ(dynamic_cast<VSTGUI::COptionMenu*>(editor->controls[kParamAttenuator])->getCurrentIndex(), 3);
    controller->setParamNormalized(kParamBypass, 1.0);
    EXPECT_FLOAT_EQ(editor->controls[kParamBypass]->getValue(), 1.f);
}

// Typing into value fields, as a user does: click, keys, Return.
class TypedValues : public TolmerPanelTest {
protected:
    void type(int32 id, const std::string& text) {
        auto* field = editor->valueDisplays[static_cast<size_t>(id)];
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isVisible()) << id;
        frame()->platformOnMouseDown(centre(field), VSTGUI::kLButton);
        frame()->platformOnMouseUp(centre(field), VSTGUI::kLButton);
        ASSERT_TRUE(field->isEditing()) << id;
        // The click selects the text: what is typed replaces it.
        for (char ch : text) {
            VSTGUI::VstKeyCode key{static_cast<int32_t>(ch), 0, 0};
            frame()->platformOnKeyDown(key);
        }
        VSTGUI::VstKeyCode ret{0, VSTGUI::VKEY_RETURN, 0};
        frame()->platformOnKeyDown(ret);
        EXPECT_FALSE(field->isEditing());
    }
    // Each text typed into a field and Return: the value it gives and one
    // edit, or (kRefused) the value kept, no edit, and the field's text back.
    void expectTypedValues() {
        constexpr double kRefused = -1.0;
        struct Case {
            int32 id;
            const char* text;
            double normalized;
        } cases[] = {
            {kParamBass, "5", 0.5},         {kParamBass, "12", 1.0},          {kParamBass, "2.5", 0.25},
            {kParamBass, "2,5", 0.25},      {kParamAmbience, "-3", 0.0},      {kParamInput, "-6", -6.f * 0.02f + 0.5f},
            {kParamOutput, "3 dB", 3.f * 0.02f + 0.5f}, {kParamOutput, "30", 1.0}, {kParamBoost, "10", 0.5},
            {kParamGateThreshold, "-105", 0.5}, {kParamPTubeBias, "-35", 0.5f},
            {kParamPTubeBias, "-50", 0.0},  {kParamDumpingFactor, "7.5", 0.75},
            {kParamBass, "loud", kRefused}, {kParamBass, "7.503.3", kRefused}, {kParamBass, "7.5x", kRefused},
            {kParamBass, "", kRefused},     {kParamGateThreshold, "x", kRefused}, {kParamOutput, "3 V", kRefused},
        };
        for (const Case& c : cases) {
            const double before = controller->getParamNormalized(c.id);
            handler.edits.clear();
            type(c.id, c.text);
            const bool refused = c.normalized == kRefused;
            const double expected = refused ? before : c.normalized;
            EXPECT_NEAR(controller->getParamNormalized(c.id), expected, 1e-6) << c.id << " \"" << c.text << "\"";
            ASSERT_EQ(handler.edits.size(), refused ? 0u : 1u) << c.id << " \"" << c.text << "\"";
            if (!refused) {
                EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(c.id));
            }
            EXPECT_NEAR(editor->controls[static_cast<size_t>(c.id)]->getValueNormalized(), expected, 1e-6);
            // The field shows the parameter's own text, not what was typed.
            EXPECT_EQ(editor->valueDisplays[static_cast<size_t>(c.id)]->getText(), hostText(c.id)) << c.id;
        }
    }
};

TEST_F(TypedValues, ReachTheParameterInItsOwnUnit) {
    open();
    expectTypedValues();
}

// Each one-shot edit reaches the host as one gesture of its own id: a typed
// value, a switch, a choice in a panel menu; a knob drag is one gesture
// however many steps it takes.
TEST_F(TypedValues, EachEditIsOneGestureOfItsParameter) {
    open();
    const auto one = [](int32 id) {
        const std::string n = std::to_string(id);
        return std::vector<std::string>{"begin " + n, "perform " + n, "end " + n};
    };
    handler.gestures.clear();
    type(kParamBass, "7");
    EXPECT_EQ(handler.gestures, one(kParamBass));

    handler.gestures.clear();
    const VSTGUI::CPoint button = centre(editor->controls[kParamBypass]);
    frame()->platformOnMouseDown(button, VSTGUI::kLButton);
    frame()->platformOnMouseUp(button, VSTGUI::kLButton);
    EXPECT_EQ(handler.gestures, one(kParamBypass));

    handler.gestures.clear();
    frame()->platformOnMouseDown(centre(editor->controls[kParamAttenuator]), VSTGUI::kLButton);
    ASSERT_NE(frame()->getPopup(), nullptr);
    const VSTGUI::CPoint item = frame()->getPopup()->itemRect(0, 2).getCenter();
    frame()->platformOnMouseMoved(item, 0);
    frame()->platformOnMouseDown(item, VSTGUI::kLButton);
    EXPECT_EQ(handler.gestures, one(kParamAttenuator));

    handler.gestures.clear();
    const VSTGUI::CPoint knob = centre(editor->controls[kParamMiddle]);
    frame()->platformOnMouseDown(knob, VSTGUI::kLButton);
    for (int step = 1; step <= 4; ++step)
        frame()->platformOnMouseMoved(VSTGUI::CPoint(knob.x, knob.y - 10 * step), VSTGUI::kLButton);
    frame()->platformOnMouseUp(VSTGUI::CPoint(knob.x, knob.y - 40), VSTGUI::kLButton);
    ASSERT_GE(handler.gestures.size(), 4u);
    const std::string middle = std::to_string(kParamMiddle);
    EXPECT_EQ(handler.gestures.front(), "begin " + middle);
    EXPECT_EQ(handler.gestures.back(), "end " + middle);
    for (size_t i = 1; i + 1 < handler.gestures.size(); ++i) EXPECT_EQ(handler.gestures[i], "perform " + middle);
}

TEST_F(TypedValues, ReadADecimalPointUnderAGermanNumericLocale) {
    const TestHost::GermanNumericLocale german;
    if (!german.name()) GTEST_SKIP() << TestHost::GermanNumericLocale::missing();
    open();
    expectTypedValues();
}

TEST_F(TolmerPanelTest, PartsValuesAndTheSettingThatSwapsThem) {
    controller->setParamNormalized(kParamR21, 1.0);
    open();
    // "Shows Parts Value" is on by default: the trims show component values.
    EXPECT_EQ(editor->partsDisplays[kParamR9]->getText(), "470.00k");
    EXPECT_EQ(editor->partsDisplays[kParamR21]->getText(), "1.00G");
    controller->setParamNormalized(kParamC1, 0.025);
    EXPECT_EQ(editor->partsDisplays[kParamC1]->getText(), "180.00n");
    controller->setParamNormalized(kParamC12, 1.0);
    EXPECT_EQ(editor->partsDisplays[kParamC12]->getText(), "1.00u");
    controller->setParamNormalized(kParamVR8, 1.0);
    EXPECT_EQ(editor->partsDisplays[kParamVR8]->getText(), "100.00k");
    // VR8's text reads "Presence Type" too: it follows that at once.
    controller->setParamNormalized(kParamPresenceType, 1.0);
    EXPECT_EQ(editor->partsDisplays[kParamVR8]->getText(), "500.00k");
    controller->setParamNormalized(kParamPresenceType, 0.0);
    EXPECT_EQ(editor->partsDisplays[kParamVR8]->getText(), "100.00k");
    controller->setParamNormalized(kParamPresenceType, 1.0);
    controller->setParamNormalized(kParamVR8, 1.0);
    EXPECT_EQ(editor->partsDisplays[kParamVR8]->getText(), "500.00k");
    for (int32 id : kPartsIds) {
        EXPECT_TRUE(editor->partsDisplays[static_cast<size_t>(id)]->isVisible()) << id;
        EXPECT_FALSE(editor->valueDisplays[static_cast<size_t>(id)]->isVisible()) << id;
    }
    // Off: the value fields come back, the component value in their tooltips.
    controller->setParamNormalized(kParamShowsPartsValue, 0.0);
    editor->updatePartsValueVisibility();
    for (int32 id : kPartsIds) {
        EXPECT_FALSE(editor->partsDisplays[static_cast<size_t>(id)]->isVisible()) << id;
        EXPECT_TRUE(editor->valueDisplays[static_cast<size_t>(id)]->isVisible()) << id;
    }
    EXPECT_EQ(editor->valueDisplays[kParamR9]->getTooltipText(), "470.00k");
    EXPECT_EQ(editor->valueDisplays[kParamR9]->getText(), hostText(kParamR9));
    controller->setParamNormalized(kParamR9, 0.5);
    EXPECT_TRUE(editor->valueDisplays[kParamR9]->isVisible());
    EXPECT_FALSE(editor->partsDisplays[kParamR9]->isVisible());
    // Fields of the other controls stay visible either way.
    for (int32 id : kControlIds) {
        if (!kPartsIds.count(id) && editor->valueDisplays[static_cast<size_t>(id)]) {
            EXPECT_TRUE(editor->valueDisplays[static_cast<size_t>(id)]->isVisible()) << id;
        }
    }
    controller->setParamNormalized(kParamShowsPartsValue, 1.0);
    editor->updatePartsValueVisibility();
    EXPECT_TRUE(editor->partsDisplays[kParamR9]->isVisible());
    EXPECT_EQ(editor->partsDisplays[kParamR9]->getText(), "47.00k");
}

TEST_F(TolmerPanelTest, InputSourceControlFollowsTheBus) {
    BusFlagsWord busFlags{kBusInputStereo | kBusOutputStereo};
    const VSTGUI::CRect place(264, 40, 344, 60);
    struct Case {
        const BusFlagsWord* word;
        int32 flags;
        bool menu;
    } cases[] = {{&busFlags, 0, false}, {&busFlags, kBusInputStereo, true}, {&busFlags, kBusOutputStereo, false},
                 {nullptr, 0, true}};
    controller->setParamNormalized(kParamInputSource, 2.0 / 3.0);
    for (const Case& c : cases) {
        busFlags = c.flags;
        controller->processorBusFlags = c.word;
        open();
        for (int rebuild = 0; rebuild < 2; ++rebuild) {
            auto* view = editor->controls[kParamInputSource];
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(viewsAt(place), 1);
            auto* menu = dynamic_cast<VSTGUI::COptionMenu*>(view);
            EXPECT_EQ(menu != nullptr, c.menu) << c.flags;
            if (menu) {
                EXPECT_EQ(menu->getNbEntries(), 4);
                EXPECT_EQ(menu->getCurrent()->getTitle(), "Avg L+R");
                EXPECT_EQ(menu->getTag(), kParamInputSource);
            } else {
                auto* label = dynamic_cast<VSTGUI::CTextLabel*>(view);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->getText(), "Mono");
            }
            // As the processor does after a new arrangement.
            editor->removeInputSourceControl();
            EXPECT_EQ(editor->controls[kParamInputSource], nullptr);
            EXPECT_EQ(viewsAt(place), 0);
            // A host change in between reaches no released view.
            controller->setParamNormalized(kParamInputSource, 2.0 / 3.0);
            editor->createInputSourceControl();
            editor->updateInvalidOverlay();
        }
        closeEditor();
    }
    controller->processorBusFlags = nullptr;
}

TEST_F(TolmerPanelTest, MonoAndStereoInputSwapTheControlWhileOpen) {
    BusFlagsWord busFlags{kBusInputStereo};
    controller->processorBusFlags = &busFlags;
    open();
    EXPECT_NE(dynamic_cast<VSTGUI::COptionMenu*>(editor->controls[kParamInputSource]), nullptr);
    busFlags = 0;
    editor->removeInputSourceControl();
    editor->createInputSourceControl();
    EXPECT_EQ(dynamic_cast<VSTGUI::COptionMenu*>(editor->controls[kParamInputSource]), nullptr);
    EXPECT_EQ(viewsAt(VSTGUI::CRect(264, 40, 344, 60)), 1);
    controller->processorBusFlags = nullptr;
}

// The about box, shown from the right-click menu of the editor as opened for
// a host, stays above what the editor rebuilds while it is up: the
// input-source control after a new bus arrangement and the status overlay
// after a status change. The panel shows the about box alone throughout.
TEST_F(TolmerPanelTest, RebuiltViewsStayBelowTheAboutBox) {
    BusFlagsWord busFlags{kBusInputStereo};
    StatusWord status{kStatusSampleRateOk};
    controller->processorBusFlags = &busFlags;
    controller->processorStatus = &status;
    open();
    frame()->platformOnMouseDown(VSTGUI::CPoint(20, 300), VSTGUI::kRButton);
    ASSERT_NE(frame()->getPopup(), nullptr);
    frame()->platformOnMouseDown(frame()->getPopup()->itemRect(0, kMenuAbout).getCenter(), VSTGUI::kLButton);
    ASSERT_TRUE(editor->about->isShown());
    const VSTGUI::PixelImage shown = frame()->snapshot();
    TestHost::writePng(shown, "about_before_rebuild.png");
    const int32 aboutViews = frame()->getNbViews() - indexOf(editor->about);
    struct Change {
        int32 flags;
        int32 status;
    };
    // Mono, then an unsupported rate (the overlay comes), both, back to normal.
    for (const Change& c : {Change{0, kStatusSampleRateOk}, Change{kBusInputStereo, 0}, Change{0, 0},
                            Change{kBusInputStereo, kStatusSampleRateOk}}) {
        busFlags = c.flags;
        status = c.status;
        controller->processorBusesChanged();
        controller->processorStatusChanged();
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " status " << c.status);
        ASSERT_TRUE(editor->about->isShown());
        // The about box, its image and its lines are still the top views;
        // the rebuilt ones lie below them.
        const int32 aboutIndex = indexOf(editor->about);
        EXPECT_EQ(frame()->getNbViews() - aboutIndex, aboutViews);
        EXPECT_EQ(indexOf(editor->about->getImageView()), aboutIndex + 1);
        ASSERT_TRUE(frame()->isChild(editor->controls[kParamInputSource]));
        EXPECT_LT(indexOf(editor->controls[kParamInputSource]), aboutIndex);
        // Background, menu view, about box and image, and the overlay while due.
        EXPECT_EQ(viewsAt(VSTGUI::CRect(0, 0, 720, 500)), c.status == 0 ? 5 : 4);
        const VSTGUI::PixelImage now = frame()->snapshot();
        const TestHost::PixelDifference d = TestHost::pixelDifference(now, shown);
        if (c.status == 0 && c.flags == 0) TestHost::writePng(now, "about_after_rebuild.png");
        EXPECT_TRUE(d.sameSize);
        EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
    }
    // Closed in its corner, the box leaves the rebuilt panel on view.
    frame()->platformOnMouseDown(VSTGUI::CPoint(710, 10), VSTGUI::kLButton);
    EXPECT_FALSE(editor->about->isShown());
    const VSTGUI::PixelImage panel = frame()->snapshot();
    EXPECT_GT(TestHost::pixelDifference(panel, shown).pixels, 100000);
    controller->processorBusFlags = nullptr;
    controller->processorStatus = nullptr;
}

// Only the host's own parameters are sent to the host as edits.
TEST_F(TolmerPanelTest, EditsOfIdsTheHostDoesNotKnowStayInside) {
    open();
    handler.edits.clear();
    for (int32 tag : {-1, static_cast<int32>(kResetParamId), static_cast<int32>(kFactoryPresetListId),
                      static_cast<int32>(kParamC26 + 1000)}) {
        VSTGUI::CControl control(VSTGUI::CRect(0, 0, 10, 10), editor, tag);
        control.setValue(1.f);
        editor->valueChanged(&control);
    }
    EXPECT_TRUE(handler.edits.empty());
    // A panel control's edit goes out as before.
    VSTGUI::CControl bass(VSTGUI::CRect(0, 0, 10, 10), editor, kParamBass);
    bass.setValue(0.5f);
    editor->valueChanged(&bass);
    ASSERT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(kParamBass));
}

}  // namespace
