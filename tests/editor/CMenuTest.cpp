// The right-click menu view on an off-screen frame: the eleven entries at
// the click point for a right click on a free spot (modifiers allowed), no
// menu for other buttons or on a control, the submenus and their labels,
// the choice reported with the submenu and index, the titles in both
// languages (rendered: every glyph present), and a view released or a
// frame closed while its popup is open.
#include <gtest/gtest.h>

#include "core/FactoryPresets.h"
#include "editor/CMenu.h"
#include "editor/TextTables.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CTextLabel.h"
#include "editor/vstgui/MenuPopup.h"
#include "params/ParameterDefinitions.h"
#include "support/ImageCompare.h"

using namespace VSTGUI;
using namespace Tolmer;

namespace {

// Records each control that reports a value change, in order; a choice should leave exactly one
// entry here, and a cancelled popup none.
struct Listener : IControlListener {
    std::vector<CControl*> changed;
    void valueChanged(CControl* c) override { changed.push_back(c); }
};

// Collects the entry titles in index order; a menu with no entries gives an empty vector.
std::vector<std::string> titles(const COptionMenu* m) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < m->getNbEntries(); ++i) out.push_back(m->getEntry(i)->getTitle());
    return out;
}

class CMenuTest : public ::testing::Test {
protected:
    // The frame must open off screen before any view is added; if it fails, the ASSERT ends SetUp
    // there, and TearDown still closes the frame.
    void SetUp() override {
        frame = new CFrame(CRect(0, 0, 720, 500), nullptr);
        ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen));
        menu = new CMenu(CRect(0, 0, 720, 500), &listener);
        frame->addView(menu);
        // A control above the menu view, as the panel's controls lie.
        control = new CTextLabel(CRect(300, 200, 400, 220), "control");
        frame->addView(control);
    }
    void TearDown() override {
        // The frame-closing test closes the frame itself and nulls the pointer, so TearDown skips
        // a second close.
        if (frame) frame->close();
    }
    // Centre of item `index` on popup level `level` (0 is the main menu, 1 the open submenu);
    // valid only while that level is open.
    CPoint centre(int32_t level, int32_t index) { return frame->getPopup()->itemRect(level, index).getCenter(); }
    // Right-clicks at (40, 30), a free spot away from the label at (300..400, 200..220), then
    // hovers the entry. A negative item clicks the entry itself (Reset, About). Otherwise the
    // hover must open the submenu as a second level before its item can be hovered and clicked.
    void choose(int32_t entry, int32_t item) {
        frame->platformOnMouseDown(CPoint(40, 30), kRButton);
        ASSERT_NE(frame->getPopup(), nullptr);
        frame->platformOnMouseMoved(centre(0, entry), 0);
        if (item < 0) {
            frame->platformOnMouseDown(centre(0, entry), kLButton);
            return;
        }
        ASSERT_EQ(frame->getPopup()->levelCount(), 2);
        frame->platformOnMouseMoved(centre(1, item), 0);
        frame->platformOnMouseDown(centre(1, item), kLButton);
    }

    Listener listener;
    CFrame* frame = nullptr;
    CMenu* menu = nullptr;
    CTextLabel* control = nullptr;
};

TEST_F(CMenuTest, RightClickOnAFreeSpotOpensTheElevenEntriesAtTheClickPoint) {
    // Every modifier combined with the right button still opens the menu; each round closes the
    // popup so the next press opens it afresh.
    for (int32_t modifiers : {0, int32_t(kShift), int32_t(kControl), int32_t(kAlt), int32_t(kDoubleClick)}) {
        frame->platformOnMouseDown(CPoint(123, 77), kRButton | modifiers);
        ASSERT_NE(frame->getPopup(), nullptr) << modifiers;
        EXPECT_EQ(frame->getPopup()->rootMenu(), menu->getMainMenu());
        // The popup's first level starts at the click point, here (123, 77).
        EXPECT_EQ(frame->getPopup()->levelRect(0).getTopLeft(), CPoint(123, 77));
        EXPECT_TRUE(menu->isPopupOpen());
        frame->closePopup();
    }
    const std::vector<std::string> expected(menuTitlesEnglish.begin(), menuTitlesEnglish.end());
    EXPECT_EQ(titles(menu->getMainMenu()), expected);
    // The view is transparent and spans the whole 720x500 frame, so the panel shows through and
    // any free spot receives the right click.
    EXPECT_TRUE(menu->getTransparency());
    EXPECT_EQ(menu->getViewSize(), CRect(0, 0, 720, 500));
}

