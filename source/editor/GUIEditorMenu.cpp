// The editor's answers to the right-click menu: a factory preset, a setting,
// Reset and About.
#include "editor/CAbout.h"
#include "editor/CMenu.h"
#include "editor/GUIEditor.h"
#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;
using namespace Tolmer;

void GUIEditor::setMenuChecks() {
    if (!menu || !controller) return;
    for (int32 k = 0; k < CMenu::kNumSettingMenus; ++k) {
        const auto id = static_cast<ParamID>(kParamLanguage + k);
        ParamValue v = normalizedValue(static_cast<int32>(id));
        if (parameterDefinitions[id].kind == kParamKindList) v = controller->normalizedParamToPlain(id, v);
        menu->getSettingMenu(k)->setValue(static_cast<float>(v));
    }
}

void GUIEditor::menuChosen() {
    if (!menu || !controller) return;
    int32 index = -1;
    COptionMenu* chosen = menu->getMainMenu()->getLastItemMenu(index);
    if (!chosen) return;
    if (chosen == menu->getPresetMenu()) {
        presetChoice = true;
        controller->setParamNormalized(kFactoryPresetListId,
                                       controller->plainParamToNormalized(kFactoryPresetListId, index + 1));
        presetChoice = false;
        return;
    }
    for (int32 k = 0; k < CMenu::kNumSettingMenus; ++k) {
        if (chosen != menu->getSettingMenu(k)) continue;
        settingChosen(k, index);
        return;
    }
    if (chosen != menu->getMainMenu()) return;
    if (index == kMenuAbout) {
        if (about) about->show(languageIndex());
    } else if (index == kMenuReset) {
        // The reset id is no host parameter: the controller turns it into the
        // message "Clear", and the host never sees it as an edit.
        controller->setParamNormalized(kResetParamId, 1.0);
    }
}

void GUIEditor::settingChosen(int32 k, int32 index) {
    if (!menu || !controller) return;
    const auto id = static_cast<ParamID>(kParamLanguage + k);
    ParamValue value = index;
    if (parameterDefinitions[id].kind == kParamKindList) value = controller->plainParamToNormalized(id, index);
    const ParamValue old = normalizedValue(static_cast<int32>(id));
    if (value == old) return;
    // The zoom asks the host first: a refused size keeps the old zoom, its
    // setting and its check mark.
    if (id == kParamZoom && !zoomChanged(value)) {
        menu->getSettingMenu(k)->setValue(static_cast<float>(controller->normalizedParamToPlain(id, old)));
        return;
    }
    controller->beginEdit(id);
    // The controller hands the new value back to this editor, which then
    // takes it (settingChanged), as it takes one set from outside.
    controller->setParamNormalized(id, value);
    controller->performEdit(id, value);
    controller->endEdit(id);
}

}  // namespace Vst
}  // namespace Steinberg
