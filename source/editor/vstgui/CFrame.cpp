/*
 * The root view of an editor window: it owns the platform window, renders the view tree into a
 * back buffer at the current zoom, and holds the keyboard focus, one popup menu and one tooltip.
 * The platform calls open(), sends events through the platformOn methods and asks paint() for
 * pixels after invalidations. Popup levels and the tooltip are never painted into the back buffer;
 * they are handed out as overlays, popup levels first, through getOverlayCount, getOverlayRect and
 * drawOverlay. View rectangles are in unzoomed units, clipped to baseSize, and zoom applies only
 * when converting to device pixels.
 */
#include "editor/vstgui/CFrame.h"

#include <cmath>
#include <utility>

#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/MenuPopup.h"

namespace VSTGUI {

namespace {

constexpr CColor kFrameBackground{24, 24, 24, 255};
constexpr CColor kTooltipBack{255, 255, 225, 255};
constexpr CColor kTooltipFrame{90, 90, 90, 255};
constexpr CColor kTooltipText{0, 0, 0, 255};
constexpr CCoord kTooltipPadding = 4;
// The tooltip's top edge sits this far below the pointer.
constexpr CCoord kTooltipOffset = 20;

// Keeps the frame alive while a handler that may close it runs.
class FrameGuard {
public:
    explicit FrameGuard(CFrame* f) : frame(f) { frame->remember(); }
    ~FrameGuard() { frame->forget(); }

private:
    CFrame* frame;
};

}  // namespace

// baseSize is the unzoomed size placed at the origin. The frame is its own frame so that children
// can find it, and the back buffer exists before open(), which lets an offscreen frame paint.
CFrame::CFrame(const CRect& r, VSTGUIEditorInterface* e) : CViewContainer(r), editor(e) {
    baseSize = CRect(0, 0, r.getWidth(), r.getHeight());
    size = baseSize;
    frame = this;
    backgroundColor = kFrameBackground;
    makeBackBuffer();
}

CFrame::~CFrame() {
    closePopup();
    if (tooltipTimer) tooltipTimer->destroy();
    tooltipTimer = nullptr;
    setFocusView(nullptr);
    removeAll(true);
    platform.reset();
}

bool CFrame::open(void* parent, PlatformType type, const FrameConfig* config) {
    if (opened) return false;
    // The run loop comes from the config, else from the editor, else stays null.
    runLoop = config ? config->runLoop : (editor ? editor->getRunLoop() : nullptr);
    // An offscreen frame gets no platform window and still counts as opened.
    if (type != PlatformType::kOffscreen) {
        const IPlatformFactory& factory = config && config->factory ? *config->factory : getPlatformFactory();
        platform = factory.createFrame(this, type, parent, runLoop);
        // A window that could not be created leaves the frame unopened, so open() may be tried
        // again.
        if (!platform) {
            runLoop = nullptr;
            return false;
        }
    }
    opened = true;
    invalidRect(baseSize);
    return true;
}

void CFrame::close() {
    {
        // The guard keeps the frame alive while its children and window are torn down. The
        // forget() after the block drops a reference and may delete the frame, so nothing may
        // touch it once close() returns.
        FrameGuard guard(this);
        closePopup();
        hideTooltip();
        if (tooltipTimer) tooltipTimer->destroy();
        tooltipTimer = nullptr;
        setFocusView(nullptr);
        removeAll(true);
        platform.reset();
        runLoop = nullptr;
        opened = false;
        editor = nullptr;
    }
    forget();
}

void CFrame::makeBackBuffer() {
    backBuffer.reset();
    // Size in device pixels, rounded up with a small tolerance so that 300 x 1.5 gives 450 even
    // when the product lands just above it; never less than 1.
    const int w = std::max(1, static_cast<int>(std::ceil(baseSize.getWidth() * zoom - 1e-9)));
    const int h = std::max(1, static_cast<int>(std::ceil(baseSize.getHeight() * zoom - 1e-9)));
    backBuffer = getPlatformGraphics().createOffscreen(w, h);
    // The new buffer is blank, so the whole frame is marked dirty.
    dirty = baseSize;
}

bool CFrame::setZoom(double factor) {
    // Zero, negative, NaN and factors above 8 are refused.
    if (!(factor > 0.0) || factor > 8.0) return false;
    // The popup and the tooltip are closed because their rectangles and screen bounds were worked
    // out for the old zoom.
    closePopup();
    hideTooltip();
    zoom = factor;
    size = CRect(0, 0, baseSize.getWidth() * zoom, baseSize.getHeight() * zoom);
    makeBackBuffer();
    if (platform && backBuffer) {
        platform->resize(backBuffer->pixelWidth(), backBuffer->pixelHeight());
        platform->invalidate();
    }
    return true;
}

void CFrame::setWindowSize(int width, int height) {
    if (platform && width > 0 && height > 0) platform->resize(width, height);
}

void CFrame::invalidRect(const CRect& r) {
    // Clipped to the unzoomed frame; parts outside it are dropped, and the rest joins the pending
    // dirty rectangle.
    CRect b = CRect(r).bound(baseSize);
    if (b.isEmpty()) return;
    dirty.unite(b);
    if (platform) platform->invalidate();
}

CRect CFrame::paint() {
    if (dirty.isEmpty() || !backBuffer) return {};
    const CRect area = dirty;
    // Cleared before drawing, so invalidations made while the views draw wait for the next paint.
    dirty = CRect();
    // Whole device pixels, so that no seam shows between paints.
    CRect device(std::floor(area.left * zoom), std::floor(area.top * zoom), std::ceil(area.right * zoom),
                 std::ceil(area.bottom * zoom));
    // The area redrawn is the device rectangle taken back to view units: at zoom 1.5, a dirty left
    // edge of 10.3 becomes device 15 and logical 10, slightly more than was asked.
    const CRect logical(device.left / zoom, device.top / zoom, device.right / zoom, device.bottom / zoom);
    {
        std::unique_ptr<CDrawContext> context = backBuffer->createDrawContext(zoom, logical);
        FrameGuard guard(this);
        CViewContainer::drawRect(context.get(), logical);
    }
    backBuffer->flush();
    // The caller gets the device pixels to copy to the window, or an empty rectangle when nothing
    // was pending.
    return device;
}

PixelImage CFrame::snapshot() {
    paint();
    if (!backBuffer) return {};
    // Overlays are drawn onto a copy, so the back buffer never contains them; each overlay draws
    // in its own area, with the origin at its corner.
    std::unique_ptr<IPlatformOffscreen> out = backBuffer->copy();
    {
        std::unique_ptr<CDrawContext> context = out->createDrawContext(zoom);
        for (int32_t i = 0; i < getOverlayCount(); ++i) {
            CDrawContext::AreaScope area(*context, getOverlayRect(i));
            drawOverlay(i, context.get());
        }
    }
    out->flush();
    return out->pixels();
}

//--- Focus -----------------------------------------------------------------
void CFrame::setFocusView(CView* view) {
    if (view == focusView) return;
    // A view of another frame, or of no frame, cannot take the focus.
    if (view && view->getFrame() != this) return;
    CView* old = focusView;
    focusView = view;
    // The new view is held before the old one is told, since looseFocus may run code that changes
    // the focus again.
    if (view) view->remember();
    if (old) {
        old->looseFocus();
        old->forget();
    }
    // A view that took the focus while losing it changes nothing here.
    if (focusView == view && view) view->takeFocus();
    // The window asks for keyboard input only while a view has the focus.
    if (platform) platform->setKeyboardFocus(focusView != nullptr);
}

void CFrame::onViewRemoved(CView* view) {
    // A control taken away closes the popup it opened.
    if (popup && view == popup->rootMenu() && view != popupAddedMenu) closePopup();
    // The focus is dropped directly, without setFocusView, so no other view takes it and the
    // removed view is released.
    if (view == focusView) {
        focusView = nullptr;
        view->looseFocus();
        view->forget();
        if (platform) platform->setKeyboardFocus(false);
    }
    if (view == tooltipView) {
        hideTooltip();
        if (tooltipTimer) tooltipTimer->stop();
        tooltipView = nullptr;
    }
}

void CFrame::beginEdit(int32_t tag) {
    if (editor) editor->beginEdit(tag);
}

void CFrame::endEdit(int32_t tag) {
    if (editor) editor->endEdit(tag);
}

//--- Popups ------------------------------------------------------------------
bool CFrame::openPopup(COptionMenu* menu, const CPoint& where, std::function<void(COptionMenu*)> callback) {
    // A null or empty menu opens nothing.
    if (!menu || menu->getNbEntries() == 0) return false;
    closePopup();
    hideTooltip();
    if (!menu->getFrame()) {
        // The menu lies on the frame while it is shown.
        menu->remember();
        if (!addView(menu)) {
            menu->forget();
            return false;
        }
        // Marked as added by the frame, so closePopup takes it off again and onViewRemoved does
        // not treat that removal as a reason to close.
        popupAddedMenu = menu;
    }
    // Screen bounds in frame units: with the window at screen (100, 50), a 1920 x 1080 screen and
    // zoom 2, the bounds are (-50, -25, 910, 515). Without a window they are effectively
    // unbounded.
    CRect screen(-1e6, -1e6, 1e6, 1e6);
    if (platform) {
        const CPoint origin = platform->screenOrigin();
        const CPoint s = platform->screenSize();
        screen = CRect(-origin.x / zoom, -origin.y / zoom, (s.x - origin.x) / zoom, (s.y - origin.y) / zoom);
    }
    popup = std::make_unique<MenuPopup>(this, menu, where, screen, std::move(callback));
    if (platform) {
        platform->setInputGrab(true);
        platform->overlaysChanged();
    }
    return true;
}

void CFrame::closePopup() {
    if (!popup) return;
    // The popup is moved out before it is destroyed, so code run during its destruction already
    // sees no popup.
    auto closing = std::move(popup);
    closing.reset();
    if (platform) {
        platform->setInputGrab(false);
        platform->overlaysChanged();
    }
    if (COptionMenu* added = std::exchange(popupAddedMenu, nullptr)) removeView(added, true);
}

int32_t CFrame::getOverlayCount() const {
    // Indexes cover the popup levels first and end with the tooltip, which counts only while it
    // has text.
    return (popup ? popup->levelCount() : 0) + (tooltipText.empty() ? 0 : 1);
}

CRect CFrame::getOverlayRect(int32_t index) const {
    const int32_t levels = popup ? popup->levelCount() : 0;
    if (index < levels) return popup->levelRect(index);
    return tooltipBox;
}

CRect CFrame::getOverlayPixelRect(int32_t index) const {
    const CRect r = getOverlayRect(index);
    const double left = std::floor(r.left * zoom);
    const double top = std::floor(r.top * zoom);
    // Rounded out to whole device pixels, at least one each way: (10.2, 5, 60.2, 25) at zoom 1.5
    // gives (15, 7, 90, 37).
    return CRect(left, top, left + std::max(1.0, std::ceil(r.getWidth() * zoom)),
                 top + std::max(1.0, std::ceil(r.getHeight() * zoom)));
}

void CFrame::drawOverlay(int32_t index, CDrawContext* context) const {
    const int32_t levels = popup ? popup->levelCount() : 0;
    if (index < levels) {
        popup->drawLevel(index, context);
        return;
    }
    // The caller has set the area to the overlay's rectangle, so the tooltip draws from its own
    // origin.
    const CRect box(0, 0, tooltipBox.getWidth(), tooltipBox.getHeight());
    context->fillRect(box, kTooltipBack);
    context->frameRect(box, kTooltipFrame);
    context->drawText(tooltipText, CPoint(kTooltipPadding, kTooltipPadding), kNormalFont, kTooltipText);
}

//--- Tooltips ----------------------------------------------------------------
void CFrame::enableTooltips(bool state, uint32_t delayMs) {
    tooltipsOn = state;
    tooltipDelay = delayMs;
    if (tooltipTimer) {
        tooltipTimer->destroy();
        tooltipTimer = nullptr;
    }
    hideTooltip();
    tooltipView = nullptr;
    // A new timer carries the new delay, and the old one is destroyed rather than deleted. The
    // timer starts only when the pointer reaches a view.
    if (state) tooltipTimer = new RunLoopTimer([this] { showTooltip(); }, delayMs);
}

void CFrame::hideTooltip() {
    if (tooltipText.empty()) return;
    tooltipText.clear();
    tooltipBox = CRect();
    if (platform) platform->overlaysChanged();
}

void CFrame::showTooltip() {
    // Stopped so that the tooltip shows once per hover rather than once per period.
    if (tooltipTimer) tooltipTimer->stop();
    if (!tooltipView || popup) return;
    tooltipText = tooltipView->getTooltipText();
    const CPoint text = CDrawContext::textSize(tooltipText, kNormalFont);
    // Text of 100 x 14 gives a 108 x 22 box whose top-left corner is 20 below the pointer.
    tooltipBox = CRect(0, 0, std::ceil(text.x) + 2 * kTooltipPadding, std::ceil(text.y) + 2 * kTooltipPadding);
    tooltipBox.offset(mouse.x, mouse.y + kTooltipOffset);
    if (platform) {
        // On the screen, beside the pointer.
        const CPoint origin = platform->screenOrigin();
        const CPoint s = platform->screenSize();
        const double right = (s.x - origin.x) / zoom;
        const double bottom = (s.y - origin.y) / zoom;
        // A box past the right edge slides left; one past the bottom moves above the pointer, with
        // its bottom 10 above it.
        if (tooltipBox.right > right) tooltipBox.offset(right - tooltipBox.right, 0);
        if (tooltipBox.bottom > bottom) tooltipBox.offset(0, mouse.y - kTooltipOffset / 2 - tooltipBox.bottom);
        platform->overlaysChanged();
    }
}

void CFrame::updateTooltip(const CPoint& where) {
    mouse = where;
    // The pointer position is kept even when tooltips are off or a popup is open, since
    // showTooltip places the box from it.
    if (!tooltipsOn || popup) return;
    CView* view = getTooltipViewAt(where);
    // Moving within the same view keeps the tooltip shown or the delay running.
    if (view == tooltipView) return;
    tooltipView = view;
    hideTooltip();
    if (tooltipTimer) {
        tooltipTimer->stop();
        // Leaving every view stops the timer without restarting it.
        if (view) tooltipTimer->start(runLoop);
    }
}

//--- Events ------------------------------------------------------------------
void CFrame::platformOnMouseDown(CPoint where, const CButtonState& buttons) {
    FrameGuard guard(this);
    hideTooltip();
    if (tooltipTimer) tooltipTimer->stop();
    if (popup) {
        COptionMenu* menu = nullptr;
        int32_t index = -1;
        if (popup->contains(where)) {
            // A press inside the popup that is not on a choosable entry leaves the popup open.
            if (!popup->hit(where, menu, index)) return;
            // The choice: close the popup first, then report it with the menu
            // that popped up still on the frame.
            COptionMenu* root = popup->rootMenu();
            // The root is held, and the callback and the added menu are taken out, before the
            // popup is destroyed. The choice and the callback then run with the grab released and
            // the menu still alive.
            root->remember();
            auto callback = std::move(popup->callback());
            COptionMenu* added = std::exchange(popupAddedMenu, nullptr);
            {
                auto closing = std::move(popup);
            }
            if (platform) {
                platform->setInputGrab(false);
                platform->overlaysChanged();
            }
            root->choose(menu, index);
            if (callback) callback(root);
            // The callback may already have removed the menu, hence the isChild check.
            if (added && isChild(added)) removeView(added, true);
            root->forget();
            return;
        }
        // A click outside dismisses the popup and goes no further.
        closePopup();
        return;
    }
    // A click elsewhere ends a text entry (the field commits as it loses the focus).
    if (focusView && !focusView->frameRect().pointInside(where)) setFocusView(nullptr);
    onMouseDown(where, buttons);
}

void CFrame::platformOnMouseUp(CPoint where, const CButtonState& buttons) {
    FrameGuard guard(this);
    // While a popup is open, button releases are swallowed.
    if (popup) return;
    onMouseUp(where, buttons);
}

void CFrame::platformOnMouseMoved(CPoint where, const CButtonState& buttons) {
    FrameGuard guard(this);
    if (popup) {
        if (popup->hover(where) && platform) platform->overlaysChanged();
        return;
    }
    // While a view holds the mouse, moves go to that view and the tooltip is not updated.
    if (mouseDownView) {
        onMouseMoved(where, buttons);
        mouse = where;
        return;
    }
    updateTooltip(where);
}

void CFrame::platformOnMouseExited() {
    // A popup is left as it is when the pointer leaves the window.
    if (popup) return;
    if (tooltipTimer) tooltipTimer->stop();
    hideTooltip();
    tooltipView = nullptr;
}

void CFrame::platformOnWheel(CPoint where, CMouseWheelAxis axis, float distance, const CButtonState& buttons) {
    FrameGuard guard(this);
    if (popup) return;
    hideTooltip();
    onWheel(where, axis, distance, buttons);
}

bool CFrame::platformOnKeyDown(VstKeyCode key) {
    FrameGuard guard(this);
    if (popup) {
        // Escape closes the popup; other keys go unhandled while it is open.
        if (key.virt == VKEY_ESCAPE) {
            closePopup();
            return true;
        }
        return false;
    }
    if (!focusView) return false;
    CView* view = focusView;
    // The focus view is held across onKeyDown, which may remove it; only a result of 1 counts as
    // taken.
    view->remember();
    const bool taken = view->onKeyDown(key) == 1;
    view->forget();
    return taken;
}

}  // namespace VSTGUI
