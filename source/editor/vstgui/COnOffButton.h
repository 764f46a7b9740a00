// A switch drawn from one bitmap that holds its two states one above the
// other (off on top); a left click toggles it.
#pragma once

#include "editor/vstgui/CControl.h"

namespace VSTGUI {

class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, int32_t style = 0);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
};

}  // namespace VSTGUI
