// What the controller and the processor need of the open editor. The core
// only declares it: the editor layer implements the interface (GUIEditor)
// and defines the two creation functions, the way the SDK layer's module
// hook is defined by the product.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {

class Controller;
class EditorView;

class EditorHooks {
public:
    virtual ~EditorHooks() = default;
    // True while the editor is open (its frame exists).
    virtual bool hasFrame() const = 0;
    // A parameter took a new normalized value: below 80 its control follows
    // and its value texts are rewritten; a setting (80 to 87) takes effect
    // in the open editor (zoom, language, tooltips, parts values, the
    // menu's check marks).
    virtual void parameterChanged(int32 id, ParamValue normalized) = 0;
    // True while a factory preset chosen in the editor loads: the controller
    // then hands the host each value in a gesture of its own id.
    virtual bool choosingPreset() const = 0;
    // The status overlay after a change of the processor's status word.
    virtual void updateInvalidOverlay() = 0;
    // The input-source control after a new bus arrangement.
    virtual void removeInputSourceControl() = 0;
    virtual void createInputSourceControl() = 0;
};

// The editors for the view "editor", with one reference each: the editor
// base (for Controller) and the product's editor (for TolmerController).
EditorView* createBaseEditor(Controller* controller);
EditorView* createProductEditor(Controller* controller);

}  // namespace Vst
}  // namespace Steinberg
