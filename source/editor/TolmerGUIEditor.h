// The product's editor: the editor base with the Tolmer panel.
#pragma once

#include "editor/GUIEditor.h"

namespace Steinberg {
namespace Vst {

class TolmerGUIEditor : public GUIEditor {
public:
    using GUIEditor::GUIEditor;

    OBJ_METHODS(TolmerGUIEditor, GUIEditor)
};

}  // namespace Vst
}  // namespace Steinberg
