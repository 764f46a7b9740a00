// The editors that the controllers create for the view "editor".
#include "core/Controller.h"
#include "core/EditorHooks.h"
#include "editor/TolmerGUIEditor.h"

namespace Steinberg {
namespace Vst {

EditorView* createBaseEditor(Controller* controller) {
    return new GUIEditor(controller, controller->processorBusFlags, controller->processorStatus);
}

EditorView* createProductEditor(Controller* controller) {
    return new TolmerGUIEditor(controller, controller->processorBusFlags, controller->processorStatus);
}

}  // namespace Vst
}  // namespace Steinberg
