/*
 * Lays out, hit-tests and draws the open cascade of a popup menu. Each level is a rectangle in
 * frame coordinates sized from its entries. openLevel appends a level and takes a reference on its
 * menu, and closeLevelsAbove pops levels from the end and gives those references back. hover and
 * hit search from the deepest level outward. itemAt, itemRect and drawLevel share one row layout:
 * a one-unit border, then rows of kItemHeight or kSeparatorHeight in entry order.
 */
#include "editor/vstgui/MenuPopup.h"

#include "editor/vstgui/COptionMenu.h"

namespace VSTGUI {

namespace {

constexpr CCoord kCheckColumn = 22;
constexpr CCoord kArrowColumn = 22;
constexpr CCoord kMinWidth = 80;
constexpr CColor kMenuBack{38, 38, 40, 255};
constexpr CColor kMenuFrame{110, 110, 115, 255};
constexpr CColor kMenuText{235, 235, 235, 255};
constexpr CColor kMenuDisabled{120, 120, 120, 255};
constexpr CColor kMenuHover{60, 100, 160, 255};

CCoord entryHeight(const CMenuItem* item) {
    return item->isSeparator() ? MenuPopup::kSeparatorHeight : MenuPopup::kItemHeight;
}

// The height is 2 units of border plus each row. The width is the widest title plus the check and
// arrow columns, never under kMinWidth. Example: two items and a separator give a height of 2 + 20
// + 20 + 7 = 49, and a title 51.3 wide gives a width of 52 + 44 = 96.
CPoint levelSize(const COptionMenu* menu) {
    CCoord w = kMinWidth;
    CCoord h = 2;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        const CMenuItem* item = menu->getEntry(i);
        h += entryHeight(item);
        if (!item->isSeparator())
            w = std::max(w, std::ceil(CDrawContext::textSize(item->getTitle(), menu->getFont()).x) + kCheckColumn +
                                kArrowColumn);
    }
    return {w, h};
}

}  // namespace

MenuPopup::MenuPopup(CFrame* f, COptionMenu* r, const CPoint& where, const CRect& bounds,
                     std::function<void(COptionMenu*)> cb)
    : frame(f), root(r), screen(bounds), onChosen(std::move(cb)) {
    openLevel(root, where, where.x);
}

MenuPopup::~MenuPopup() { closeLevelsAbove(0); }

void MenuPopup::openLevel(COptionMenu* menu, CPoint where, CCoord leftEdge) {
    const CPoint s = levelSize(menu);
    CRect r(where.x, where.y, where.x + s.x, where.y + s.y);
    // Keep the level on the screen: to the left of its parent when there is
    // no room on the right, upwards when there is none below.
    if (r.right > screen.right) r.moveTo(std::max(screen.left, leftEdge - s.x), r.top);
    // Example: with a screen right edge of 500, where.x 450 and width 100, the right edge of 550
    // overflows. The root level, whose leftEdge is where.x, moves to 350; a submenu instead moves
    // so that it ends at its parent's left edge.
    if (r.bottom > screen.bottom) r.moveTo(r.left, std::max(screen.top, screen.bottom - s.y));
    // This reference is dropped by closeLevelsAbove, which keeps the menu alive while a level
    // shows it.
    menu->remember();
    menu->setPopupFrame(frame);
    levels.push_back({menu, r, -1});
}

void MenuPopup::closeLevelsAbove(size_t level) {
    while (levels.size() > level) {
        COptionMenu* menu = levels.back().menu;
        levels.pop_back();
        // The level is popped before usesMenu is called, so only the remaining levels count. The
        // popup frame stays set while another open level still shows this menu.
        if (!usesMenu(menu)) menu->setPopupFrame(nullptr);
        menu->forget();
    }
}

bool MenuPopup::usesMenu(const COptionMenu* menu) const {
    for (const Level& l : levels)
        if (l.menu == menu) return true;
    return false;
}

bool MenuPopup::contains(const CPoint& where) const {
    for (const Level& l : levels)
        if (l.rect.pointInside(where)) return true;
    return false;
}

CRect MenuPopup::itemRect(int32_t level, int32_t index) const {
    const Level& l = levels[static_cast<size_t>(level)];
    CCoord y = l.rect.top + 1;
    for (int32_t i = 0; i < l.menu->getNbEntries(); ++i) {
        const CCoord h = entryHeight(l.menu->getEntry(i));
        if (i == index) return CRect(l.rect.left + 1, y, l.rect.right - 1, y + h);
        y += h;
    }
    return {};
}

