/*
 * Keeps children in a vector in drawing order, the last on top, and routes drawing, mouse and
 * wheel events and tooltip lookups through them in container coordinates. A mouse-down picks a
 * child top-down and, when it answers kMouseEventHandled, records it as mouseDownView with a
 * reference; moves, the mouse-up and a cancel then go only to that view, and dropMouseDownView
 * releases the reference. Dispatch walks a remembered snapshot so that handlers that remove
 * children do not break the loop. Attaching and removing cascade to the children.
 */
#include "editor/vstgui/CViewContainer.h"

#include <algorithm>

namespace VSTGUI {

namespace {

// The children at the moment of the call, each remembered, so that views
// removed during a dispatch stay valid until it ends.
class Snapshot {
public:
    explicit Snapshot(const std::vector<CView*>& views) : list(views) {
        for (CView* v : list) v->remember();
    }
    ~Snapshot() {
        for (CView* v : list) v->forget();
    }
    const std::vector<CView*>& views() const { return list; }

private:
    std::vector<CView*> list;
};

}  // namespace

CViewContainer::CViewContainer(const CRect& r) : CView(r) {}

// Each child's reference is dropped as it goes.
CViewContainer::~CViewContainer() { CViewContainer::removeAll(true); }

bool CViewContainer::addView(CView* view) {
    // Refuses null, the container itself, a child already held, or a view with another parent.
    if (!view || view == this || isChild(view) || view->getParentView()) return false;
    children.push_back(view);
    // A child added while detached is attached later, by attached.
    if (isAttached()) view->attached(this);
    return true;
}

bool CViewContainer::addView(CView* view, CView* before) {
    if (!view || view == this || isChild(view) || view->getParentView()) return false;
    // find gives end when before is not a child, so insert puts the view on top.
    auto it = std::find(children.begin(), children.end(), before);
    children.insert(it, view);
    if (isAttached()) view->attached(this);
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end()) return false;
    children.erase(it);
    // The capture is dropped first so the view gets no more moves or mouse-up.
    if (mouseDownView == view) dropMouseDownView();
    if (view->isAttached()) view->removed(this);
    // Without withForget the caller keeps the reference.
    if (withForget) view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget) {
    while (!children.empty()) removeView(children.back(), withForget);
    return true;
}

bool CViewContainer::isChild(const CView* view) const {
    return std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(int32_t index) const {
    return index >= 0 && index < getNbViews() ? children[static_cast<size_t>(index)] : nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color) {
    backgroundColor = color;
    invalid();
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, CRect(0, 0, size.getWidth(), size.getHeight())); }