TEST_F(CMenuTest, OtherButtonsAndClicksOnAControlOpenNothing) {
    // Left, middle, button 4, and left and right pressed together all open nothing; the last case
    // shows that the right-button bit alone is not enough.
    for (int32_t buttons : {int32_t(kLButton), int32_t(kMButton), int32_t(kLButton | kRButton), int32_t(kButton4)}) {
        frame->platformOnMouseDown(CPoint(123, 77), buttons);
        EXPECT_EQ(frame->getPopup(), nullptr) << buttons;
    }
    // (350, 210) lies inside the label's rectangle, so the click goes to the label and opens no
    // menu.
    frame->platformOnMouseDown(CPoint(350, 210), kRButton);
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_TRUE(listener.changed.empty());
}

TEST_F(CMenuTest, SubmenusHoldThePresetsAndTheSettingValues) {
    const COptionMenu* main = menu->getMainMenu();
    EXPECT_EQ(main->getStyle(), COptionMenu::kPopupStyle);
    EXPECT_EQ(main->getEntry(kMenuFactoryPresets)->getSubmenu(), menu->getPresetMenu());
    // The preset submenu has style 0 (no check marks), unlike the setting submenus, which use
    // kCheckStyle.
    EXPECT_EQ(menu->getPresetMenu()->getStyle(), 0);
    // The preset submenu lists the factory names from the second onward.
    const std::vector<std::string> presets(factoryPresetNames.begin() + 1, factoryPresetNames.end());
    EXPECT_EQ(titles(menu->getPresetMenu()), presets);
    const std::vector<std::vector<std::string>> items = {
        {"English", "日本語"}, {"Off", "On"}, {"100%", "125%", "150%", "175%", "200%"}, {"Off", "On"},
        {"Linear", "Circular"}, {"Minimum Phase", "Linear Phase"}, {"Off", "On"}, {"Off", "On"}};
    // Setting submenu k belongs to the main entry settingMenuEntry(kParamLanguage + k); the rows
    // of `items` follow the same order.
    for (int32_t k = 0; k < CMenu::kNumSettingMenus; ++k) {
        const COptionMenu* sub = menu->getSettingMenu(k);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(main->getEntry(settingMenuEntry(kParamLanguage + k))->getSubmenu(), sub);
        EXPECT_EQ(sub->getStyle(), COptionMenu::kCheckStyle);
        EXPECT_EQ(titles(sub), items[static_cast<size_t>(k)]) << k;
    }
    // Index 8, one past the eight submenus listed above, returns nullptr.
    EXPECT_EQ(menu->getSettingMenu(8), nullptr);
    EXPECT_EQ(main->getEntry(kMenuReset)->getSubmenu(), nullptr);
    EXPECT_EQ(main->getEntry(kMenuAbout)->getSubmenu(), nullptr);
}

TEST_F(CMenuTest, AChoiceReachesTheListenerWithItsSubmenuAndIndex) {
    struct Case {
        int32_t entry, item;
        COptionMenu* expectedMenu;
        int32_t expectedIndex;
    };
    // Each case gives a main entry, a submenu item (-1 to click the entry itself), and the menu
    // and index that getLastItemMenu should report. For example, Zoom item 2 is reported as
    // setting menu 2, index 2.
    const Case cases[] = {
        {kMenuFactoryPresets, 0, menu->getPresetMenu(), 0},
        {settingMenuEntry(kParamZoom), 2, menu->getSettingMenu(2), 2},
        {settingMenuEntry(kParamLanguage), 1, menu->getSettingMenu(0), 1},
        {kMenuReset, -1, menu->getMainMenu(), kMenuReset},
        {kMenuAbout, -1, menu->getMainMenu(), kMenuAbout},
    };
    for (const Case& c : cases) {
        listener.changed.clear();
        choose(c.entry, c.item);
        // Only the main menu notifies the listener, even for a submenu item; getLastItemMenu then
        // tells which menu and item were chosen.
        ASSERT_EQ(listener.changed.size(), 1u) << c.entry;
        EXPECT_EQ(listener.changed[0], menu->getMainMenu());
        // Starts at -1 so that an out-parameter left unset shows up as a mismatch.
        int32_t index = -1;
        EXPECT_EQ(menu->getMainMenu()->getLastItemMenu(index), c.expectedMenu) << c.entry;
        EXPECT_EQ(index, c.expectedIndex) << c.entry;
        EXPECT_EQ(frame->getPopup(), nullptr);
        // The menu that popped up is off the frame again.
        EXPECT_FALSE(menu->getMainMenu()->isAttached());
    }
    // The chosen item carries the check mark.
    EXPECT_EQ(menu->getSettingMenu(2)->getCurrentIndex(), 2);
}

