/*
 * Maps a horizontal slider's value to a handle's left edge between minPos and maxPos and back.
 * handleRect and valueAt are inverses, shared by draw and the mouse handlers, and the reversed
 * style flips both. Drags run through beginDrag, dragTo and endDrag or cancelDrag.
 */
#include "editor/vstgui/CSlider.h"

namespace VSTGUI {

CSliderBase::CSliderBase(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, int32_t s)
    : CControl(r, l, t, bg), style(s) {}

CHorizontalSlider::CHorizontalSlider(const CRect& r, IControlListener* l, int32_t t, int32_t minPosition,
                                     int32_t maxPosition, CBitmap* h, CBitmap* bg, const CPoint& o, int32_t s)
    : CSliderBase(r, l, t, bg, s | kHorizontal), handle(h), offset(o), minPos(minPosition), maxPos(maxPosition) {
    // An inverted range collapses to zero travel, where valueAt returns 0.
    if (maxPos < minPos) maxPos = minPos;
}

CRect CHorizontalSlider::handleRect() const {
    const CCoord w = handle ? handle->getWidth() : 0;
    const CCoord h = handle ? handle->getHeight() : size.getHeight();
    float n = getValueNormalized();
    if (reversed()) n = 1.f - n;
    // With minPos 10, maxPos 110 and value 0.25, the left edge lands at 35.
    const CCoord left = std::round(minPos + n * (maxPos - minPos));
    const CCoord top = size.top + offset.y;
    return {left, top, left + w, top + h};
}

float CHorizontalSlider::valueAt(CCoord handleLeft) const {
    const CCoord travel = maxPos - minPos;
    float n = travel > 0 ? static_cast<float>((handleLeft - minPos) / travel) : 0.f;
    n = std::clamp(n, 0.f, 1.f);
    return reversed() ? 1.f - n : n;
}

void CHorizontalSlider::draw(CDrawContext* context) {
    if (background) background->draw(context, size, offset);
    if (handle) handle->draw(context, handleRect());
    setDirty(false);
}

CMouseEventResult CHorizontalSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
    beginDrag();
    const CRect h = handleRect();
    if (where.x >= h.left && where.x < h.right) {
        // Pressing on the handle keeps the grip point, so the handle does not jump.
        grabOffset = where.x - h.left;
    } else {
        // Elsewhere the handle centres under the pointer at once: a 20 pixel handle clicked at x
        // 60 gets left edge 50, which is value 0.4 when unreversed with minPos 10 and maxPos 110.
        grabOffset = h.getWidth() / 2;
        setValueNormalized(valueAt(where.x - grabOffset));
        valueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSlider::onMouseMoved(CPoint& where, const CButtonState&) {
    if (!dragging) return kMouseEventNotHandled;
    dragTo(valueAt(where.x - grabOffset));
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSlider::onMouseUp(CPoint&, const CButtonState&) { return endDrag(); }

CMouseEventResult CHorizontalSlider::onMouseCancel() { return cancelDrag(); }

bool CHorizontalSlider::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) {
    return wheelStep(distance);
}

}  // namespace VSTGUI
