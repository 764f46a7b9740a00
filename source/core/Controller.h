// The edit controller: the host parameters, units and the factory program
// list built from the parameter table, the mirror of the processor's state,
// the reset and preset requests, and the editor hook.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <thread>

#include "core/EditorHooks.h"
#include "core/ProcessorLink.h"
#include "core/ProcessorWords.h"
#include "core/ReportTimer.h"
#include "core/SettingMessage.h"
#include "params/ParameterDefinitions.h"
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
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) SMTG_OVERRIDE;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                             String128 string) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string,
                                             ParamValue& valueNormalized) SMTG_OVERRIDE;
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;
    // A host that offers no run loop may be sent what is held from here
    // (see sendHeldReportsWithoutTimer).
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) SMTG_OVERRIDE;
    //--- IEditController2
    // The host's knob mode is the setting "Knob Mode": linear drag is
    // "Linear", circular (either kind) "Circular". The controller's value, an
    // open editor's knobs and check mark, and the processor's state follow;
    // kResultFalse for another mode, or before the parameters exist.
    tresult PLUGIN_API setKnobMode(KnobMode mode) SMTG_OVERRIDE;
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

    // Loads factory preset row index (1..7) into the host parameters; 0
    // loads nothing. Chosen in the editor, each value goes to the host at
    // once as an edit in a gesture of its own. A program change of the
    // host's holds the program's values for sendHeldReports, which asks the
    // host to read every value again (restartComponent(kParamValuesChanged)).
    void loadFactoryPreset(int32 index);

    // Called by the linked processor on the user-interface thread after a new
    // bus arrangement, and after a set-up that changed its status word.
    void processorBusesChanged();
    void processorStatusChanged();

    // Sends the host what was held for it because it arose inside one of
    // the host's own calls, or on the audio thread: the values of a program
    // change the host made (the host is asked to read them again) and the
    // linked processor's reports (a latency change), each once. Called on
    // the user-interface thread from the controller's timer and an open
    // editor's, never from inside a call of the host's (which may hold a
    // lock that its restartComponent waits on). Cheap when nothing is held;
    // a host's call back into the controller while it sends sends nothing.
    void sendHeldReports();
    // A state restore or a program change of the host's began (the linked
    // processor calls it from its setState; a host that hands the
    // controller the processor's state alone, as Ardour does for a new
    // instance, restores nothing): the host may hold a lock until it ends.
    // See sendHeldReportsWithoutTimer.
    void hostOperationBegan();

    // --- The link (written by the processor and ProcessorLink) ---------------
    const Tolmer::BusFlagsWord* processorBusFlags = nullptr;
    const int32* processorStatus = nullptr;
    int32 processingFlags = 0;
    EditorView* editor = nullptr;  // the editor most recently created, null when none
    ProcessorLinkEnd* linkedProcessor = nullptr;

    OBJ_METHODS(Controller, EditControllerEx1)
    REFCOUNT_METHODS(EditControllerEx1)

protected:
    // Starts the controller's own timer on what the host offers its run
    // loop through (Linux; on Windows the timer is the controller's own);
    // false when there is none.
    bool startReportTimer(FUnknown* host);
    // Where no timer can run (a Linux host that offers no run loop, with no
    // editor open), the start of a host's call made for its display sends
    // what earlier calls held (see the definition).
    enum class DisplayCall { kText, kView, kValue };
    void sendHeldReportsWithoutTimer(DisplayCall call);
    void addSettingParameters();
    void sendAddressMessage();
    void sendClearMessage();
    void sendSettingMessage(const Tolmer::SettingValue& setting);
    tresult readComponentState(IBStream* state);

private:
    std::unique_ptr<Tolmer::ReportTimer> reportTimer;
    // Ids whose value a program change of the host's set, and those values,
    // for the host to read again; an id leaves when something newer settles
    // it (the user's edit, a state restore, a later program change).
    std::bitset<Tolmer::kNumPresetColumns> heldEdits;
    std::array<ParamValue, Tolmer::kNumPresetColumns> heldEditValues{};
    bool sendingHeldReports = false;
    // While setParamNormalized runs: an open editor it updates converts
    // values too, which is no call of the host's.
    int32 settingValue = 0;
    std::thread::id uiThread;
    // Set from the start of a host's state restore or program change until
    // its next request for a view, a call it makes only outside them, or
    // until the host has had a block processed since (see
    // sendHeldReportsWithoutTimer).
    std::atomic<bool> hostOperationUnderWay{false};
    std::atomic<uint64> blocksAtHostOperation{0};
};

}  // namespace Vst
}  // namespace Steinberg
