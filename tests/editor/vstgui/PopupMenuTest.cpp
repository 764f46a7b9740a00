// Popup menus on an off-screen frame: a cascade with a checked submenu, the
// choice reported to the menu that popped up (with the submenu and index as
// its last item), dismissal that reports nothing, a panel option menu, and a
// frame closed while its popup is open.
#include <gtest/gtest.h>

#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/MenuPopup.h"
#include "support/ImageCompare.h"

using namespace VSTGUI;

namespace {

// Records the tag of each beginEdit and endEdit in call order, so a test can check how many edits
// reached the editor and under which control's tag.
struct Editor : VSTGUIEditorInterface {
    std::vector<int32_t> begins, ends;
    void beginEdit(int32_t tag) override { begins.push_back(tag); }
    void endEdit(int32_t tag) override { ends.push_back(tag); }
};

// Keeps every control whose valueChanged was called, repeats included, so the size of changed is
// the number of reports.
struct Listener : IControlListener {
    std::vector<CControl*> changed;
    void valueChanged(CControl* c) override { changed.push_back(c); }
};

// A view that holds its menus by value, the way a right-click menu view does.
class MenuHolder : public CView {
public:
    // Only main gets the listener, so a choice in either submenu is reported to main. Entry
    // indexes in main are Language 0, Zoom 1, the separator 2, Reset 3 and About 4; zoom's five
    // entries run from 100% at index 0 to 200% at index 4.
    explicit MenuHolder(IControlListener* listener) : CView(CRect(0, 0, 300, 200)) {
        main.setListener(listener);
        main.setStyle(COptionMenu::kPopupStyle);
        zoom.setStyle(COptionMenu::kCheckStyle);
        for (const char* z : {"100%", "125%", "150%", "175%", "200%"}) zoom.addEntry(z);
        language.setStyle(COptionMenu::kCheckStyle);
        language.addEntry("English");
        language.addEntry("日本語");
        main.addEntry(&language, "Language");
        main.addEntry(&zoom, "Zoom");
        main.addSeparator();
        main.addEntry("Reset");
        main.addEntry("About");
        setTransparency(true);
    }
    // main's entries refer to zoom and language, which are declared after it and so are destroyed
    // before it; clearing the entries here leaves main holding none of them by then.
    ~MenuHolder() override { main.removeAllEntry(); }
    // The menu opens only when the buttons equal the right button alone: the tests show that Shift
    // held with it still opens the menu, while left plus right, or middle, does not.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
        if (buttons.getButtonState() != kRButton) return kMouseEventNotImplemented;
        main.popup(getFrame(), where);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    COptionMenu main, zoom, language;
};

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CFrame(CRect(0, 0, 300, 200), &editor);
        ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen));
        holder = new MenuHolder(&listener);
        // Value 2 checks "150%" (index 2), the entry the check-mark test looks for and the value
        // the dismissal test expects to be left unchanged.
        holder->zoom.setValue(2.f);
        frame->addView(holder);
    }
    void TearDown() override {
        if (frame) frame->close();
    }
    // Centre of an item in the open popup; level 0 is the main menu and level 1 is the submenu
    // opened by hovering over an entry.
    CPoint centre(int32_t level, int32_t index) { return frame->getPopup()->itemRect(level, index).getCenter(); }

    Editor editor;
    Listener listener;
    CFrame* frame = nullptr;
    MenuHolder* holder = nullptr;
};

TEST_F(PopupMenuTest, SubmenuShowsItsCheckMarkAndReportsTheChoice) {
    // Shift does not stop the right click; the top level opens with its top-left at the pointer,
    // and hovering over index 1 ("Zoom") opens zoom as level 1.
    frame->platformOnMouseDown(CPoint(20, 15), kRButton | kShift);
    ASSERT_NE(frame->getPopup(), nullptr);
    EXPECT_EQ(frame->getPopup()->levelRect(0).getTopLeft(), CPoint(20, 15));
    frame->platformOnMouseMoved(centre(0, 1), 0);
    ASSERT_EQ(frame->getPopup()->levelCount(), 2);
    EXPECT_EQ(frame->getPopup()->levelMenu(1), &holder->zoom);

    const VSTGUI::PixelImage s = frame->snapshot();
    TestHost::writePng(s, "vstgui_popup_submenu.png");
    // The check mark stands in the check column of "150%" only.
    auto bright = [&](const CRect& item) {
        int n = 0;
        for (int y = static_cast<int>(item.top); y < static_cast<int>(item.bottom); ++y)
            for (int x = static_cast<int>(item.left) + 4; x < static_cast<int>(item.left) + 18; ++x)
                if ((TestHost::pixelAt(s, x, y) & 0xFF) > 160) ++n;
        return n;
    };
    EXPECT_GT(bright(frame->getPopup()->itemRect(1, 2)), 8);
    EXPECT_EQ(bright(frame->getPopup()->itemRect(1, 1)), 0);

    // The move hovers "200%" before the click chooses it; the popup closes and the report goes to
    // main, not to zoom.
    frame->platformOnMouseMoved(centre(1, 4), 0);
    frame->platformOnMouseDown(centre(1, 4), kLButton);
    EXPECT_EQ(frame->getPopup(), nullptr);
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(listener.changed[0], &holder->main);
    int32_t index = -1;
    EXPECT_EQ(holder->main.getLastItemMenu(index), &holder->zoom);
    EXPECT_EQ(index, 4);
    // zoom's value becomes the chosen index, 4, replacing 2.
    EXPECT_FLOAT_EQ(holder->zoom.getValue(), 4.f);
    // One edit, under the main menu's tag, reached the editor.
    EXPECT_EQ(editor.begins, (std::vector<int32_t>{-1}));
    EXPECT_EQ(editor.ends, (std::vector<int32_t>{-1}));
    // The menu lay on the frame only while it was shown.
    EXPECT_FALSE(frame->isChild(&holder->main));
    // Once the popup is gone, main holds a single reference again.
    EXPECT_EQ(holder->main.getNbReference(), 1);
}

