// The product editor's tooltips: those of the editor base, then every view
// of the panel, in the language of the setting.
#include "editor/EditorTooltips.h"
#include "editor/TolmerGUIEditor.h"

namespace Steinberg {
namespace Vst {

void TolmerGUIEditor::setTooltips() {
    GUIEditor::setTooltips();
    Tolmer::setPanelTooltips(languageIndex(), controls, valueDisplays, partsDisplays);
    if (frame) {
        // The input-source control and the overlay carry texts of their own:
        // rebuilt, they take the new language.
        removeInputSourceControl();
        createInputSourceControl();
        updateInvalidOverlay();
    }
}

}  // namespace Vst
}  // namespace Steinberg
