// A knob drawn from a background bitmap and a handle bitmap that circles its
// centre over 270 degrees (from lower left through the top to lower right).
// In linear mode a drag of 200 pixels (right or up) covers the whole range;
// in circular mode the press sets the value of the pointer's angle and the
// value follows it; in relative circular mode the press changes nothing and
// the value turns with the pointer around the centre from there, the 270
// degrees of the sweep for the whole range (through the gap at the bottom
// too). With Shift held a drag counts a tenth of its travel, in linear and
// relative circular mode. The wheel moves it by the wheel increment per notch.
#pragma once

#include "editor/vstgui/CControl.h"

namespace VSTGUI {

class CKnob : public CControl {
public:
    enum DrawStyle { kLegacyHandleLineDrawing = 0, kHandleCircleDrawing = 1 << 0, kCoronaDrawing = 1 << 1 };
    enum KnobMode { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };
    static constexpr CCoord kLinearRange = 200;

    CKnob(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset = {}, int32_t drawStyle = kLegacyHandleLineDrawing);

    void setDrawStyle(int32_t style) { drawStyle = style; invalid(); }
    int32_t getDrawStyle() const { return drawStyle; }
    void setHandleBitmap(CBitmap* bitmap);
    // The handle's position for the current value (in the parent's coordinates).
    CPoint handleCenter() const;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseCancel() override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;

private:
    int32_t knobMode() const;
    float valueFromAngle(const CPoint& where) const;
    // The pointer's angle around the centre (radians, clockwise from the right).
    double angleAt(const CPoint& where) const;

    SharedPointer<CBitmap> handle;
    CPoint offset;
    int32_t drawStyle;
    CCoord inset = 3;
    float startAngle;
    float rangeAngle;
    // The drag in progress.
    int32_t dragMode = kLinearMode;
    CPoint firstPoint;
    double lastAngle = 0.0;  // relative circular: the angle of the last event
    double turned = 0.0;     // and the angle turned since the press (clockwise)
};

}  // namespace VSTGUI
