// A tab view used as a bitmap background: a container that shows its
// background bitmap and lets mouse events it does not take pass to the views
// below it (it is transparent until told otherwise).
#pragma once

#include "editor/vstgui/CViewContainer.h"

namespace VSTGUI {

class CTabView : public CViewContainer {
public:
    // No tabs are ever shown: the view is its size and its background.
    CTabView(const CRect& size, CBitmap* background);
};

}  // namespace VSTGUI
