// The editor with its right-click menu, about box and tooltips, off screen
// on the product controller: check marks from the parameters, a right
// click on a free spot and on a control, every kind of choice and what it
// sends, zoom asked of the host first (and refused), the language switch
// reaching the menu and the tooltips, the about box at 100 % and 200 %, the
// tooltip setting after open, and closing with the menu open.
#include <gtest/gtest.h>

#include "core/FactoryPresets.h"
#include "core/TolmerController.h"
#include "editor/CAbout.h"
#include "editor/CMenu.h"
#include "editor/TolmerGUIEditor.h"
#include "editor/TooltipTables.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CKnob.h"
#include "editor/vstgui/CTextEdit.h"
#include "editor/vstgui/MenuPopup.h"
#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "support/FakePlugFrame.h"
#include "support/PlaceholderBitmaps.h"
#include "support/TestHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Tolmer;
using VSTGUI::CPoint;

namespace {

// The processor's end of the controller's connection: counts the messages.
class MessageCounter : public IConnectionPoint {
public:
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override {
        if (message && message->getMessageID()) ids.emplace_back(message->getMessageID());
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    std::vector<std::string> ids;
};

class EditorMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        VSTGUI::CBitmap::setResourceDirectory(bitmaps.directory());
        controller = new TolmerController();
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        controller->connect(&processorEnd);
    }
    void TearDown() override {
        if (editor) {
            editor->close();
            editor->setFrame(nullptr);
            editor->release();
        }
        controller->disconnect(&processorEnd);
        controller->terminate();
        controller->release();
        VSTGUI::CBitmap::setResourceDirectory("");
    }
    void open() {
        editor = dynamic_cast<GUIEditor*>(controller->createView("editor"));
        ASSERT_NE(editor, nullptr);
        editor->setFrame(&plugFrame);
        ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
        frame = editor->getFrame();
        handler.edits.clear();
        plugFrame.resizes.clear();
    }
    VSTGUI::CPoint centre(int32 level, int32 index) {
        return frame->getPopup()->itemRect(level, index).getCenter();
    }
    // Right click at `where`, then the entry (and the submenu item, unless -1).
    void choose(int32 entry, int32 item, CPoint where = CPoint(20, 300)) {
        frame->platformOnMouseDown(where, VSTGUI::kRButton);
        ASSERT_NE(frame->getPopup(), nullptr);
        frame->platformOnMouseMoved(centre(0, entry), 0);
        if (item < 0) {
            frame->platformOnMouseDown(centre(0, entry), VSTGUI::kLButton);
        } else {
            ASSERT_EQ(frame->getPopup()->levelCount(), 2);
            frame->platformOnMouseMoved(centre(1, item), 0);
            frame->platformOnMouseDown(centre(1, item), VSTGUI::kLButton);
        }
        ASSERT_EQ(frame->getPopup(), nullptr);
    }
    ParamValue normalized(ParamID id) { return controller->getParamNormalized(id); }
    ViewRect viewSize() {
        ViewRect r;
        editor->getSize(&r);
        return r;
    }
    std::vector<std::string> mainTitles() {
        std::vector<std::string> out;
        for (int32 i = 0; i < editor->menu->getMainMenu()->getNbEntries(); ++i)
            out.push_back(editor->menu->getMainMenu()->getEntry(i)->getTitle());
        return out;
    }

    TestHost::PlaceholderBitmaps bitmaps;
    HostApplication host;
    TestHost::ComponentHandler handler;
    TestHost::FakePlugFrame plugFrame;
    MessageCounter processorEnd;
    TolmerController* controller = nullptr;
    GUIEditor* editor = nullptr;
    VSTGUI::CFrame* frame = nullptr;
};

