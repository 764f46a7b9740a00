// A control that shows the title of its current entry and pops up its
// entries (items, submenus, separators; a check mark on the current item in
// the check style). A choice sets the value of the menu it was made in to
// the item's index, records that menu and index as the last item, and
// reports to the listener of the menu that popped up, inside a begin and an
// end of edit. Dismissing the popup reports nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/vstgui/CControl.h"

namespace VSTGUI {

class COptionMenu;

class CMenuItem : public CBaseObject {
public:
    enum Flags { kNoFlags = 0, kDisabled = 1 << 0, kChecked = 1 << 3, kSeparator = 1 << 4 };
    explicit CMenuItem(const UTF8String& title, int32_t flags = kNoFlags);
    // A submenu entry; the item remembers the submenu and forgets it when it goes.
    CMenuItem(const UTF8String& title, COptionMenu* submenu);
    ~CMenuItem() override;

    void setTitle(const UTF8String& t) { title = t; }
    const UTF8String& getTitle() const { return title; }
    COptionMenu* getSubmenu() const { return submenu; }
    bool isSeparator() const { return flags & kSeparator; }
    bool isEnabled() const { return !(flags & kDisabled); }
    void setEnabled(bool state) { flags = state ? flags & ~kDisabled : flags | kDisabled; }

private:
    UTF8String title;
    COptionMenu* submenu = nullptr;
    int32_t flags;
};

class COptionMenu : public CControl {
public:
    enum Style { kPopupStyle = 1 << 0, kCheckStyle = 1 << 1, kMultipleCheckStyle = 1 << 2 };

    COptionMenu();
    COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                CBitmap* backgroundHighlighted = nullptr, int32_t style = 0);
    // A menu still shown in a popup closes the popup first.
    ~COptionMenu() override;

    CMenuItem* addEntry(const UTF8String& title, int32_t flags = CMenuItem::kNoFlags);
    // The menu item remembers `submenu` for as long as it lives: a submenu
    // held by value must be taken out (removeAllEntry) before it goes.
    CMenuItem* addEntry(COptionMenu* submenu, const UTF8String& title);
    CMenuItem* addSeparator();
    CMenuItem* getEntry(int32_t index) const;
    int32_t getNbEntries() const { return static_cast<int32_t>(items.size()); }
    bool removeAllEntry();

    int32_t getCurrentIndex() const;
    CMenuItem* getCurrent() const { return getEntry(getCurrentIndex()); }
    // The menu in which the last choice was made, and its index there.
    COptionMenu* getLastItemMenu(int32_t& index) const;

    void setStyle(int32_t s) { style = s; }
    int32_t getStyle() const { return style; }
    bool isCheckStyle() const { return style & kCheckStyle; }
    bool isPopupStyle() const { return style & kPopupStyle; }

    void setFont(CFontRef f) { font = f; invalid(); }
    CFontRef getFont() const { return font; }
    void setFontColor(const CColor& c) { fontColor = c; invalid(); }
    void setBackColor(const CColor& c) { backColor = c; invalid(); }
    void setFrameColor(const CColor& c) { frameColor = c; invalid(); }
    const CColor& getFontColor() const { return fontColor; }

    // Opens the popup on `frame` at `where` (frame coordinates). A menu that
    // is not in the frame is added to it while the popup is open. False when
    // there is no frame, the menu is empty or it lies in another view.
    bool popup(CFrame* frame, const CPoint& where, std::function<void(COptionMenu*)> callback = nullptr);

    void setValue(float value) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

    // Called by the popup: the user chose item `index` of `itemMenu`.
    void choose(COptionMenu* itemMenu, int32_t index);
    // The frame that shows this menu in a popup, null when none.
    void setPopupFrame(CFrame* f) { popupFrame = f; }

private:
    std::vector<CMenuItem*> items;
    int32_t style = 0;
    CFontRef font = kNormalFont;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    COptionMenu* lastMenu = nullptr;
    int32_t lastIndex = -1;
    CFrame* popupFrame = nullptr;
};

}  // namespace VSTGUI
