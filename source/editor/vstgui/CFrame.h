// The root of the view tree: opened on a parent window (a child window of
// the host's that the platform's factory makes, events and timers through
// the editor's run loop) or off-screen, it draws into a back buffer at the
// zoomed size and has its window copy the dirty part. It dispatches the mouse from the top down,
// keeps the keyboard focus, shows tooltips after a delay and runs popup menus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/vstgui/CViewContainer.h"
#include "editor/vstgui/IPlatformFrame.h"
#include "editor/vstgui/IPlatformGraphics.h"
#include "editor/vstgui/RunLoopTimer.h"

namespace VSTGUI {

class COptionMenu;
class MenuPopup;
class CFrame;

// What the frame needs of the editor that owns it.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual void beginEdit(int32_t /*tag*/) {}
    virtual void endEdit(int32_t /*tag*/) {}
    // 0 circular, 1 relative circular, 2 linear (the host's knob modes).
    virtual int32_t getKnobMode() const { return 2; }
    // The run loop (the host's or the platform's), for a frame opened
    // without a configuration.
    virtual IRunLoop* getRunLoop() const { return nullptr; }
    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

class CFrame : public CViewContainer {
public:
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);

    // Opens on `parent` (the host's window, of the platform type given;
    // ignored off screen) in a window from the config's factory, else from
    // the platform's. False when the window cannot be made.
    bool open(void* parent, PlatformType type = PlatformType::kDefaultNative, const FrameConfig* config = nullptr);
    bool isOpen() const { return opened; }
    IRunLoop* getRunLoop() const { return runLoop; }
    VSTGUIEditorInterface* getEditor() const { return editor; }
    IPlatformFrame* getPlatformFrame() const { return platform.get(); }

    // The zoom scales the whole panel; the frame's view size is the panel
    // size times the zoom.
    bool setZoom(double factor);
    double getZoom() const { return zoom; }
    // The panel size at zoom 1.
    const CRect& getBaseSize() const { return baseSize; }
    // The size (device pixels) the window was given by its host; the frame
    // draws the zoomed panel into it.
    void setWindowSize(int width, int height);

    void enableTooltips(bool state, uint32_t delayMs = 1000);
    bool tooltipsEnabled() const { return tooltipsOn; }
    // The tooltip shown now, empty when none.
    const std::string& shownTooltip() const { return tooltipText; }
    CRect tooltipRect() const { return tooltipBox; }

    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }

    // Popup menus (COptionMenu::popup): the menu opens with its top-left
    // corner at `where` (frame coordinates).
    bool openPopup(COptionMenu* menu, const CPoint& where, std::function<void(COptionMenu*)> callback);
    // Closes the popup without a choice.
    void closePopup();
    MenuPopup* getPopup() const { return popup.get(); }

    // Overlays (popup levels and the tooltip), drawn above the panel in
    // windows of their own: rectangles in frame coordinates.
    int32_t getOverlayCount() const;
    CRect getOverlayRect(int32_t index) const;
    // The window of an overlay in device pixels from the frame's top-left
    // corner: whole pixels, at least one each way.
    CRect getOverlayPixelRect(int32_t index) const;
    void drawOverlay(int32_t index, CDrawContext* context) const;
    // Whether a window's overlay windows (each with the frame rectangle
    // `rect` it was made for) are still the overlays, one for one.
    template <class Overlay>
    bool overlaysAre(const std::vector<Overlay>& windows) const {
        if (static_cast<int32_t>(windows.size()) != getOverlayCount()) return false;
        for (size_t i = 0; i < windows.size(); ++i)
            if (!(windows[i].rect == getOverlayRect(static_cast<int32_t>(i)))) return false;
        return true;
    }

    // Events from the window system (or a test), in frame coordinates.
    void platformOnMouseDown(CPoint where, const CButtonState& buttons);
    void platformOnMouseUp(CPoint where, const CButtonState& buttons);
    void platformOnMouseMoved(CPoint where, const CButtonState& buttons);
    void platformOnMouseExited();
    void platformOnWheel(CPoint where, CMouseWheelAxis axis, float distance, const CButtonState& buttons);
    bool platformOnKeyDown(VstKeyCode key);

    // Draws the dirty part into the back buffer; the dirty rectangle drawn
    // (device pixels), empty when nothing was dirty.
    CRect paint();
    IPlatformOffscreen* getBackBuffer() const { return backBuffer.get(); }
    // The panel's pixels as shown, with the overlays drawn on it.
    PixelImage snapshot();

    void invalidRect(const CRect& rect);
    void onViewRemoved(CView* view);
    void beginEdit(int32_t tag);
    void endEdit(int32_t tag);

    // Releases the views and the window; the frame goes with its last forget.
    void close();

protected:
    ~CFrame() override;

private:
    void makeBackBuffer();
    void updateTooltip(const CPoint& where);
    void hideTooltip();
    void showTooltip();

    VSTGUIEditorInterface* editor;
    std::unique_ptr<IPlatformFrame> platform;
    IRunLoop* runLoop = nullptr;
    bool opened = false;
    CRect baseSize;
    double zoom = 1.0;
    std::unique_ptr<IPlatformOffscreen> backBuffer;
    CRect dirty;
    CView* focusView = nullptr;
    std::unique_ptr<MenuPopup> popup;
    COptionMenu* popupAddedMenu = nullptr;

    bool tooltipsOn = false;
    uint32_t tooltipDelay = 1000;
    RunLoopTimer* tooltipTimer = nullptr;
    CView* tooltipView = nullptr;     // the view under the mouse that has a tooltip
    std::string tooltipText;
    CRect tooltipBox;
    CPoint mouse;
};

}  // namespace VSTGUI
