// The edit controller: the host parameters, units and the factory program
// list built from the parameter table, the mirror of the processor's state,
// the reset and preset requests, and the editor hook.
#pragma once

#include "core/EditorHooks.h"
#include "core/ProcessorLink.h"
#include "core/SettingMessage.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg {
namespace Vst {


class Controller : public EditControllerEx1 {
public:
    Controller();
    ~Controller() override;

    //--- IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    //--- IConnectionPoint
    tresult PLUGIN_API disconnect(IConnectionPoint* other) SMTG_OVERRIDE;
    //--- IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) SMTG_OVERRIDE;
    // A host that hands its values to the processor first and reads the
    // controller's later (a display's poll) hears of a latency change here.
    ParamValue PLUGIN_API getParamNormalized(ParamID tag) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                             String128 string) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string,
                                             ParamValue& valueNormalized) SMTG_OVERRIDE;
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;
    //--- IUnitInfo
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) SMTG_OVERRIDE;

    void editorDestroyed(EditorView* editor) SMTG_OVERRIDE;

    // Hook for a product's host parameters; empty here.
    virtual void addParameters() {}
    // Called right after addParameters; empty.
    virtual void parametersAdded() {}
    // The editor for the view name "editor" (null for any other name); the
    // controller keeps it as its editor.
    virtual EditorView* createEditor(FIDString name);
    // The kept editor's hooks, null when there is none.
    EditorHooks* editorHooks() const;

    static bool isEditorViewName(FIDString name);

    // Sends the host the edit; an edit of a setting also goes to the
    // processor as the message "Setting".
    tresult performEdit(ParamID tag, ParamValue value) SMTG_OVERRIDE;

    // Loads factory preset row index (1..7) into the host parameters and
    // reports each value to the host as an edit; 0 loads nothing.
    void loadFactoryPreset(int32 index);

    // Called by the linked processor on the user-interface thread after a new
    // bus arrangement, and after a set-up that changed its status word.
    void processorBusesChanged();
    void processorStatusChanged();

    // Tells the host what the linked processor holds back for the
    // user-interface thread (a latency change noticed in a block): called on
    // that thread only, from the controller's entry points and by an open
    // editor's timer, so that an idle host hears of it too. Cheap when
    // nothing is held.
    void flushProcessorReports();

    // --- The link (written by the processor and ProcessorLink) ---------------
    const int32* processorBusFlags = nullptr;
    const int32* processorStatus = nullptr;
    int32 processingFlags = 0;
    EditorView* editor = nullptr;  // the editor most recently created, null when none
    ProcessorLinkEnd* linkedProcessor = nullptr;

    OBJ_METHODS(Controller, EditControllerEx1)
    REFCOUNT_METHODS(EditControllerEx1)

protected:
    void addSettingParameters();
    void sendAddressMessage();
    void sendClearMessage();
    void sendSettingMessage(const Tolmer::SettingValue& setting);
    tresult readComponentState(IBStream* state);
};

}  // namespace Vst
}  // namespace Steinberg