TEST_F(CMenuTest, LanguageRetitlesTheEntriesAndTheKnobAndPhaseItemsOnly) {
    // Japanese retitles the main entries and extends the Knob Mode (4) and phase (5) items; the
    // language names and preset titles stay as they are.
    menu->setLanguage(kLanguageJapanese);
    const std::vector<std::string> japanese(menuTitlesJapanese.begin(), menuTitlesJapanese.end());
    EXPECT_EQ(titles(menu->getMainMenu()), japanese);
    EXPECT_EQ(titles(menu->getSettingMenu(4)), (std::vector<std::string>{"Linear: 垂直", "Circular: 円形"}));
    EXPECT_EQ(titles(menu->getSettingMenu(5)),
              (std::vector<std::string>{"Minimum Phase: 最小位相", "Linear Phase: 線形位相"}));
    EXPECT_EQ(titles(menu->getSettingMenu(0)), (std::vector<std::string>{"English", "日本語"}));
    EXPECT_EQ(titles(menu->getPresetMenu())[0], "1987X");
    // Other values change nothing.
    for (int32_t language : {2, -1}) {
        menu->setLanguage(language);
        EXPECT_EQ(titles(menu->getMainMenu()), japanese);
    }
    menu->setLanguage(kLanguageEnglish);
    EXPECT_EQ(titles(menu->getSettingMenu(4)), (std::vector<std::string>{"Linear", "Circular"}));
    EXPECT_EQ(menu->getMainMenu()->getEntry(kMenuAbout)->getTitle(), "About");
}

// The open menu with the Knob Mode submenu, in both languages, against the
// references; every glyph of every title of every menu is in the fonts.
TEST_F(CMenuTest, OpenMenuRendersInBothLanguages) {
    // For each language, every title of every menu is checked for missing glyphs, then the menu is
    // opened with the Knob Mode submenu and compared with that language's reference.
    for (int32_t language : {kLanguageEnglish, kLanguageJapanese}) {
        menu->setLanguage(language);
        std::vector<COptionMenu*> menus{menu->getMainMenu(), menu->getPresetMenu()};
        for (int32_t k = 0; k < CMenu::kNumSettingMenus; ++k) menus.push_back(menu->getSettingMenu(k));
        for (COptionMenu* m : menus)
            for (const auto& title : titles(m)) EXPECT_EQ(CDrawContext::missingGlyphs(title, kNormalFont), 0) << title;
        // Sets the Knob Mode submenu's value to 1 before the render, so the reference image shows
        // that state.
        menu->getSettingMenu(4)->setValue(1.f);
        frame->platformOnMouseDown(CPoint(40, 30), kRButton);
        ASSERT_NE(frame->getPopup(), nullptr);
        frame->platformOnMouseMoved(centre(0, settingMenuEntry(kParamKnobMode)), 0);
        ASSERT_EQ(frame->getPopup()->levelCount(), 2);
        // The snapshot is taken while both popup levels are open.
        const VSTGUI::PixelImage s = frame->snapshot();
        TestHost::expectMatchesReference(s, language == kLanguageEnglish ? "menu_open_english.png"
                                                                         : "menu_open_japanese.png");
        // Closes the popup so the next round's right click opens the menu afresh.
        frame->closePopup();
    }
}

// Taken off the frame with its popup open, the view cancels the popup; its
// menus then go in an order that frees no submenu an entry still holds
// (the sanitizer run checks the memory).
TEST_F(CMenuTest, RemovingTheViewWithItsPopupOpenCancelsThePopup) {
    frame->platformOnMouseDown(CPoint(40, 30), kRButton);
    frame->platformOnMouseMoved(centre(0, settingMenuEntry(kParamZoom)), 0);
    ASSERT_EQ(frame->getPopup()->levelCount(), 2);
    // The view is removed while its Zoom submenu is open. Afterwards no popup or overlay is left
    // on the frame, and a right click opens nothing because no menu view remains.
    frame->removeView(menu, true);
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_EQ(frame->getOverlayCount(), 0);
    frame->platformOnMouseDown(CPoint(40, 30), kRButton);
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_TRUE(listener.changed.empty());
}

TEST_F(CMenuTest, ClosingTheFrameWithThePopupOpenReportsNothing) {
    frame->platformOnMouseDown(CPoint(40, 30), kRButton);
    frame->platformOnMouseMoved(centre(0, kMenuFactoryPresets), 0);
    ASSERT_EQ(frame->getPopup()->levelCount(), 2);
    // The frame is closed while the preset submenu is open; nulling the pointer keeps TearDown
    // from closing it again.
    frame->close();
    frame = nullptr;
    EXPECT_TRUE(listener.changed.empty());
}

}  // namespace
