// The editor layer of a build without a window system (Windows until its
// windows and drawing exist): the controllers' view requests get no view.
#include "core/EditorHooks.h"

namespace Steinberg {
namespace Vst {

EditorView* createBaseEditor(Controller* /*controller*/) { return nullptr; }
EditorView* createProductEditor(Controller* /*controller*/) { return nullptr; }

}  // namespace Vst
}  // namespace Steinberg
