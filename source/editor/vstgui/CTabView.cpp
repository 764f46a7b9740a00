/*
 * Builds the container transparent, with a background only when one is given.
 */
#include "editor/vstgui/CTabView.h"

namespace VSTGUI {

CTabView::CTabView(const CRect& r, CBitmap* bg) : CViewContainer(r) {
    if (bg) setBackground(bg);
    transparent = true;
}

}  // namespace VSTGUI