TEST_F(PopupMenuTest, DismissingReportsNothing) {
    frame->platformOnMouseDown(CPoint(20, 15), kRButton);
    ASSERT_NE(frame->getPopup(), nullptr);
    // A click on a submenu entry or a separator chooses nothing.
    frame->platformOnMouseDown(centre(0, 1), kLButton);
    frame->platformOnMouseDown(centre(0, 2), kLButton);
    ASSERT_NE(frame->getPopup(), nullptr);
    // A click at (290, 190), outside the menu levels, closes the popup without a choice.
    frame->platformOnMouseDown(CPoint(290, 190), kLButton);
    EXPECT_EQ(frame->getPopup(), nullptr);
    // The menu is opened again so that Escape has something to close.
    frame->platformOnMouseDown(CPoint(20, 15), kRButton);
    VstKeyCode escape;
    escape.virt = VKEY_ESCAPE;
    EXPECT_TRUE(frame->platformOnKeyDown(escape));
    EXPECT_EQ(frame->getPopup(), nullptr);
    // A left or middle click on the holder opens nothing.
    frame->platformOnMouseDown(CPoint(20, 15), kLButton | kRButton);
    frame->platformOnMouseDown(CPoint(20, 15), kMButton);
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_TRUE(listener.changed.empty());
    EXPECT_TRUE(editor.begins.empty());
    // After every dismissal zoom still checks index 2, so nothing was chosen.
    EXPECT_FLOAT_EQ(holder->zoom.getValue(), 2.f);
}

TEST_F(PopupMenuTest, PanelOptionMenuOpensBelowAndTakesTheChosenIndex) {
    // Tag 12 with three entries, so indexes run 0..2.
    auto* menu = new COptionMenu(CRect(100, 40, 180, 60), &listener, 12, nullptr, nullptr, COptionMenu::kCheckStyle);
    for (const char* e : {"Ch.1 High", "Ch.1 Low", "Ch.2 High"}) menu->addEntry(e);
    // Normalized 1 maps to the last index, 2; normalized 0.3 gives 0.3 × 2 = 0.6, and the nearest
    // entry is index 1.
    menu->setValueNormalized(1.f);
    EXPECT_FLOAT_EQ(menu->getValue(), 2.f);
    menu->setValueNormalized(0.3f);  // nearest entry
    EXPECT_FLOAT_EQ(menu->getValue(), 1.f);
    frame->addView(menu);
    // A click inside the menu's own rect opens the list at its bottom-left corner, (100, 60), just
    // below the view.
    frame->platformOnMouseDown(CPoint(120, 50), kLButton);
    ASSERT_NE(frame->getPopup(), nullptr);
    EXPECT_EQ(frame->getPopup()->levelRect(0).getTopLeft(), CPoint(100, 60));
    // Choosing index 0 sets the normalized value to 0, and the edit reaches the editor under the
    // menu's tag, 12.
    frame->platformOnMouseDown(centre(0, 0), kLButton);
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(listener.changed[0], menu);
    EXPECT_FLOAT_EQ(menu->getValueNormalized(), 0.f);
    EXPECT_EQ(editor.begins, (std::vector<int32_t>{12}));
    // This menu was added as a view, so it stays on the frame after its popup closes, unlike the
    // holder's main menu.
    EXPECT_TRUE(frame->isChild(menu));
    // Taken off the frame while its popup is open: the popup closes.
    frame->platformOnMouseDown(CPoint(120, 50), kLButton);
    ASSERT_NE(frame->getPopup(), nullptr);
    // The view is removed while its popup is open, so the popup must go with it and no further
    // choice is reported.
    frame->removeView(menu, true);
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_EQ(listener.changed.size(), 1u);
}

TEST_F(PopupMenuTest, ClosingTheFrameWithAnOpenPopupTouchesNothingFreed) {
    // Hovering over index 0 opens Language as level 1, so two levels are open when the frame
    // closes; frame is then cleared so that TearDown does not close it again.
    frame->platformOnMouseDown(CPoint(20, 15), kRButton);
    frame->platformOnMouseMoved(centre(0, 0), 0);
    ASSERT_EQ(frame->getPopup()->levelCount(), 2);
    frame->close();
    frame = nullptr;
    EXPECT_TRUE(listener.changed.empty());
}

TEST_F(PopupMenuTest, RemovingTheMenuViewWithAnOpenPopupClosesIt) {
    frame->platformOnMouseDown(CPoint(20, 15), kRButton);
    frame->platformOnMouseMoved(centre(0, 1), 0);
    ASSERT_NE(frame->getPopup(), nullptr);
    // Removing the holder while its submenu is open closes the popup; the later click lands on a
    // frame with no popup and reports nothing.
    frame->removeView(holder, true);
    EXPECT_EQ(frame->getPopup(), nullptr);
    frame->platformOnMouseDown(CPoint(40, 40), kLButton);
    EXPECT_TRUE(listener.changed.empty());
}

}  // namespace
