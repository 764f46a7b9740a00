/*
 * Draws and toggles a two-state control whose value is either vmin or vmax.
 */
#include "editor/vstgui/COnOffButton.h"

namespace VSTGUI {

COnOffButton::COnOffButton(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, int32_t)
    : CControl(r, l, t, bg) {}

void COnOffButton::draw(CDrawContext* context) {
    if (background) {
        // Values above the midpoint of vmin and vmax count as on and show the lower half of the
        // bitmap.
        const CCoord offset = value > (vmin + vmax) / 2 ? size.getHeight() : 0;
        background->draw(context, size, CPoint(0, offset));
    }
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
    beginEdit();
    setValue(value > (vmin + vmax) / 2 ? vmin : vmax);
    valueChanged();
    endEdit();
    // The click is handled in one step, so no move or up events follow.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
