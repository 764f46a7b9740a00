#include "editor/vstgui/CTabView.h"

namespace VSTGUI {

CTabView::CTabView(const CRect& r, const CRect&, CBitmap* bg, CBitmap*, TabPosition, int32_t) : CViewContainer(r) {
    if (bg) setBackground(bg);
    transparent = true;
}

}  // namespace VSTGUI
