// A tab view used as a bitmap background: a container that shows its
// background bitmap and lets mouse events it does not take pass to the views
// below it (it is transparent until told otherwise).
#pragma once

#include "editor/vstgui/CViewContainer.h"

namespace VSTGUI {

class CTabView : public CViewContainer {
public:
    enum TabPosition { kPositionLeft = 0, kPositionRight, kPositionTop, kPositionBottom };
    CTabView(const CRect& size, const CRect& tabSize, CBitmap* background, CBitmap* tabBitmap = nullptr,
             TabPosition position = kPositionTop, int32_t style = 0);
};

}  // namespace VSTGUI
