// A view that holds views. Children lie in the container's coordinates,
// later ones above earlier ones; the container owns the reference each child
// was made with. A mouse-down goes to the children from the top down and
// stops at the first that takes it or is not transparent; that child then
// gets the moves and the mouse-up.
#pragma once

#include <vector>

#include "editor/vstgui/CView.h"

namespace VSTGUI {

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    // Takes over the reference the view was made with.
    virtual bool addView(CView* view);
    // Adds the view just below `before` (one of the children); at the top
    // when `before` is not a child.
    bool addView(CView* view, CView* before);
    // Removes the view; with `withForget` its reference is dropped too.
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    int32_t getNbViews() const { return static_cast<int32_t>(children.size()); }
    CView* getView(int32_t index) const;

    void setBackgroundColor(const CColor& color);
    const CColor& getBackgroundColor() const { return backgroundColor; }

    void draw(CDrawContext* context) override;
    // Draws the children that meet `updateRect` (container coordinates).
    void drawRect(CDrawContext* context, const CRect& updateRect);

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseCancel() override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;

    bool attached(CViewContainer* parentView) override;
    bool removed(CViewContainer* parentView) override;

    // The top-most visible, mouse-enabled view under `where` (container
    // coordinates) that has a tooltip; an opaque view without one ends the
    // search. Descends into containers.
    CView* getTooltipViewAt(const CPoint& where) const;

protected:
    void dropMouseDownView();

    std::vector<CView*> children;
    CView* mouseDownView = nullptr;  // remembered while set
    CColor backgroundColor = kTransparentCColor;
};

}  // namespace VSTGUI
