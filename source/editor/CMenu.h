// The view that carries the editor's right-click menu: transparent and as
// large as the panel, it lies above the background and below the controls,
// so that a right click on a free spot of the panel pops the main menu up
// at the click point. The main menu holds the factory presets, one submenu
// per setting (kParamLanguage to kParamCyclicClearCaches), "Reset" and
// "About"; what the user picks is reported to the main menu's listener (the
// editor), which applies it. The view itself applies nothing.
//
// The menus live on the heap, each with its own reference count: the main
// menu's entries hold references to the submenus, so no submenu goes while
// an entry still refers to it. The view releases the main menu first.
#pragma once

#include <array>
#include <cstdint>

#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/CView.h"
#include "params/ParameterDefinitions.h"

namespace VSTGUI {

class CMenu : public CView {
public:
    static constexpr int32_t kNumSettingMenus = Tolmer::kNumSettings;

    // Builds the whole tree with English titles; `listener` hears the choices.
    CMenu(const CRect& size, IControlListener* listener);
    ~CMenu() override;

    // Re-titles the main entries and the Knob Mode and SRC Phase items:
    // 0 English, 1 Japanese; any other value changes nothing.
    void setLanguage(int32_t language);

    // A right click (modifiers allowed, no other button) pops the main menu
    // up at the click point.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    // Taken off the frame (the editor closes): an open popup of this menu
    // is cancelled first.
    bool removed(CViewContainer* parentView) override;

    COptionMenu* getMainMenu() const { return mainMenu.get(); }
    COptionMenu* getPresetMenu() const { return presetMenu.get(); }
    // Submenu k holds the values of setting 80 + k; null outside 0 to 7.
    COptionMenu* getSettingMenu(int32_t k) const;
    // True while the main menu is shown in a popup.
    bool isPopupOpen() const;

private:
    void cancelPopup();

    SharedPointer<COptionMenu> mainMenu;
    SharedPointer<COptionMenu> presetMenu;
    std::array<SharedPointer<COptionMenu>, kNumSettingMenus> settingMenus;
};

}  // namespace VSTGUI