TEST_F(EditorMenuTest, OpenSetsTheCheckMarksLanguageAndTooltipSetting) {
    // Normalized values of the eight settings, and the entries they check.
    const double values[] = {1.0, 0.0, 0.5, 1.0, 1.0, 0.0, 1.0, 0.0};
    const int32 expected[] = {1, 0, 2, 1, 1, 0, 1, 0};
    for (int32 k = 0; k < 8; ++k) controller->setParamNormalized(kParamLanguage + k, values[k]);
    open();
    ASSERT_NE(editor->menu, nullptr);
    ASSERT_NE(editor->about, nullptr);
    for (int32 k = 0; k < 8; ++k) EXPECT_EQ(editor->menu->getSettingMenu(k)->getCurrentIndex(), expected[k]) << k;
    EXPECT_EQ(mainTitles().back(), "このプラグインについて");
    EXPECT_EQ(editor->menu->getTooltipText(), "右クリック: メニューの表示");
    EXPECT_FALSE(frame->tooltipsEnabled());
    // The about box is the top view, the menu view right above the background.
    EXPECT_EQ(frame->getView(frame->getNbViews() - 1), editor->about);
    EXPECT_EQ(frame->getView(1), editor->menu);
    EXPECT_FALSE(editor->about->isShown());
}

TEST_F(EditorMenuTest, RightClickOnAFreeSpotOpensTheMenuButNotOnAControl) {
    open();
    auto* knob = editor->createKnob(kParamOutput, 400, 300, "knob_L.png", "knob_handle_Br.png");
    ASSERT_NE(knob, nullptr);
    frame->platformOnMouseDown(CPoint(420, 320), VSTGUI::kRButton);
    EXPECT_EQ(frame->getPopup(), nullptr);
    frame->platformOnMouseDown(CPoint(20, 300), VSTGUI::kRButton);
    ASSERT_NE(frame->getPopup(), nullptr);
    EXPECT_EQ(frame->getPopup()->levelRect(0).getTopLeft(), CPoint(20, 300));
    EXPECT_EQ(editor->menu->getMainMenu()->getNbEntries(), 11);
    frame->closePopup();
    EXPECT_TRUE(handler.edits.empty());
}

TEST_F(EditorMenuTest, ZoomAsksTheHostAndSendsTheSettingOnce) {
    open();
    choose(settingMenuEntry(kParamZoom), 2);  // 150%
    EXPECT_DOUBLE_EQ(normalized(kParamZoom), 0.5);
    ASSERT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(kParamZoom));
    EXPECT_DOUBLE_EQ(handler.edits[0].value, 0.5);
    ASSERT_EQ(plugFrame.resizes.size(), 1u);
    EXPECT_EQ(plugFrame.resizes[0].getWidth(), 1080);
    EXPECT_EQ(plugFrame.resizes[0].getHeight(), 750);
    EXPECT_EQ(viewSize().getWidth(), 1080);
    EXPECT_EQ(viewSize().getHeight(), 750);
    EXPECT_DOUBLE_EQ(frame->getZoom(), 1.5);

    // The checked entry again: nothing is sent or asked.
    choose(settingMenuEntry(kParamZoom), 2, CPoint(20, 200));
    EXPECT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(plugFrame.resizes.size(), 1u);

    // A host that refuses 200 %: everything stays at 150 %.
    plugFrame.acceptsResize = false;
    choose(settingMenuEntry(kParamZoom), 4, CPoint(20, 200));
    EXPECT_EQ(plugFrame.resizes.size(), 2u);
    EXPECT_DOUBLE_EQ(normalized(kParamZoom), 0.5);
    EXPECT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(viewSize().getWidth(), 1080);
    EXPECT_DOUBLE_EQ(frame->getZoom(), 1.5);
    EXPECT_EQ(editor->menu->getSettingMenu(kParamZoom - kParamLanguage)->getCurrentIndex(), 2);
}

TEST_F(EditorMenuTest, JapaneseRetitlesTheMenuAndEveryTooltip) {
    open();
    // Stand-ins for the panel's views that the base editor writes.
    auto* output = editor->createKnob(kParamOutput, 400, 300, "knob_L.png", "knob_handle_Br.png");
    auto* outputField = editor->createTextEdit(kParamOutput, 400, 370, 60, 15);
    auto* bypass = editor->createKnob(kParamBypass, 500, 300, "knob_L.png", "knob_handle_Br.png");
    auto* input = editor->createKnob(kParamInput, 600, 300, "knob_L.png", "knob_handle_Br.png");
    editor->controls[kParamOutput] = output;
    editor->valueDisplays[kParamOutput] = outputField;
    editor->controls[kParamBypass] = bypass;
    editor->controls[kParamInput] = input;

    choose(settingMenuEntry(kParamLanguage), 1, CPoint(20, 100));
    EXPECT_DOUBLE_EQ(normalized(kParamLanguage), 1.0);
    ASSERT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(kParamLanguage));
    const std::vector<std::string> japanese(menuTitlesJapanese.begin(), menuTitlesJapanese.end());
    EXPECT_EQ(mainTitles(), japanese);
    EXPECT_EQ(editor->menu->getTooltipText(), menuViewTooltip(kLanguageJapanese));
    EXPECT_EQ(output->getTooltipText(), baseTooltips[kBaseTooltipOutput][1]);
    EXPECT_EQ(outputField->getTooltipText(), baseTooltips[kBaseTooltipOutput][1]);
    EXPECT_EQ(bypass->getTooltipText(), tooltipBypass[1]);
    EXPECT_EQ(input->getTooltipText(), makeInputLevelTooltip(kLanguageJapanese, kInputLevelReference));

    choose(settingMenuEntry(kParamLanguage), 0, CPoint(20, 100));
    EXPECT_EQ(mainTitles()[kMenuAbout], "About");
    EXPECT_EQ(bypass->getTooltipText(), tooltipBypass[0]);
}

