// A frame's snapshot as a cairo image surface (the caller destroys it), for
// the comparisons and PNGs of the tests on Linux.
#pragma once

#include <cairo.h>

#include "editor/vstgui/CFrame.h"
#include "support/PngFile.h"

namespace TestHost {

inline cairo_surface_t* snapshotSurface(VSTGUI::CFrame* frame) { return surfaceOf(frame->snapshot()); }

}  // namespace TestHost
