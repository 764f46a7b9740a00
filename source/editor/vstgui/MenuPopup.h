// An open popup menu: the cascade of its open levels (the menu, then each
// submenu opened from a hovered item), their rectangles in frame
// coordinates, drawing, hovering and the choice.
#pragma once

#include <functional>
#include <vector>

#include "editor/vstgui/CDrawContext.h"
#include "editor/vstgui/VSTGUIBase.h"

namespace VSTGUI {

class CFrame;
class COptionMenu;

class MenuPopup {
public:
    static constexpr CCoord kItemHeight = 20;
    static constexpr CCoord kSeparatorHeight = 7;

    // `screen` bounds the levels (frame coordinates).
    MenuPopup(CFrame* frame, COptionMenu* root, const CPoint& where, const CRect& screen,
              std::function<void(COptionMenu*)> callback);
    ~MenuPopup();
    MenuPopup(const MenuPopup&) = delete;
    MenuPopup& operator=(const MenuPopup&) = delete;

    int32_t levelCount() const { return static_cast<int32_t>(levels.size()); }
    CRect levelRect(int32_t level) const { return levels[static_cast<size_t>(level)].rect; }
    COptionMenu* levelMenu(int32_t level) const { return levels[static_cast<size_t>(level)].menu; }
    COptionMenu* rootMenu() const { return root; }
    // Draws a level with its top-left corner at the context's origin.
    void drawLevel(int32_t level, CDrawContext* context) const;
    // The rectangle of an item in frame coordinates (for tests and hovering).
    CRect itemRect(int32_t level, int32_t index) const;
    bool contains(const CPoint& where) const;
    bool usesMenu(const COptionMenu* menu) const;

    // Hover: highlights the item and opens its submenu. True when it changed.
    bool hover(const CPoint& where);
    // A click on an item: the menu and index chosen, or false for a click on
    // a submenu entry, a separator or a disabled item.
    bool hit(const CPoint& where, COptionMenu*& menu, int32_t& index);
    std::function<void(COptionMenu*)>& callback() { return onChosen; }

private:
    struct Level {
        COptionMenu* menu;
        CRect rect;
        int32_t hovered = -1;
    };
    void openLevel(COptionMenu* menu, CPoint where, CCoord leftEdge);
    void closeLevelsAbove(size_t level);
    int32_t itemAt(const Level& level, const CPoint& where) const;

    CFrame* frame;
    COptionMenu* root;
    CRect screen;
    std::vector<Level> levels;
    std::function<void(COptionMenu*)> onChosen;
};

}  // namespace VSTGUI
