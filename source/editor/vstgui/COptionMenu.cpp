/*
 * Keeps a menu's entries as reference-counted items and treats the control value as the current
 * entry's index, with vmax kept at the last index. A left click asks the frame to open a popup
 * through popup, and the popup calls choose when the user picks, which reports the choice. The
 * destructor closes any popup still showing this menu.
 */
#include "editor/vstgui/COptionMenu.h"

#include "editor/vstgui/CFrame.h"

namespace VSTGUI {

CMenuItem::CMenuItem(const UTF8String& t, int32_t f) : title(t), flags(f) {}

CMenuItem::CMenuItem(const UTF8String& t, COptionMenu* sub) : title(t), submenu(sub), flags(kNoFlags) {
    if (submenu) submenu->remember();
}

CMenuItem::~CMenuItem() {
    if (submenu) submenu->forget();
}

COptionMenu::COptionMenu() : COptionMenu(CRect(), nullptr, -1) {}

COptionMenu::COptionMenu(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, CBitmap*, int32_t s)
    : CControl(r, l, t, bg), style(s) {
    vmax = 0.f;
}

COptionMenu::~COptionMenu() {
    if (CFrame* f = popupFrame) f->closePopup();
    removeAllEntry();
}

CMenuItem* COptionMenu::addEntry(const UTF8String& title, int32_t flags) {
    auto* item = new CMenuItem(title, flags);
    items.push_back(item);
    vmax = static_cast<float>(items.size() - 1);
    return item;
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const UTF8String& title) {
    auto* item = new CMenuItem(title, submenu);
    items.push_back(item);
    vmax = static_cast<float>(items.size() - 1);
    return item;
}

CMenuItem* COptionMenu::addSeparator() { return addEntry("", CMenuItem::kSeparator); }

CMenuItem* COptionMenu::getEntry(int32_t index) const {
    return index >= 0 && index < getNbEntries() ? items[static_cast<size_t>(index)] : nullptr;
}

bool COptionMenu::removeAllEntry() {
    // Each item's forget releases it, and a submenu item in turn forgets its submenu.
    for (CMenuItem* item : items) item->forget();
    items.clear();
    vmax = 0.f;
    value = 0.f;
    return true;
}

int32_t COptionMenu::getCurrentIndex() const { return static_cast<int32_t>(std::lround(value)); }

COptionMenu* COptionMenu::getLastItemMenu(int32_t& index) const {
    index = lastIndex;
    return lastMenu;
}

void COptionMenu::setValue(float v) {
    // The value is an entry index.
    if (!(v >= 0.f)) v = 0.f;
    CControl::setValue(static_cast<float>(std::lround(std::min(v, vmax))));
}

void COptionMenu::draw(CDrawContext* context) {
    drawBackground(context);
    if (!background) {
        context->fillRect(size, backColor);
        context->frameRect(size, frameColor);
    }
    // Two pixels of margin: the longest titles of an 80 pixel menu
    // ("352.8/384kHz") keep their last letter inside the frame.
    if (const CMenuItem* item = getCurrent())
        context->drawString(item->getTitle(), CRect(size).inset(2, 0), font, fontColor, kLeftText);
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
    if (CFrame* f = getFrame()) {
        const CRect r = frameRect();
        // A popup-style menu opens where it was clicked: the click's offset inside the view is
        // added to the view's top-left corner in the frame. Otherwise the menu drops from the
        // view's bottom-left corner.
        popup(f, isPopupStyle() ? frameRect().getTopLeft().offset(where.x - size.left, where.y - size.top)
                                : CPoint(r.left, r.bottom));
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::popup(CFrame* f, const CPoint& where, std::function<void(COptionMenu*)> callback) {
    if (!f || items.empty()) return false;
    if (getFrame() && getFrame() != f) return false;
    return f->openPopup(this, where, std::move(callback));
}

void COptionMenu::choose(COptionMenu* itemMenu, int32_t index) {
    // The extra reference keeps the menu alive while the listener runs in valueChanged, even if
    // the listener removes it.
    remember();
    beginEdit();
    lastMenu = itemMenu;
    lastIndex = index;
    // The value goes to the menu the item lives in, which may be a submenu, while valueChanged
    // reports on this menu.
    itemMenu->setValue(static_cast<float>(index));
    valueChanged();
    endEdit();
    forget();
}

}  // namespace VSTGUI
