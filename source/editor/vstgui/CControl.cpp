/*
 * Holds a control's clamped value and carries its edits to the listener and, through the frame, to
 * the editor. beginEdit and endEdit are counted, so nested edits send a single begin and a single
 * end. The drag and wheel helpers are built on that pair, with value changes reported between them
 * through valueChanged.
 */
#include "editor/vstgui/CControl.h"

#include "editor/vstgui/CFrame.h"

namespace VSTGUI {

CControl::CControl(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg) : CView(r), listener(l), tag(t) {
    if (bg) setBackground(bg);
}

CControl::~CControl() = default;

void CControl::setValue(float v) {
    // NaN becomes the minimum.
    if (!(v >= vmin)) v = vmin;
    // A changed value repaints the view; the listener is told only through valueChanged, not here.
    if (v > vmax) v = vmax;
    if (v != value) {
        value = v;
        invalid();
    }
}

void CControl::setValueNormalized(float normalized) {
    if (!(normalized >= 0.f)) normalized = 0.f;
    if (normalized > 1.f) normalized = 1.f;
    // With min 0 and max 10, 0.25 gives 2.5; setValue then clamps the result again.
    setValue(vmin + normalized * getRange());
}

float CControl::getValueNormalized() const {
    const float range = getRange();
    // A zero range gives 0 instead of dividing by zero.
    return range == 0.f ? 0.f : (value - vmin) / range;
}

// Applies the clamp again, for use after setMin or setMax, which do not clamp the current value.
void CControl::bounceValue() { setValue(value); }

void CControl::setTag(int32_t t) {
    if (listener) listener->controlTagWillChange(this);
    tag = t;
    if (listener) listener->controlTagDidChange(this);
}

void CControl::valueChanged() {
    if (listener) listener->valueChanged(this);
}

void CControl::beginEdit() {
    // The count rises on every call, but only the first of nested begins is passed on.
    if (editing++ > 0) return;
    if (listener) listener->controlBeginEdit(this);
    if (CFrame* f = getFrame()) f->beginEdit(tag);
}

void CControl::endEdit() {
    // An end without a begin is ignored, and only the last of nested ends is passed on.
    if (editing == 0 || --editing > 0) return;
    if (listener) listener->controlEndEdit(this);
    if (CFrame* f = getFrame()) f->endEdit(tag);
}

bool CControl::removed(CViewContainer* parentView) {
    while (editing > 0) endEdit();
    return CView::removed(parentView);
}

void CControl::beginDrag() {
    beginEdit();
    dragging = true;
    dragStartValue = getValueNormalized();
}

void CControl::dragTo(float normalized) {
    const float before = value;
    setValueNormalized(normalized);
    if (value != before) valueChanged();
}

CMouseEventResult CControl::endDrag() {
    if (!dragging) return kMouseEventNotHandled;
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CControl::cancelDrag() {
    if (!dragging) return kMouseEventNotHandled;
    dragging = false;
    // The start value is restored and reported even when no move changed it.
    setValueNormalized(dragStartValue);
    valueChanged();
    endEdit();
    return kMouseEventHandled;
}

bool CControl::wheelStep(float distance) {
    if (!getMouseEnabled()) return false;
    beginEdit();
    // With wheelInc 0.1 and a range of 10, one notch adds 1, clamped by setValue. The listener is
    // told even when the clamp left the value unchanged.
    setValue(value + distance * wheelInc * getRange());
    valueChanged();
    endEdit();
    return true;
}

}  // namespace VSTGUI