TEST_F(EditorMenuTest, PresetResetAndSwitchSettings) {
    controller->setParamNormalized(kParamShowsTooltips, 1.0);
    open();
    choose(kMenuFactoryPresets, 2);  // "1959SLP", factory program 3
    EXPECT_DOUBLE_EQ(normalized(kFactoryPresetListId), 3.0 / 23.0);
    for (const auto& e : handler.edits) EXPECT_NE(e.id, kFactoryPresetListId);
    EXPECT_FALSE(handler.edits.empty());  // the preset's own values

    handler.edits.clear();
    choose(kMenuReset, -1);
    EXPECT_TRUE(handler.edits.empty());  // no host parameter, so no edit
    EXPECT_EQ(std::count(processorEnd.ids.begin(), processorEnd.ids.end(), "Clear"), 1);

    handler.edits.clear();
    ASSERT_TRUE(frame->tooltipsEnabled());
    choose(settingMenuEntry(kParamShowsTooltips), 0);
    EXPECT_FALSE(frame->tooltipsEnabled());
    choose(settingMenuEntry(kParamSrcPhase), 1);
    EXPECT_DOUBLE_EQ(normalized(kParamSrcPhase), 1.0);
    choose(settingMenuEntry(kParamKnobMode), 1);
    EXPECT_DOUBLE_EQ(normalized(kParamKnobMode), 1.0);
    ASSERT_EQ(handler.edits.size(), 3u);
    EXPECT_EQ(handler.edits[2].id, static_cast<ParamID>(kParamKnobMode));
}

// What the host sees of a choice: each edit inside a gesture of its own id
// (hosts look gestures up by id), for every setting, a preset's values and
// the reset; a choice that changes nothing sends nothing.
TEST_F(EditorMenuTest, EachChoiceReachesTheHostInsideGesturesOfItsOwnIds) {
    open();
    auto gesture = [](ParamID id) {
        const std::string t = std::to_string(id);
        return std::vector<std::string>{"begin " + t, "perform " + t, "end " + t};
    };
    for (int32 id = kParamLanguage; id <= kParamCyclicClearCaches; ++id) {
        SCOPED_TRACE(id);
        const bool on = normalized(id) != 0.0;
        handler.gestures.clear();
        choose(settingMenuEntry(id), on ? 0 : 1);
        EXPECT_EQ(handler.gestures, gesture(static_cast<ParamID>(id)));
        // The same value again: nothing.
        handler.gestures.clear();
        choose(settingMenuEntry(id), on ? 0 : 1);
        EXPECT_TRUE(handler.gestures.empty());
    }

    handler.gestures.clear();
    choose(kMenuFactoryPresets, 2);
    ASSERT_GT(handler.gestures.size(), 2u);
    ASSERT_EQ(handler.gestures.size() % 3, 0u);
    for (size_t i = 0; i < handler.gestures.size(); i += 3) {
        const std::string id = handler.gestures[i].substr(handler.gestures[i].find(' ') + 1);
        EXPECT_EQ(std::vector<std::string>(handler.gestures.begin() + static_cast<long>(i),
                                           handler.gestures.begin() + static_cast<long>(i) + 3),
                  gesture(static_cast<ParamID>(std::stoul(id))));
    }

    handler.gestures.clear();
    choose(kMenuReset, -1);
    EXPECT_TRUE(handler.gestures.empty());

    // Dismissed without a choice: nothing.
    handler.gestures.clear();
    frame->platformOnMouseDown(CPoint(20, 300), VSTGUI::kRButton);
    ASSERT_NE(frame->getPopup(), nullptr);
    frame->platformOnMouseDown(CPoint(700, 480), VSTGUI::kLButton);
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_TRUE(handler.gestures.empty());
}

