// The editor's zoom: the view size of a zoom setting, and a zoom change
// that asks the host for the new size before anything changes, so that a
// host that refuses the size leaves the view, the frame and the window at
// the old zoom.
#pragma once

#include "editor/vstgui/CFrame.h"
#include "public.sdk/source/common/pluginview.h"

namespace Steinberg {
namespace Vst {

// The panel at zoom 1.
inline constexpr int32 kZoomPanelWidth = 720;
inline constexpr int32 kZoomPanelHeight = 500;

// The zoom factor 1 + z of a normalized zoom setting z, held to 1 to 2 (a
// value that is not a number counts as 0).
double zoomFactor(double normalized);
// The view rectangle of a zoom setting: trunc(f x 720) by trunc(f x 500).
ViewRect zoomedViewRect(double normalized);

// Applies a zoom setting to an open editor view: with a host frame, the
// host is asked first (IPlugFrame::resizeView); only when it agrees do the
// view rectangle and the frame's zoom follow. Without a host frame they
// follow at once. True when the zoom took effect.
bool applyEditorZoom(CPluginView& view, IPlugFrame* plugFrame, VSTGUI::CFrame* frame, double normalized);

}  // namespace Vst
}  // namespace Steinberg