// Fills the update area, clipped to the container, with the background colour, draws the bitmap
// over the whole container, then each visible child that meets the update rect, bottom first.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    const CRect local(0, 0, size.getWidth(), size.getHeight());
    context->fillRect(CRect(updateRect).bound(local), backgroundColor);
    if (background) background->draw(context, local);
    for (CView* child : children) {
        if (!child->isVisible() || !child->getViewSize().rectOverlap(updateRect)) continue;
        // A nested container is drawn inside an AreaScope of its rectangle with the update rect
        // moved into its coordinates: (50,50,60,60) for a child at (40,40) becomes (10,10,20,20).
        if (auto* container = dynamic_cast<CViewContainer*>(child)) {
            const CRect& r = container->getViewSize();
            {
                CDrawContext::AreaScope area(*context, r);
                container->drawRect(context, CRect(updateRect).offset(-r.left, -r.top));
            }
            // Cleared here because drawRect does not clear it.
            container->setDirty(false);
        } else {
            child->draw(context);
        }
    }
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
    // Any view kept from an earlier press is let go first.
    dropMouseDownView();
    CPoint local = where;
    // Children lie in this container's coordinates, so the point moves by its origin.
    local.offset(-size.left, -size.top);
    Snapshot snapshot(children);
    const auto& views = snapshot.views();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* v = *it;
        // A view already removed by an earlier handler, hidden, disabled or missed is passed over.
        if (v->getParentView() != this || !v->isVisible() || !v->getMouseEnabled() || !v->hitTest(local, buttons))
            continue;
        CPoint p = local;
        const CMouseEventResult result = v->onMouseDown(p, buttons);
        if (result == kMouseEventHandled) {
            // The view may have gone during its own handler.
            if (v->getParentView() == this) {
                mouseDownView = v;
                v->remember();
            }
            return result;
        }
        // Ends the dispatch without recording a view, as the text field's click does.
        if (result == kMouseDownEventHandledButDontNeedMovedOrUpEvents) return result;
        // An opaque view ends the search, its not implemented turned into not handled; a
        // transparent one lets the views below try.
        if (!v->getTransparency()) return result == kMouseEventNotImplemented ? kMouseEventNotHandled : result;
    }
    // Nothing took the press.
    return kMouseEventNotImplemented;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!mouseDownView) return kMouseEventNotHandled;
    CView* v = mouseDownView;
    // Held during the call, since removing the view inside its handler drops mouseDownView.
    v->remember();
    CPoint p = where;
    p.offset(-size.left, -size.top);
    const CMouseEventResult result = v->onMouseUp(p, buttons);
    // Cleared only if the handler has not already cleared or replaced it.
    if (mouseDownView == v) dropMouseDownView();
    v->forget();
    return result;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!mouseDownView) return kMouseEventNotHandled;
    CView* v = mouseDownView;
    v->remember();
    CPoint p = where;
    p.offset(-size.left, -size.top);
    const CMouseEventResult result = v->onMouseMoved(p, buttons);
    // A move that needs no more events ends the capture.
    if (result == kMouseMoveEventHandledButDontNeedMoreEvents && mouseDownView == v) dropMouseDownView();
    v->forget();
    return result;
}

CMouseEventResult CViewContainer::onMouseCancel() {
    if (!mouseDownView) return kMouseEventNotHandled;
    CView* v = mouseDownView;
    v->remember();
    // The capture ends before the call, whatever the view answers.
    dropMouseDownView();
    const CMouseEventResult result = v->onMouseCancel();
    v->forget();
    return result;
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
    CPoint local = where;
    local.offset(-size.left, -size.top);
    Snapshot snapshot(children);
    const auto& views = snapshot.views();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* v = *it;
        if (v->getParentView() != this || !v->isVisible() || !v->getMouseEnabled() || !v->hitTest(local, buttons))
            continue;
        // The first child that takes the wheel ends the search; an opaque one that refuses ends it
        // with false.
        if (v->onWheel(local, axis, distance, buttons)) return true;
        if (!v->getTransparency()) return false;
    }
    return false;
}

void CViewContainer::dropMouseDownView() {
    // Clears the pointer before forget, so nothing reads a view that forget may release.
    if (CView* v = std::exchange(mouseDownView, nullptr)) v->forget();
}

bool CViewContainer::attached(CViewContainer* parentView) {
    CView::attached(parentView);
    // Children already attached are skipped.
    for (CView* child : children)
        if (!child->isAttached()) child->attached(this);
    return true;
}

bool CViewContainer::removed(CViewContainer* parentView) {
    dropMouseDownView();
    // Children are detached while the container still links to its frame.
    for (CView* child : children)
        if (child->isAttached()) child->removed(this);
    return CView::removed(parentView);
}

CView* CViewContainer::getTooltipViewAt(const CPoint& where) const {
    CPoint local = where;
    local.offset(-size.left, -size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* v = *it;
        // Uses the rectangle rather than hitTest.
        if (!v->isVisible() || !v->getMouseEnabled() || !v->getViewSize().pointInside(local)) continue;
        if (!v->getTooltipText().empty()) return v;
        // A view with a tooltip wins before its children are looked at; a container without one is
        // searched inside.
        if (auto* container = dynamic_cast<CViewContainer*>(v))
            if (CView* inner = container->getTooltipViewAt(local)) return inner;
        if (!v->getTransparency()) return nullptr;
    }
    return nullptr;
}

}  // namespace VSTGUI
