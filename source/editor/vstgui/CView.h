// The base of every view: its rectangle in its parent's coordinates,
// visibility, transparency (a transparent view lets a mouse event that it
// does not take pass on to the views below it), mouse enabling, the dirty
// flag, an optional background bitmap and a UTF-8 tooltip text.
#pragma once

#include <string>

#include "editor/vstgui/CBitmap.h"
#include "editor/vstgui/CDrawContext.h"
#include "editor/vstgui/VSTGUIBase.h"

namespace VSTGUI {

class CFrame;
class CViewContainer;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    // Drawing, in the parent's coordinates (the context is translated to the
    // parent's origin).
    virtual void draw(CDrawContext* context);

    // Mouse events, in the parent's coordinates.
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseCancel();
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const CButtonState& buttons);
    // Keys reach the view that holds the keyboard focus; 1 taken, -1 not.
    virtual int32_t onKeyDown(VstKeyCode& keyCode);
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    virtual bool wantsFocus() const { return false; }
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons = {});

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    CCoord getWidth() const { return size.getWidth(); }
    CCoord getHeight() const { return size.getHeight(); }
    virtual bool sizeToFit() { return false; }

    void setVisible(bool state);
    bool isVisible() const { return visible; }
    void setTransparency(bool state);
    bool getTransparency() const { return transparent; }
    void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    // A dirty view is redrawn at the next paint of its frame.
    virtual void setDirty(bool state = true);
    bool isDirty() const { return dirty; }
    void invalid();
    void invalidRect(const CRect& rect);

    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background.get(); }

    void setTooltipText(UTF8StringPtr text);
    const std::string& getTooltipText() const { return tooltip; }

    // The frame and the parent while the view is attached, else null.
    CFrame* getFrame() const { return frame; }
    CViewContainer* getParentView() const { return parent; }
    bool isAttached() const { return frame != nullptr; }
    virtual bool attached(CViewContainer* parentView);
    virtual bool removed(CViewContainer* parentView);

    // The view's rectangle in frame coordinates.
    CRect frameRect() const;
    CPoint frameToLocal(CPoint where) const;

protected:
    void drawBackground(CDrawContext* context);

    CRect size;
    CFrame* frame = nullptr;
    CViewContainer* parent = nullptr;
    SharedPointer<CBitmap> background;
    std::string tooltip;
    bool visible = true;
    bool transparent = false;
    bool mouseEnabled = true;
    bool dirty = false;
};

}  // namespace VSTGUI
