// The product's editor: the editor base with the Tolmer panel.
#pragma once

#include <span>
#include <string_view>

#include "editor/GUIEditor.h"
#include "editor/vstgui/COptionMenu.h"

namespace Steinberg {
namespace Vst {

class TolmerGUIEditor : public GUIEditor {
public:
    using GUIEditor::GUIEditor;

    // The panel: every control, value field and parts-value label.
    void createControls() override;
    // The trims show their parts-value labels while "Shows Parts Value" is
    // on, their value fields while it is off.
    void updatePartsValueVisibility() override;
    // The component value of the amp's trims ("4.70k", "22.00n").
    std::string getPartsValueText(int32 id) override;
    // The input-source menu, or the "Mono" label for a mono input.
    void createInputSourceControl() override;
    void removeInputSourceControl() override;

    // An option menu over a list parameter (entry k is plain value k),
    // showing the parameter's entry, added to the frame.
    VSTGUI::COptionMenu* createOptionMenu(int32 tag, int32 x, int32 y, int32 width, int32 height,
                                          std::span<const std::string_view> entries,
                                          const VSTGUI::CColor& fontColor, const VSTGUI::CColor& frameColor,
                                          VSTGUI::CFontRef font);
    // The base's texts, then every tooltip of the panel (TolmerGUIEditorTooltips.cpp).
    void setTooltips() override;

    OBJ_METHODS(TolmerGUIEditor, GUIEditor)
};

}  // namespace Vst
}  // namespace Steinberg
