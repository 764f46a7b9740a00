// The edit controller: the host parameters, units and the factory program
// list built from the parameter table, the mirror of the processor's state,
// the reset and preset requests, and the editor hook.
#pragma once

#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/ComponentState.h"
#include "core/EditorHooks.h"
#include "core/ProcessorLink.h"
#include "core/ProcessorWords.h"
#include "core/ReportGate.h"
#include "core/ReportTimer.h"
#include "core/SettingMessage.h"
#include "params/ParameterDefinitions.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg {
namespace Vst {


class Controller : public EditControllerEx1, public LinkCounted {
public:
    Controller();
    ~Controller() override;

    //--- IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    //--- IConnectionPoint
    // Connected, the controller names itself to the processor ("Address"),
    // so that the two are linked even in a host that never hands the
    // controller a state.
    tresult PLUGIN_API connect(IConnectionPoint* other) SMTG_OVERRIDE;
    tresult PLUGIN_API disconnect(IConnectionPoint* other) SMTG_OVERRIDE;
    //--- IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) SMTG_OVERRIDE;
    // What the processor plays, where the controller's own value is no
    // longer provisional (a block could have brought it) and differs (a
    // state the processor restored alone, a value a block brought); else the
    // controller's. Changes nothing: the controller follows where the
    // report gate lets a channel send.
    ParamValue PLUGIN_API getParamNormalized(ParamID tag) SMTG_OVERRIDE;
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) SMTG_OVERRIDE;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                             String128 string) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string,
                                             ParamValue& valueNormalized) SMTG_OVERRIDE;
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;
    // A host that offers no run loop may be sent what waits from here, from
    // getParamStringByValue and from createView (core/ReportGate.h).
    // A host may terminate and release the controller from inside a restart
    // these send: it lives until the call is through.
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
    // host's holds the program's values in the report gate, which asks the
    // host to read every value again (restartComponent(kParamValuesChanged)).
    void loadFactoryPreset(int32 index);

    // Called by the linked processor, on whichever thread the host called
    // it, after a new bus arrangement, and after a set-up that changed its
    // status word. An open editor follows on its own thread: at once when
    // that is the calling thread, else at the next tick there (its timer's,
    // or the controller's).
    void processorBusesChanged();
    void processorStatusChanged();
    // On the editor's thread: what calls on other threads changed for the
    // open editor (values, the bus arrangement, the status word) reaches
    // it; elsewhere nothing is done. Without `words`, only the values.
    void applyEditorChanges(bool words = true);

    // A tick of a timer on the user-interface thread (the controller's own,
    // or the open editor's): sends the host what waits, as the report gate
    // lets it (core/ReportGate.h). A host may terminate and release the
    // controller from inside a call the tick makes.
    void reportTick(Tolmer::ReportCaller timer);
    // An open editor's timer runs on its frame's run loop, or has stopped
    // (each editor's counted).
    void editorTimerRuns(bool runs);
    // Called by the linked processor from any thread: the host's restore of
    // its state began, and its call has returned (the host may hold a lock
    // beyond it: core/ReportGate.h).
    void processorRestoreBegan();
    void processorRestoreEnded();

    // --- The link (written by ProcessorLink) ---------------------------------
    // The linked processor's words (the editor reads them on the
    // user-interface thread), null when there is none.
    std::atomic<const Tolmer::BusFlagsWord*> processorBusFlags{nullptr};
    std::atomic<const Tolmer::StatusWord*> processorStatus{nullptr};
    int32 processingFlags = 0;
    // The editor most recently created, null when none; read and written on
    // the editor's thread alone.
    EditorView* editor = nullptr;
    // The linked processor, kept alive while the result is held; null when
    // there is none.
    LinkedRef<ProcessorLinkEnd> linkedProcessor() const { return ProcessorLink::processorOf(*this); }

    OBJ_METHODS(Controller, EditControllerEx1)
    // Counted by the link's count, so that the processor takes a reference
    // only while the controller is alive.
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return addReference(); }
    uint32 PLUGIN_API release() SMTG_OVERRIDE { return releaseReference(); }

protected:
    // Starts the controller's own timer on what the host offers its run
    // loop through (Linux; on Windows the timer is the controller's own);
    // false when there is none (a timer running stays).
    bool startReportTimer(FUnknown* host);
    // Where no timer runs: one of ours on the GLib main context the calling
    // thread runs (Linux; ReportTimer::startStandIn); false when none.
    bool startStandInTimer();
    // Keeps a new editor as the controller's (createEditor): the calling
    // thread is the editor's from now on.
    EditorView* keepEditor(EditorView* made);
    // Sends what waits when the gate lets `caller` (user-interface thread only).
    void sendIfAllowed(Tolmer::ReportCaller caller);
    // The blocks the linked processor has processed (0 unlinked).
    uint64 blocksProcessed() const;
    // What the processor plays of an id where it differs from the
    // controller's value and that value is not provisional (see
    // getParamNormalized); none otherwise.
    std::optional<double> playedValue(ParamID tag);
    // A plain value as the controller's normalized one; not a number for an
    // id it has no parameter of.
    double normalizedOf(ParamID tag, double plain);
    void addSettingParameters();
    void sendAddressMessage();
    void sendClearMessage();
    void sendSettingMessage(const Tolmer::SettingValue& setting);
    tresult readComponentState(IBStream* state);
    // Sets every value of a state as the controller's own call; true when
    // one differed.
    bool applyStateValues(const Tolmer::StateValues& stored);

private:
    friend class ProcessorLink;
    class GateTarget;
    ProcessorLinkEnd* peer = nullptr;  // under the registry's lock
    Tolmer::ReportGate gate;
    std::unique_ptr<Tolmer::ReportTimer> reportTimer;
    // How the gate hears the timer's ticks: the host's run loop, or one of ours.
    Tolmer::ReportCaller timerCaller = Tolmer::ReportCaller::kHostRunLoopTimer;
    // A host is asked for its run loop once: its context at the first
    // component handler, each handler as it is set, and the handler once
    // more after an editor of ours was open (Ardour offers its run loop
    // from its first plug-in window on).
    bool contextAsked = false;
    bool terminated = false;
    bool askHandlerAgain = false;
    // A timer of ours has ticked on the user-interface thread: the gate
    // counts it as running from then on.
    bool privateTimerTicked = false;

    // What the host changed for the open editor from other threads than its
    // own, until its thread applies it (applyEditorChanges); under
    // editorChangesLock. Only ids the editor shows are marked.
    std::mutex editorChangesLock;
    std::bitset<Tolmer::kNumParameters> editorValuesChanged;
    bool editorBusesChanged = false;
    bool editorStatusChanged = false;
    // The thread the editor was made on, which VSTGUI runs it on.
    std::atomic<std::thread::id> editorThread{};

    bool onEditorThread() const { return editorThread.load() == std::this_thread::get_id(); }
    // Marks a value for the open editor (ids it shows), and applies what is
    // marked where this is the editor's thread.
    void editorValueChanged(ParamID tag);
    void adoptReportTimer(std::unique_ptr<Tolmer::ReportTimer> timer);
    void privateTimerTick();
};

}  // namespace Vst
}  // namespace Steinberg
