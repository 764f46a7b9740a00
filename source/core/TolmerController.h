// The product's controller: the units "Root" and "Amp" and the amp's host
// parameters.
#pragma once

#include "core/Controller.h"

namespace Steinberg {
namespace Vst {

class TolmerController : public Controller {
public:
    TolmerController() = default;
    ~TolmerController() override = default;

    void addParameters() SMTG_OVERRIDE;
    EditorView* createEditor(FIDString name) SMTG_OVERRIDE;

    OBJ_METHODS(TolmerController, Controller)
};

}  // namespace Vst
}  // namespace Steinberg