int32_t MenuPopup::itemAt(const Level& l, const CPoint& where) const {
    if (!l.rect.pointInside(where)) return -1;
    CCoord y = l.rect.top + 1;
    for (int32_t i = 0; i < l.menu->getNbEntries(); ++i) {
        const CCoord h = entryHeight(l.menu->getEntry(i));
        if (where.y >= y && where.y < y + h) return i;
        y += h;
    }
    return -1;
}

bool MenuPopup::hover(const CPoint& where) {
    // The deepest level under the pointer decides; outside all levels the
    // highlight stays.
    for (size_t k = levels.size(); k-- > 0;) {
        Level& l = levels[k];
        if (!l.rect.pointInside(where)) continue;
        const int32_t index = itemAt(l, where);
        // The same row as before (including -1 for a spot with no row) means nothing changed, so
        // deeper levels stay open and no redraw is asked for.
        if (index == l.hovered) return false;
        closeLevelsAbove(k + 1);
        Level& level = levels[k];
        level.hovered = index;
        const CMenuItem* item = level.menu->getEntry(index);
        if (item && item->isEnabled() && item->getSubmenu() && item->getSubmenu()->getNbEntries() > 0 &&
            !usesMenu(item->getSubmenu())) {
            const CRect ir = itemRect(static_cast<int32_t>(k), index);
            // The parent rectangle is copied because openLevel's push_back can reallocate levels
            // and leave `level` dangling.
            const CRect parentRect = level.rect;
            // The submenu overlaps its parent by 2 units and starts one unit above the hovered
            // row. After its own one-unit border, its first row lines up with that row.
            openLevel(item->getSubmenu(), CPoint(parentRect.right - 2, ir.top - 1), parentRect.left);
        }
        return true;
    }
    return false;
}

bool MenuPopup::hit(const CPoint& where, COptionMenu*& menu, int32_t& index) {
    for (size_t k = levels.size(); k-- > 0;) {
        const Level& l = levels[k];
        if (!l.rect.pointInside(where)) continue;
        const int32_t i = itemAt(l, where);
        const CMenuItem* item = l.menu->getEntry(i);
        // Only the deepest level under the point decides. A click there on anything but a plain
        // enabled item returns false without looking at the levels below.
        if (!item || item->isSeparator() || !item->isEnabled() || item->getSubmenu()) return false;
        menu = l.menu;
        index = i;
        return true;
    }
    return false;
}

void MenuPopup::drawLevel(int32_t level, CDrawContext* context) const {
    const Level& l = levels[static_cast<size_t>(level)];
    // Drawing uses level-local coordinates starting at 0,0, so the caller places the context's
    // origin at the level's corner.
    const CRect box(0, 0, l.rect.getWidth(), l.rect.getHeight());
    context->fillRect(box, kMenuBack);
    context->frameRect(box, kMenuFrame);
    const COptionMenu* menu = l.menu;
    // current stays -1 unless the menu uses check style, so no row gets a check mark.
    const int32_t current = menu->isCheckStyle() ? menu->getCurrentIndex() : -1;
    CCoord y = 1;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        const CMenuItem* item = menu->getEntry(i);
        const CCoord h = entryHeight(item);
        const CRect row(1, y, box.right - 1, y + h);
        if (item->isSeparator()) {
            context->drawLine(CPoint(6, y + h / 2), CPoint(box.right - 6, y + h / 2), kMenuFrame);
        } else {
            if (i == l.hovered && item->isEnabled()) context->fillRect(row, kMenuHover);
            const CColor text = item->isEnabled() ? kMenuText : kMenuDisabled;
            if (i == current) {
                // The check mark.
                const CPoint check[3] = {CPoint(6, y + h * 0.5), CPoint(10, y + h * 0.5 + 4),
                                         CPoint(16, y + h * 0.5 - 5)};
                // The mark is drawn opaque in the row's text colour, whatever that colour's alpha.
                context->drawPolyline(check, 3, CColor{text.red, text.green, text.blue, 255}, 2);
            }
            context->drawString(item->getTitle(), CRect(kCheckColumn, y, box.right - kArrowColumn + 8, y + h),
                                menu->getFont(), text, kLeftText);
            if (item->getSubmenu()) {
                const CPoint arrow[3] = {CPoint(box.right - 13, y + h / 2 - 4), CPoint(box.right - 13, y + h / 2 + 4),
                                         CPoint(box.right - 8, y + h / 2)};
                context->fillPolygon(arrow, 3, text);
            }
        }
        y += h;
    }
}

}  // namespace VSTGUI
