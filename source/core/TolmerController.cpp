/*
 * Registers the product's units and host parameters and creates its editor. addParameters adds the
 * root unit, tied to the factory preset list, and the Amp unit under it. It then walks the amp's
 * definitions and adds each available one according to its kind. createEditor answers only the
 * editor view name and passes the product editor to keepEditor.
 */
#include "core/TolmerController.h"

#include "core/HostParameters.h"
#include "core/PluginIds.h"
#include "params/ParameterDefinitions.h"

namespace Steinberg {
namespace Vst {

using namespace Tolmer;

namespace {
constexpr UnitID kAmpUnitId = 1;
constexpr int32 kListFlags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;
}  // namespace

void TolmerController::addParameters() {
    String128 name;
    copyToString128("Root", name);
    addUnit(new Unit(name, kRootUnitId, kNoParentUnitId, kFactoryPresetListId));
    copyToString128("Amp", name);
    addUnit(new Unit(name, kAmpUnitId, kRootUnitId, kNoProgramListId));

    for (int32 id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
        const ParameterDefinition& d = parameterDefinitions[static_cast<size_t>(id)];
        // Definitions marked not available get no host parameter.
        if (d.notAvailable) continue;
        switch (d.kind) {
            case kParamKindRange:
                addRangeParameter(parameters, id, kAmpUnitId);
                break;
            case kParamKindList:
                addListParameter(parameters, id, d.name, d.listNames, kListFlags, kAmpUnitId);
                break;
            case kParamKindSwitch:
                // Switches go in the root unit rather than Amp, with only the automate flag, while
                // lists also carry kIsList.
                addSwitchParameter(parameters, id, d.name, "", d.defaultValue, ParameterInfo::kCanAutomate,
                                   kRootUnitId);
                break;
            default:
                break;
        }
    }
}

EditorView* TolmerController::createEditor(FIDString name) {
    if (!isEditorViewName(name)) return nullptr;
    return keepEditor(createProductEditor(this));
}

}  // namespace Vst
}  // namespace Steinberg
