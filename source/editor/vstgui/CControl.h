// A view with a value: tag, listener, value within [min, max], the
// normalized value, and the begin and end of an edit, which go to the
// listener and, through the frame, to the editor (and so to the host).
#pragma once

#include "editor/vstgui/CView.h"
#include "editor/vstgui/IControlListener.h"

namespace VSTGUI {

class CControl : public CView {
public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
             CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float value);
    float getValue() const { return value; }
    virtual void setValueNormalized(float normalized);
    float getValueNormalized() const;
    virtual void setMin(float v) { vmin = v; }
    float getMin() const { return vmin; }
    virtual void setMax(float v) { vmax = v; }
    float getMax() const { return vmax; }
    float getRange() const { return vmax - vmin; }
    void bounceValue();

    void setTag(int32_t t);
    int32_t getTag() const { return tag; }
    void setListener(IControlListener* l) { listener = l; }
    IControlListener* getListener() const { return listener; }

    // Tells the listener of the new value.
    virtual void valueChanged();
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing > 0; }

    // The value changes that the mouse wheel makes per notch.
    void setWheelInc(float inc) { wheelInc = inc; }
    float getWheelInc() const { return wheelInc; }

    // A removed control that is still in an edit ends it.
    bool removed(CViewContainer* parentView) override;

protected:
    // A drag by the mouse, for the controls that follow one: it begins an
    // edit and remembers the value it started from; a move sends the new
    // value only when it changed it; the end ends the edit; a cancel puts the
    // start value back first. The end and the cancel answer "not handled"
    // outside a drag.
    void beginDrag();
    void dragTo(float normalized);
    CMouseEventResult endDrag();
    CMouseEventResult cancelDrag();
    // One wheel movement as a whole edit of distance x wheelInc x range;
    // false when the control takes no mouse input.
    bool wheelStep(float distance);

    IControlListener* listener;
    int32_t tag;
    float value = 0.f;
    float vmin = 0.f;
    float vmax = 1.f;
    float wheelInc = 0.1f;
    int32_t editing = 0;
    bool dragging = false;
    float dragStartValue = 0.f;  // normalized
};

}  // namespace VSTGUI
