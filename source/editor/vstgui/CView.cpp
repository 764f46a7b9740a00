/*
 * Keeps a view's rectangle and flags, turns invalidations into frame coordinates, and links the
 * view to its parent and frame between attached and removed. The default mouse, wheel and key
 * handlers take nothing.
 */
#include "editor/vstgui/CView.h"

#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CViewContainer.h"

namespace VSTGUI {

CView::CView(const CRect& r) : size(r) {}

CView::~CView() = default;

void CView::draw(CDrawContext* context) {
    drawBackground(context);
    setDirty(false);
}

void CView::drawBackground(CDrawContext* context) {
    if (background) background->draw(context, size);
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseCancel() { return kMouseEventNotImplemented; }
bool CView::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) { return false; }
int32_t CView::onKeyDown(VstKeyCode&) { return -1; }

bool CView::hitTest(const CPoint& where, const CButtonState&) { return size.pointInside(where); }

void CView::setViewSize(const CRect& rect, bool inv) {
    // Both the old and the new rectangle are invalidated, so the area left behind is repainted
    // too.
    if (inv) invalid();
    size = rect;
    if (inv) invalid();
}

void CView::setVisible(bool state) {
    if (visible == state) return;
    // Invalidated while visible: before hiding, or after showing.
    if (visible) invalid();
    visible = state;
    if (visible) invalid();
}

void CView::setTransparency(bool state) {
    transparent = state;
    invalid();
}

void CView::setDirty(bool state) {
    dirty = state;
    if (state) invalid();
}

void CView::invalid() { invalidRect(size); }

void CView::invalidRect(const CRect& rect) {
    // A detached view has nothing to repaint.
    if (!frame || !parent) return;
    CRect r = rect;
    // Each ancestor below the frame adds its left and top: a rect at (5,5) whose parent lies at
    // (10,20) inside a container at (100,0) reaches the frame at (115,25).
    for (CView* p = parent; p && p != frame; p = p->getParentView()) r.offset(p->getViewSize().left, p->getViewSize().top);
    frame->invalidRect(r);
}

void CView::setBackground(CBitmap* bitmap) {
    // With null there is no background and drawBackground draws nothing.
    background = SharedPointer<CBitmap>(bitmap);
    invalid();
}

void CView::setTooltipText(UTF8StringPtr text) { tooltip = text ? text : ""; }

bool CView::attached(CViewContainer* parentView) {
    parent = parentView;
    // The frame comes from the parent; a parent that has none is used as the frame when it is one.
    frame = parentView ? parentView->getFrame() : nullptr;
    if (parentView && !frame) frame = dynamic_cast<CFrame*>(parentView);
    invalid();
    return true;
}

bool CView::removed(CViewContainer*) {
    invalid();
    // The frame hears of the removal while the view still links to it.
    if (frame) frame->onViewRemoved(this);
    parent = nullptr;
    frame = nullptr;
    return true;
}

CRect CView::frameRect() const {
    CRect r = size;
    for (CView* p = parent; p && p != static_cast<CView*>(frame); p = p->getParentView())
        r.offset(p->getViewSize().left, p->getViewSize().top);
    return r;
}

// The inverse of frameRect for a point: each ancestor's origin is subtracted.
CPoint CView::frameToLocal(CPoint where) const {
    for (CView* p = parent; p && p != static_cast<CView*>(frame); p = p->getParentView())
        where.offset(-p->getViewSize().left, -p->getViewSize().top);
    return where;
}

}  // namespace VSTGUI
