#include "editor/EditorZoom.h"

#include <algorithm>

namespace Steinberg {
namespace Vst {

double zoomFactor(double normalized) {
    if (!(normalized >= 0.0)) normalized = 0.0;
    return 1.0 + std::min(normalized, 1.0);
}

ViewRect zoomedViewRect(double normalized) {
    const double f = zoomFactor(normalized);
    return ViewRect(0, 0, static_cast<int32>(f * kZoomPanelWidth), static_cast<int32>(f * kZoomPanelHeight));
}

bool applyEditorZoom(CPluginView& view, IPlugFrame* plugFrame, VSTGUI::CFrame* frame, double normalized) {
    ViewRect r = zoomedViewRect(normalized);
    if (plugFrame) {
        // The host may answer by resizing the view (onSize) before it returns.
        if (plugFrame->resizeView(&view, &r) != kResultTrue) return false;
    }
    view.setRect(r);
    if (frame) frame->setZoom(zoomFactor(normalized));
    return true;
}

}  // namespace Vst
}  // namespace Steinberg