// Settings set from outside while the editor is open (the host, a restored
// state) take effect at once: the zoom asks the host for the new size, the
// language turns the menu and tooltips, and the menu's check marks follow.
TEST_F(EditorMenuTest, SettingsSetThroughTheControllerWhileOpenTakeEffect) {
    open();
    ASSERT_DOUBLE_EQ(frame->getZoom(), 1.0);
    controller->setParamNormalized(kParamZoom, 0.5);  // 150 %
    ASSERT_EQ(plugFrame.resizes.size(), 1u);
    EXPECT_EQ(plugFrame.resizes.back().getWidth(), 1080);
    EXPECT_EQ(plugFrame.resizes.back().getHeight(), 750);
    EXPECT_DOUBLE_EQ(frame->getZoom(), 1.5);
    EXPECT_EQ(viewSize().getWidth(), 1080);
    EXPECT_EQ(editor->menu->getSettingMenu(2)->getCurrentIndex(), 2);
    controller->setParamNormalized(kParamZoom, 0.5);  // the same again: nothing asked
    EXPECT_EQ(plugFrame.resizes.size(), 1u);

    controller->setParamNormalized(kParamLanguage, 1.0);
    EXPECT_EQ(mainTitles().back(), menuTitlesJapanese[kMenuAbout]);
    EXPECT_EQ(editor->menu->getTooltipText(), "右クリック: メニューの表示");
    controller->setParamNormalized(kParamLanguage, 0.0);
    EXPECT_EQ(mainTitles().back(), menuTitlesEnglish[kMenuAbout]);

    controller->setParamNormalized(kParamShowsTooltips, 0.0);
    EXPECT_FALSE(frame->tooltipsEnabled());
    EXPECT_EQ(editor->menu->getSettingMenu(1)->getCurrentIndex(), 0);
}

TEST_F(EditorMenuTest, AboutOpensFromTheMenuAndClosesInItsCornerAt200) {
    controller->setParamNormalized(kParamZoom, 1.0);
    open();
    EXPECT_DOUBLE_EQ(frame->getZoom(), 2.0);
    choose(kMenuAbout, -1);
    ASSERT_TRUE(editor->about->isShown());
    EXPECT_EQ(editor->about->getTextView(0)->getText(), VSTGUI::aboutLines(0)[0]);
    EXPECT_TRUE(handler.edits.empty());
    // The menu cannot open over the box, and the middle does not close it.
    frame->platformOnMouseDown(CPoint(20, 300), VSTGUI::kRButton);
    EXPECT_EQ(frame->getPopup(), nullptr);
    frame->platformOnMouseDown(CPoint(360, 250), VSTGUI::kLButton);
    EXPECT_TRUE(editor->about->isShown());
    frame->platformOnMouseDown(CPoint(700, 10), VSTGUI::kLButton);
    EXPECT_FALSE(editor->about->isShown());
    EXPECT_TRUE(handler.edits.empty());
    // The menu works again.
    frame->platformOnMouseDown(CPoint(20, 300), VSTGUI::kRButton);
    EXPECT_NE(frame->getPopup(), nullptr);
}

TEST_F(EditorMenuTest, ClosingWithTheMenuOpenCancelsItAndAReopenWorks) {
    open();
    frame->platformOnMouseDown(CPoint(20, 300), VSTGUI::kRButton);
    frame->platformOnMouseMoved(centre(0, settingMenuEntry(kParamZoom)), 0);
    ASSERT_EQ(frame->getPopup()->levelCount(), 2);
    editor->close();
    EXPECT_EQ(editor->menu, nullptr);
    EXPECT_TRUE(handler.edits.empty());
    ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    frame = editor->getFrame();
    choose(settingMenuEntry(kParamShowsPartsValue), 0);
    EXPECT_DOUBLE_EQ(normalized(kParamShowsPartsValue), 0.0);
}

}  // namespace
