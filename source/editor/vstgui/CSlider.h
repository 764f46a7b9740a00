// A horizontal slider: a handle bitmap that runs over a background bitmap
// between two positions (its left edge from minPos to maxPos, in the
// parent's coordinates). A click off the handle moves the handle's centre to
// the pointer; a drag moves it with the pointer; the wheel steps it.
#pragma once

#include "editor/vstgui/CControl.h"

namespace VSTGUI {

class CSliderBase : public CControl {
public:
    enum Style { kHorizontal = 1 << 0, kVertical = 1 << 1, kLeft = 1 << 3, kRight = 1 << 4, kTop = 1 << 5, kBottom = 1 << 6 };
    CSliderBase(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, int32_t style);
    void setStyle(int32_t s) { style = s; invalid(); }
    int32_t getStyle() const { return style; }

protected:
    int32_t style;
};

class CHorizontalSlider : public CSliderBase {
public:
    CHorizontalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                      CBitmap* handle, CBitmap* background, const CPoint& offset = {}, int32_t style = kLeft);

    // The handle's rectangle for the current value (parent's coordinates).
    CRect handleRect() const;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseCancel() override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;

private:
    bool reversed() const { return style & kRight; }
    float valueAt(CCoord handleLeft) const;

    SharedPointer<CBitmap> handle;
    CPoint offset;
    CCoord minPos;
    CCoord maxPos;
    CCoord grabOffset = 0;  // pointer x minus the handle's left edge
};

}  // namespace VSTGUI
