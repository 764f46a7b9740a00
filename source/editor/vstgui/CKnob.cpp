/*
 * Turns a knob's normalized value into a handle position on its arc, and turns pointer positions
 * back into values by one of three modes taken from the editor at each press. Drags run between
 * beginDrag and endDrag or cancelDrag, with each new value going through dragTo, and the wheel
 * goes to wheelStep.
 */
#include "editor/vstgui/CKnob.h"

#include <numbers>

#include "editor/vstgui/CFrame.h"

namespace VSTGUI {

namespace {
constexpr double kPi = std::numbers::pi;
}

CKnob::CKnob(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, CBitmap* h, const CPoint& o, int32_t style)
    : CControl(r, l, t, bg), handle(h), offset(o), drawStyle(style) {
    // 135 degrees clockwise from the right (y grows downward) is the lower left; adding the 270
    // degree range ends at 45 degrees, the lower right.
    startAngle = static_cast<float>(3.0 * kPi / 4.0);
    rangeAngle = static_cast<float>(3.0 * kPi / 2.0);
}

void CKnob::setHandleBitmap(CBitmap* bitmap) {
    handle = SharedPointer<CBitmap>(bitmap);
    invalid();
}

int32_t CKnob::knobMode() const {
    if (CFrame* f = getFrame())
        if (VSTGUIEditorInterface* e = f->getEditor()) return e->getKnobMode();
    return kLinearMode;
}

CPoint CKnob::handleCenter() const {
    const double angle = startAngle + getValueNormalized() * rangeAngle;
    const CPoint c = size.getCenter();
    const CCoord handleSize = handle ? std::max(handle->getWidth(), handle->getHeight()) : 0;
    // Keeps the whole handle inside the knob: a 40x40 knob with an 8x8 handle gives a radius of 20
    // - 4 - 3 = 13.
    const CCoord radius = std::min(size.getWidth(), size.getHeight()) / 2 - handleSize / 2 - inset;
    return {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)};
}

void CKnob::draw(CDrawContext* context) {
    if (background) background->draw(context, size, offset);
    const CPoint p = handleCenter();
    if (handle && handle->isLoaded()) {
        const CCoord w = handle->getWidth();
        const CCoord h = handle->getHeight();
        const CCoord left = std::round(p.x - w / 2);
        const CCoord top = std::round(p.y - h / 2);
        handle->draw(context, CRect(left, top, left + w, top + h));
    } else {
        context->drawLine(size.getCenter(), p, kWhiteCColor, 2);
    }
    setDirty(false);
}

double CKnob::angleAt(const CPoint& where) const {
    const CPoint c = size.getCenter();
    return std::atan2(where.y - c.y, where.x - c.x);
}

float CKnob::valueFromAngle(const CPoint& where) const {
    // Pointing straight down, 90 - 135 wraps to 315 degrees, which is 45 into the 90 degree gap
    // and not under half of it, so the value is 0; at 80 degrees the angle is 35 into the gap, so
    // the value is 1.
    double angle = angleAt(where) - startAngle;
    while (angle < 0) angle += 2 * kPi;
    while (angle >= 2 * kPi) angle -= 2 * kPi;
    // In the gap at the bottom the nearer end holds.
    if (angle > rangeAngle) angle = angle - rangeAngle < (2 * kPi - rangeAngle) / 2 ? rangeAngle : 0.0;
    return static_cast<float>(angle / rangeAngle);
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
    beginDrag();
    // The mode is read once per press, and the whole drag keeps it.
    dragMode = knobMode();
    firstPoint = where;
    if (dragMode == kCircularMode) {
        setValueNormalized(valueFromAngle(where));
        valueChanged();
    } else if (dragMode == kRelativCircularMode) {
        lastAngle = angleAt(where);
        turned = 0.0;
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!dragging) return kMouseEventNotHandled;
    const double fine = buttons.getModifierState() & kShift ? 0.1 : 1.0;
    float v;
    if (dragMode == kLinearMode) {
        // Right and up both count positive: 50 pixels right plus 50 up make 100, half of
        // kLinearRange, so half the range (a twentieth with Shift).
        const CCoord distance = (where.x - firstPoint.x) + (firstPoint.y - where.y);
        v = dragStartValue + static_cast<float>(fine * distance / kLinearRange);
    } else if (dragMode == kRelativCircularMode) {
        // Each step the shorter way round, so that a turn through the gap
        // at the bottom or past the ends goes on rather than jumping.
        const double angle = angleAt(where);
        double step = angle - lastAngle;
        // Wraps the step into [-π, π]: going from 170 to -170 degrees as atan2 crosses the left
        // gives -340, which becomes +20.
        if (step > kPi) step -= 2 * kPi;
        if (step < -kPi) step += 2 * kPi;
        lastAngle = angle;
        turned += step;
        v = dragStartValue + static_cast<float>(fine * turned / rangeAngle);
    } else {
        v = valueFromAngle(where);
    }
    // Only v is clamped, not turned or the linear distance, so after overshooting an end the
    // pointer must come back past it before the value moves again.
    dragTo(std::clamp(v, 0.f, 1.f));
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&) { return endDrag(); }

CMouseEventResult CKnob::onMouseCancel() { return cancelDrag(); }

bool CKnob::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) {
    return wheelStep(distance);
}

}  // namespace VSTGUI
