/*
 * Builds the editor's right-click popup: a main menu holding the factory preset submenu, one
 * check-style submenu per setting parameter counted from kParamLanguage, then the reset and about
 * entries. The view owns all menus through shared pointers. setLanguage retitles the main entries,
 * and the first two entries of two submenus, in place. Any open popup of this menu is closed
 * before the view is removed or destroyed.
 */
#include "editor/CMenu.h"

#include <string>

#include "core/FactoryPresets.h"
#include "editor/TextTables.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/MenuPopup.h"
#include "params/ParameterDefinitions.h"

namespace VSTGUI {

using namespace Tolmer;

namespace {

// Submenu indices are parameter ids counted from kParamLanguage, matching the constructor, which
// builds submenu k for parameter kParamLanguage + k.
constexpr int32_t kKnobModeMenu = kParamKnobMode - kParamLanguage;  // 4
constexpr int32_t kSrcPhaseMenu = kParamSrcPhase - kParamLanguage;  // 5

UTF8String text(std::string_view s) { return UTF8String(s); }

}  // namespace

CMenu::CMenu(const CRect& r, IControlListener* listener)
    : CView(r),
      mainMenu(makeOwned(new COptionMenu())),
      presetMenu(makeOwned(new COptionMenu())) {
    for (auto& m : settingMenus) m = makeOwned(new COptionMenu());
    mainMenu->setListener(listener);
    mainMenu->setStyle(COptionMenu::kPopupStyle);
    // Check style, so the chosen value of each setting is marked.
    for (auto& m : settingMenus) m->setStyle(COptionMenu::kCheckStyle);

    // The factory presets 1 to 7; "No Preset" is not listed.
    for (size_t n = 1; n < factoryPresetNames.size(); ++n) presetMenu->addEntry(text(factoryPresetNames[n]));
    // Main entry 0. Every title starts in English; setLanguage swaps them later.
    mainMenu->addEntry(presetMenu.get(), text(menuTitlesEnglish[kMenuFactoryPresets]));

    // Submenu k becomes main entry k + 1 with title menuTitlesEnglish[k + 1]. Main entry indices
    // therefore match the title table, which setLanguage relies on.
    for (int32_t k = 0; k < kNumSettingMenus; ++k) {
        COptionMenu* m = settingMenus[static_cast<size_t>(k)].get();
        switch (kParamLanguage + k) {
            case kParamLanguage:
                for (auto name : menuLanguageNames) m->addEntry(text(name));
                break;
            case kParamZoom:
                for (auto name : zoomNames) m->addEntry(text(name));
                break;
            case kParamKnobMode:
                for (auto name : knobModeNames) m->addEntry(text(name));
                break;
            case kParamSrcPhase:
                for (auto name : srcPhaseNames) m->addEntry(text(name));
                break;
            // Every other setting is an on/off switch.
            default:
                for (auto name : menuSwitchNames) m->addEntry(text(name));
                break;
        }
        mainMenu->addEntry(m, text(menuTitlesEnglish[static_cast<size_t>(k + 1)]));
    }
    // Reset and about come after the last setting submenu, in that order.
    mainMenu->addEntry(text(menuTitlesEnglish[kMenuReset]));
    mainMenu->addEntry(text(menuTitlesEnglish[kMenuAbout]));
    setTransparency(true);
}

CMenu::~CMenu() {
    cancelPopup();
    // The main menu first: its entries let go of the submenus, which then go
    // with their last reference.
    mainMenu = SharedPointer<COptionMenu>();
    presetMenu = SharedPointer<COptionMenu>();
    for (auto& m : settingMenus) m = SharedPointer<COptionMenu>();
}

COptionMenu* CMenu::getSettingMenu(int32_t k) const {
    return k >= 0 && k < kNumSettingMenus ? settingMenus[static_cast<size_t>(k)].get() : nullptr;
}

void CMenu::setLanguage(int32_t language) {
    // Any other language value is ignored and leaves the titles as they are.
    if (language != kLanguageEnglish && language != kLanguageJapanese) return;
    const auto& titles = menuTitles(language);
    // Main entries are retitled by index; an index with no entry is skipped.
    for (int32_t i = 0; i < kNumMenuEntries; ++i)
        if (CMenuItem* item = mainMenu->getEntry(i)) item->setTitle(text(titles[static_cast<size_t>(i)]));
    // Only the first two entries of the knob mode and source phase submenus are retitled here; the
    // others keep the text they were built with.
    for (int32_t i = 0; i < 2; ++i) {
        const auto n = static_cast<size_t>(i);
        const bool english = language == kLanguageEnglish;
        if (CMenuItem* item = settingMenus[kKnobModeMenu]->getEntry(i))
            item->setTitle(text(english ? knobModeNames[n] : knobModeNamesJapanese[n]));
        if (CMenuItem* item = settingMenus[kSrcPhaseMenu]->getEntry(i))
            item->setTitle(text(english ? srcPhaseNames[n] : srcPhaseNamesJapanese[n]));
    }
}

CMouseEventResult CMenu::onMouseDown(CPoint& where, const CButtonState& buttons) {
    // Only the right button opens the menu; other clicks are left for other views.
    if (buttons.getButtonState() != kRButton) return kMouseEventNotImplemented;
    // The view lies at the frame's origin: the click point is the panel point.
    if (CFrame* f = getFrame()) mainMenu->popup(f, frameRect().getTopLeft().offset(where.x - size.left, where.y - size.top));
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CMenu::isPopupOpen() const {
    const CFrame* f = getFrame();
    // An open popup belongs to this view only if its root is mainMenu; popups of other menus are
    // left alone.
    return f && f->getPopup() && f->getPopup()->rootMenu() == mainMenu.get();
}

void CMenu::cancelPopup() {
    if (isPopupOpen()) getFrame()->closePopup();
}

// The popup is closed while the view is still in the frame, so that no popup of this menu stays
// open after the view is gone.
bool CMenu::removed(CViewContainer* parentView) {
    cancelPopup();
    return CView::removed(parentView);
}

}  // namespace VSTGUI
