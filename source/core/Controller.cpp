#include "core/Controller.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "core/ComponentState.h"
#include "core/FactoryPresets.h"
#include "core/HostParameters.h"
#include "core/PluginIds.h"
#include "core/ReportTimer.h"
#include "core/SettingMessage.h"
#include "core/UserLocale.h"
#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"

namespace Steinberg {
namespace Vst {

using namespace Tolmer;

namespace {

constexpr int32 kListFlags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;  // 9

const ParameterDefinition& def(int32 id) { return parameterDefinitions[static_cast<size_t>(id)]; }

}  // namespace

// What the gate's flush sets and tells, on the controller and through it.
class Controller::GateTarget final : public ReportGate::Target {
public:
    explicit GateTarget(Controller& c) : controller(c) {}
    double value(int32_t id) const override {
        return controller.EditControllerEx1::getParamNormalized(static_cast<ParamID>(id));
    }
    void setValue(int32_t id, double normalized) override {
        ReportGate::OwnCall call(controller.gate);
        controller.setParamNormalized(static_cast<ParamID>(id), normalized);
    }
    double playing(int32_t id) override {
        const auto processor = controller.linkedProcessor();
        if (!processor) return std::numeric_limits<double>::quiet_NaN();
        return controller.normalizedOf(static_cast<ParamID>(id), processor->playing(id));
    }
    uint64_t blocksApplied() override {
        const auto processor = controller.linkedProcessor();
        return processor ? processor->blocksApplied() : 0;
    }
    uint64_t ownChanges() override {
        const auto processor = controller.linkedProcessor();
        return processor ? processor->ownChanges() : 0;
    }
    uint64_t ownChangesHeard() override {
        const auto processor = controller.linkedProcessor();
        return processor ? processor->ownChangesHeard() : 0;
    }
    bool hostTakesOutputChanges() override {
        const auto processor = controller.linkedProcessor();
        return processor && processor->hostTakesOutputChanges();
    }
    bool hostListens() const override { return controller.getComponentHandler() != nullptr; }
    std::optional<uint32_t> takeLatencyChange() override {
        auto processor = controller.linkedProcessor();
        return processor ? processor->takeLatencyChange() : std::nullopt;
    }
    int64_t latencyHostKnows() const override {
        const auto processor = controller.linkedProcessor();
        return processor ? processor->latencyHostKnows() : -1;
    }
    void latencyTold(uint32_t figure) override {
        if (auto processor = controller.linkedProcessor()) processor->latencyTold(figure);
    }
    bool restart(int32_t flags) override {
        IComponentHandler* handler = controller.getComponentHandler();
        if (!handler) return false;
        handler->restartComponent(flags);
        return true;
    }

private:
    Controller& controller;
};

Controller::Controller() { ProcessorLink::addController(this); }

Controller::~Controller() { ProcessorLink::removeController(this); }

tresult PLUGIN_API Controller::initialize(FUnknown* context) {
    terminated = false;
    try {
        if (EditControllerEx1::initialize(context) != kResultOk) return kResultFalse;
        // Id 0: the factory program list and its program-change parameter.
        String128 title;
        copyToString128(def(kParamFactoryPreset).name, title);
        auto* list = new ProgramList(title, kFactoryPresetListId, kRootUnitId);
        String128 name;
        for (int32 k = 0; k < kNumPrograms; ++k) {
            copyToString128(programName(k), name);
            list->addProgram(name);
        }
        addProgramList(list);
        auto* programChange = new NamedListParameter(
            title, kFactoryPresetListId, ParameterInfo::kIsList | ParameterInfo::kIsProgramChange, kRootUnitId);
        for (int32 k = 0; k < kNumPrograms; ++k) programChange->appendName(programName(k));
        parameters.addParameter(programChange);

        for (int32 id = 1; id <= kParamAmbience; ++id) {
            const ParameterDefinition& d = def(id);
            if (d.notAvailable) continue;
            switch (d.kind) {
                case kParamKindList:
                    addListParameter(parameters, id, d.name, d.listNames, kListFlags, kRootUnitId);
                    break;
                case kParamKindSwitch:
                    addSwitchParameter(parameters, id, d.name, "", d.defaultValue,
                                       ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, kRootUnitId);
                    break;
                case kParamKindRange:
                    addRangeParameter(parameters, id, kRootUnitId);
                    break;
                default:
                    break;
            }
        }
        addParameters();
        parametersAdded();
        addSettingParameters();
        return kResultOk;
    } catch (...) {
        return kOutOfMemory;
    }
}

void Controller::addSettingParameters() {
    for (int32 id = kParamLanguage; id <= kParamCyclicClearCaches; ++id) {
        // The host shows a setting under the English title of its menu entry.
        std::string_view title = menuTitlesEnglish[static_cast<size_t>(settingMenuEntry(id))];
        const ParameterDefinition& d = def(id);
        if (d.listNames.empty()) {
            addSwitchParameter(parameters, id, title, "", d.defaultValue, ParameterInfo::kNoFlags, kRootUnitId);
            continue;
        }
        Parameter* p = addListParameter(parameters, id, title, d.listNames, ParameterInfo::kIsList, kRootUnitId);
        // The language: Japanese where the user's locale is, as the processor starts.
        if (p && id == kParamLanguage) setDefaultPlain(*p, userLocaleIsJapanese() ? 1.0 : 0.0);
    }
}

tresult PLUGIN_API Controller::terminate() {
    terminated = true;
    // What the host has not been sent yet goes with the controller.
    reportTimer = nullptr;
    gate.controllerTimerRuns(false);
    gate.dropAll();
    if (auto processor = linkedProcessor()) processor->dropPendingReports();
    ProcessorLink::unlink(this);
    return EditControllerEx1::terminate();
}

bool Controller::startReportTimer(FUnknown* host) {
    // A terminated controller has no timer until it is initialised again.
    if (terminated) return false;
    std::unique_ptr<ReportTimer> timer = ReportTimer::start(host, [this] { reportTick(timerCaller); });
    if (!timer) return false;
    adoptReportTimer(std::move(timer));
    return true;
}

bool Controller::startStandInTimer() {
    if (terminated) return false;
    if (reportTimer) return true;
    std::unique_ptr<ReportTimer> timer = ReportTimer::startStandIn([this] { reportTick(ReportCaller::kOurTimer); });
    if (!timer) return false;
    adoptReportTimer(std::move(timer));
    return true;
}

void Controller::adoptReportTimer(std::unique_ptr<ReportTimer> timer) {
    // The timer replaced may be the one whose tick this is (a run loop the
    // host offers from now on takes a stand-in's place): each kind keeps
    // itself alive through its tick.
    reportTimer = std::move(timer);
    timerCaller = reportTimer->ofOurOwn() ? ReportCaller::kOurTimer : ReportCaller::kHostRunLoopTimer;
    // A host's run loop runs its timers on its user-interface thread. One
    // of ours ticks on the thread that made it, whose messages or main
    // context nobody may handle (a host that sets the handler on a loader
    // thread): it counts once it has ticked on the user-interface thread,
    // and the display calls send until then.
    privateTimerTicked = false;
    gate.controllerTimerRuns(!reportTimer->ofOurOwn());
}

void Controller::reportTick(ReportCaller timer) {
    // A host may terminate and release the controller from inside a call
    // the tick makes (restartComponent): it lives until the tick is through.
    addRef();
    // What other threads changed for the open editor reaches it here, on
    // its thread (ticks elsewhere leave it).
    applyEditorChanges();
    if (timer == ReportCaller::kOurTimer) {
        privateTimerTick();
    } else {
        // A run loop's timers fire on the host's user-interface thread.
        gate.userInterfaceThreadIs(std::this_thread::get_id());
        sendIfAllowed(timer);
    }
    release();
}

void Controller::privateTimerTick() {
    // Ours ticks on the thread that made it, which the host may since have
    // left for another: it sends only on the user-interface thread.
    if (!gate.onUserInterfaceThread() || !reportTimer) return;
    if (!privateTimerTicked) {
        privateTimerTicked = true;
        gate.controllerTimerRuns(true);
    }
    // Ticked from the outermost turn of the host's loop: whatever restore of
    // the host's began has returned (Qtractor 1.6.2, its transport stopped,
    // writes the processor's state back at each restart and runs no block
    // until it plays: without this its next program would never be told).
    if (reportTimer->tickOutsideHostCalls()) gate.hostOperationEnded();
    // A host that offers its run loop once an editor of ours was open
    // (Ardour): its timer takes the stand-in's place.
    if (askHandlerAgain && reportTimer->standsIn()) {
        askHandlerAgain = false;
        if (IComponentHandler* handler = getComponentHandler(); handler && startReportTimer(handler)) return;
    }
    sendIfAllowed(ReportCaller::kOurTimer);
}

void Controller::editorTimerRuns(bool runs) {
    if (runs) {
        gate.editorTimerStarted();
        return;
    }
    gate.editorTimerStopped();
    askHandlerAgain = true;
}

tresult PLUGIN_API Controller::setComponentHandler(IComponentHandler* handler) {
    // The host's user-interface calls come from here on this thread. A
    // timer of ours made on another (a host that set a handler first on the
    // thread that loaded the plug-in) is made again here; it goes first, so
    // that a tick of it under way there is through (its destruction waits
    // for it) before the handler it may be using changes.
    if (handler && !gate.onUserInterfaceThread()) {
        reportTimer = nullptr;
        gate.controllerTimerRuns(false);
        contextAsked = false;
    }
    const tresult result = EditControllerEx1::setComponentHandler(handler);
    if (!handler) return result;
    gate.userInterfaceThreadIs(std::this_thread::get_id());
    // A host may offer its run loop through its context or its component
    // handler (Linux); on Windows the timer is the controller's own, made on
    // this thread.
    if (!reportTimer && !contextAsked) {
        contextAsked = true;
        startReportTimer(hostContext);
    }
    askHandlerAgain = false;
    if (!reportTimer || reportTimer->standsIn()) startReportTimer(handler);
    // None offered: GTK hosts run GLib's main context on this thread.
    if (!reportTimer) startStandInTimer();
    return result;
}

tresult PLUGIN_API Controller::connect(IConnectionPoint* other) {
    const tresult result = EditControllerEx1::connect(other);
    if (result == kResultOk && !linkedProcessor()) sendAddressMessage();
    return result;
}

tresult PLUGIN_API Controller::disconnect(IConnectionPoint* other) {
    ProcessorLink::unlink(this);
    return EditControllerEx1::disconnect(other);
}

tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
    try {
        // A state restore of the host's. The state settles every value (the
        // host reads them itself): a reread a program change before it owed
        // is dropped (Ardour restores a session so: the program recorded
        // with it, then the state that holds the later tweaks).
        gate.restoreCallBegan();
        struct Ended {
            ReportGate& gate;
            ~Ended() { gate.restoreCallEnded(); }
        } ended{gate};
        gate.controllerStateSet();
        if (!linkedProcessor()) sendAddressMessage();
        return readComponentState(state);
    } catch (...) {
        return kInternalError;
    }
}

// From where the stream stands, as the processor reads it; a state is
// applied whole or not at all.
tresult Controller::readComponentState(IBStream* state) {
    StateValues stored{};
    if (!readState(state, stored)) return kResultFalse;
    applyStateValues(stored);
    return kResultOk;
}

bool Controller::applyStateValues(const StateValues& stored) {
    ReportGate::OwnCall call(gate);
    bool differed = false;
    const auto processor = linkedProcessor();
    const uint64 blocks = processor ? processor->blocksProcessed() : 0;
    for (int32 id = kFirstStateId; id <= kLastStateId; ++id) {
        const auto tag = static_cast<ParamID>(id);
        // A value of the state that the processor does not play (a host
        // that hands the controller a state of its own) is handed to the
        // controller alone: provisional, as any value is, until a block
        // could have brought it. One it plays (the host restored both
        // sides) is no news to either.
        const double plays = processor ? processor->playing(id) : std::numeric_limits<double>::quiet_NaN();
        if (!(plays == stored[static_cast<size_t>(id)])) gate.handed(id, blocks);
        const ParamValue value = plainParamToNormalized(tag, stored[static_cast<size_t>(id)]);
        if (getParameterObject(tag) && EditControllerEx1::getParamNormalized(tag) != value) differed = true;
        setParamNormalized(tag, value);
    }
    return differed;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID tag, ParamValue value) {
    // An open editor this updates converts values too, which is no call of
    // the host's; a call of our own sets no host value.
    ReportGate::OwnCall call(gate);
    try {
        if (tag == kResetParamId) {
            sendClearMessage();
            return kResultOk;
        }
        // Not a number is no value: refused, the parameter keeps its own.
        if (std::isnan(value)) return kResultFalse;
        tresult result = EditControllerEx1::setParamNormalized(tag, value);
        if (result != kResultOk) return result;
        // The host's value (or the user's, from the editor): provisional
        // until a block could have brought it.
        if (call.hostsCall()) gate.handed(static_cast<int32>(tag), blocksProcessed());
        if (tag == kFactoryPresetListId) {
            int32 index = presetIndexFromNormalized(value);
            if (index > kNumPrograms - 1) index = kNumPrograms - 1;
            if (index >= 0 && index < kNumFactoryPresets) loadFactoryPreset(index);
        }
        // A value that moves the latency is counted by the processor from now
        // on; the host is told through the gate, from the timer before the
        // block that brings it as a rule.
        // (The controller's own value, not one of the processor's it has
        // not yet followed.)
        const ParamValue now = EditControllerEx1::getParamNormalized(tag);
        if (auto processor = linkedProcessor()) processor->expectHostValue(tag, now);
        // An open editor's control and value texts follow, on its thread.
        editorValueChanged(tag);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Controller::setKnobMode(KnobMode mode) {
    double plain = 0.0;
    switch (mode) {
        case kLinearMode: plain = 0.0; break;
        case kCircularMode:
        case kRelativCircularMode: plain = 1.0; break;
        default: return kResultFalse;
    }
    try {
        if (!getParameterObject(kParamKnobMode)) return kResultFalse;
        const ParamValue value = plainParamToNormalized(kParamKnobMode, plain);
        if (EditControllerEx1::getParamNormalized(kParamKnobMode) == value) return kResultTrue;
        // Taken as a choice in the editor is: provisional until a block
        // could have brought the message below.
        gate.handed(kParamKnobMode, blocksProcessed());
        {
            ReportGate::OwnCall call(gate);
            if (setParamNormalized(kParamKnobMode, value) != kResultOk) return kResultFalse;
        }
        // The processor keeps the setting in its state, as one chosen in the
        // editor; the host, which asked for it, is sent no edit.
        sendSettingMessage({kParamKnobMode, plain});
        return kResultTrue;
    } catch (...) {
        return kInternalError;
    }
}

tresult Controller::performEdit(ParamID tag, ParamValue value) {
    // The user's edit is provisional until a block could have brought it.
    if (tag < static_cast<ParamID>(kNumParameters)) gate.handed(static_cast<int32>(tag), blocksProcessed());
    const tresult result = EditControllerEx1::performEdit(tag, value);
    // Some hosts pass on no edits of parameters that cannot be automated, as
    // the settings cannot: the processor hears of a setting from here too,
    // and takes it once whichever way comes first.
    if (isSettingId(tag))
        if (const std::optional<SettingValue> setting = validSetting(tag, normalizedToPlain(def(static_cast<int32>(tag)), value)))
            sendSettingMessage(*setting);
    return result;
}

void Controller::loadFactoryPreset(int32 index) {
    if (!isLoadablePreset(index)) return;
    const FactoryPresetRow& row = factoryPresetTable()[static_cast<size_t>(index)];
    for (int32 id = 1; id < kNumPresetColumns; ++id) {
        // Not-available ids have no host parameter; a host is only sent
        // normalized values of real parameters.
        if (!isPresetLoadedId(id) || def(id).notAvailable) continue;
        const auto tag = static_cast<ParamID>(id);
        const ParamValue n = plainParamToNormalized(tag, row[static_cast<size_t>(id)]);
        setParamNormalized(tag, n);
        // Provisional until the block that brings the program to the processor.
        gate.handed(id, blocksProcessed());
        // Chosen in the editor (a user's action, not a host's call), each
        // value goes at once in a gesture of its own id, as hosts record
        // them. A program change of the host's is a call of the host's: the
        // gate asks the host to read the values again, which records no
        // automation and lets it take them as its own program's.
        // (Only the editor's thread chooses in the editor; another thread
        // reads nothing of it.)
        const EditorHooks* hooks = onEditorThread() ? editorHooks() : nullptr;
        if (hooks && hooks->choosingPreset()) {
            beginEdit(tag);
            performEdit(tag, n);
            endEdit(tag);
        } else {
            gate.owesReread();
        }
    }
}

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= getParameterCount()) return kInvalidArgument;
    return EditControllerEx1::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
    if (!string) return kInvalidArgument;
    try {
        const IPtr<Controller> held(this);
        sendIfAllowed(ReportCaller::kTextRequest);
        return EditControllerEx1::getParamStringByValue(tag, valueNormalized, string);
    } catch (...) {
        string[0] = 0;
        return kInternalError;
    }
}

tresult PLUGIN_API Controller::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
    if (!string) return kInvalidArgument;
    try {
        return EditControllerEx1::getParamValueByString(tag, string, valueNormalized);
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Controller::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    if (unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
    return EditControllerEx1::getUnitInfo(unitIndex, info);
}

bool Controller::isEditorViewName(FIDString name) {
    return name != nullptr && std::strcmp(name, ViewType::kEditor) == 0;
}

EditorView* Controller::createEditor(FIDString name) {
    if (!isEditorViewName(name)) return nullptr;
    return keepEditor(createBaseEditor(this));
}

EditorView* Controller::keepEditor(EditorView* made) {
    editorThread = std::this_thread::get_id();
    editor = made;
    // The new editor reads every value and word as it opens: nothing marked
    // before is news to it.
    std::lock_guard<std::mutex> lock(editorChangesLock);
    editorValuesChanged.reset();
    editorBusesChanged = false;
    editorStatusChanged = false;
    return editor;
}

EditorHooks* Controller::editorHooks() const { return dynamic_cast<EditorHooks*>(editor); }

ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) {
    const IPtr<Controller> held(this);
    try {
        sendIfAllowed(ReportCaller::kValueConversion);
    } catch (...) {
    }
    return EditControllerEx1::normalizedParamToPlain(tag, valueNormalized);
}

ParamValue PLUGIN_API Controller::getParamNormalized(ParamID tag) {
    // A getter changes nothing: what the processor plays is set only where
    // the gate lets a channel send.
    if (const std::optional<double> playing = playedValue(tag)) return *playing;
    return EditControllerEx1::getParamNormalized(tag);
}

std::optional<double> Controller::playedValue(ParamID tag) {
    if (tag == kFactoryPresetListId || tag >= static_cast<ParamID>(kNumParameters)) return std::nullopt;
    const int32 id = static_cast<int32>(tag);
    const auto processor = linkedProcessor();
    if (!processor || gate.provisional(id, processor->blocksApplied())) return std::nullopt;
    const double value = normalizedOf(tag, processor->playing(id));
    // The controller's own where it is the same at the precision hosts
    // keep (the value back from the processor's plain form).
    const double own = EditControllerEx1::getParamNormalized(tag);
    if (std::isnan(value) || static_cast<float>(value) == static_cast<float>(own)) return std::nullopt;
    return value;
}

double Controller::normalizedOf(ParamID tag, double plain) {
    if (!getParameterObject(tag)) return std::numeric_limits<double>::quiet_NaN();
    return plainParamToNormalized(tag, plain);
}

IPlugView* PLUGIN_API Controller::createView(FIDString name) {
    try {
        // Hosts ask for views on their user-interface thread.
        gate.userInterfaceThreadIs(std::this_thread::get_id());
        const IPtr<Controller> held(this);
        sendIfAllowed(ReportCaller::kViewRequest);
        // A host may have terminated the controller from inside the send
        // (as it handled a restart): a terminated controller makes no view.
        if (terminated) return nullptr;
        // The editor reads the processor's words as it opens.
        if (auto processor = linkedProcessor()) processor->handOverPendingWords();
        EditorView* view = createEditor(name);
        return view;
    } catch (...) {
        return nullptr;
    }
}

void Controller::editorDestroyed(EditorView* destroyed) {
    if (editor == destroyed) editor = nullptr;
}

// The processor calls these on the host's thread, which may be another than
// the editor's (an engine thread's set-up): the editor, its views and the
// controller's editor pointer are left to the editor's thread.
void Controller::processorBusesChanged() {
    {
        std::lock_guard<std::mutex> lock(editorChangesLock);
        editorBusesChanged = true;
    }
    applyEditorChanges();
}

void Controller::processorStatusChanged() {
    {
        std::lock_guard<std::mutex> lock(editorChangesLock);
        editorStatusChanged = true;
    }
    applyEditorChanges();
}

void Controller::editorValueChanged(ParamID tag) {
    if (tag >= static_cast<ParamID>(kNumPresetColumns) && !isSettingId(tag)) return;
    {
        std::lock_guard<std::mutex> lock(editorChangesLock);
        editorValuesChanged.set(tag);
    }
    // A value may be set from inside the editor's opening (a report sent
    // as it asks for a value text), before its panel is whole: only values
    // reach it here, as they always did; the processor's words, which
    // rebuild views, wait for the next tick.
    applyEditorChanges(false);
}

void Controller::applyEditorChanges(bool words) {
    if (!onEditorThread()) return;
    std::bitset<kNumParameters> values;
    bool buses = false;
    bool status = false;
    {
        std::lock_guard<std::mutex> lock(editorChangesLock);
        std::swap(values, editorValuesChanged);
        if (words) {
            std::swap(buses, editorBusesChanged);
            std::swap(status, editorStatusChanged);
        }
    }
    // A closed editor reads everything as it opens: what was marked goes.
    // Each change may close the editor (a host that removes the view as it
    // resizes): nothing more reaches it then.
    auto openHooks = [this]() -> EditorHooks* {
        EditorHooks* hooks = editorHooks();
        return hooks && hooks->hasFrame() ? hooks : nullptr;
    };
    // The controls and value texts show the values as they are now.
    for (int32 id = 0; id < kNumParameters; ++id) {
        if (!values.test(static_cast<size_t>(id))) continue;
        EditorHooks* hooks = openHooks();
        if (!hooks) return;
        hooks->parameterChanged(id, EditControllerEx1::getParamNormalized(static_cast<ParamID>(id)));
    }
    // Then the processor's words: a new arrangement rebuilds the
    // input-source control (which reads its value as it is made), and either
    // word the status overlay (which shows the tooltips it needs).
    EditorHooks* hooks = openHooks();
    if (!hooks) return;
    if (buses) {
        hooks->removeInputSourceControl();
        hooks->createInputSourceControl();
    }
    if (buses || status) hooks->updateInvalidOverlay();
}

void Controller::sendAddressMessage() {
    IMessage* message = allocateMessage();
    if (!message) return;
    message->setMessageID(kAddressMessageId);
    if (IAttributeList* attributes = message->getAttributes())
        attributes->setInt(kAddressAttribute, static_cast<int64>(reinterpret_cast<std::uintptr_t>(this)));
    sendMessage(message);
    message->release();
}

void Controller::sendClearMessage() {
    IMessage* message = allocateMessage();
    if (!message) return;
    message->setMessageID(kClearMessageId);
    sendMessage(message);
    message->release();
}

void Controller::sendSettingMessage(const SettingValue& setting) {
    IMessage* message = allocateMessage();
    if (!message) return;
    if (writeSettingMessage(*message, setting)) sendMessage(message);
    message->release();
}

void Controller::sendIfAllowed(ReportCaller caller) {
    // Another thread's call touches nothing of the controller's; a
    // terminated controller has nothing to send, and attaches no timer.
    if (!gate.onUserInterfaceThread() || terminated) return;
    // A host whose handler came before its main loop ran (a GTK host
    // loading a session at its start) runs it by its display calls.
    if (!reportTimer) startStandInTimer();
    if (!gate.admit(caller, blocksProcessed())) return;
    // A host may offer its run loop once it has shown an editor of ours
    // (Ardour does): its timer sends from then on.
    if (askHandlerAgain && caller != ReportCaller::kHostRunLoopTimer && caller != ReportCaller::kOurTimer &&
        caller != ReportCaller::kEditorTimer) {
        askHandlerAgain = false;
        if (IComponentHandler* handler = getComponentHandler(); handler && startReportTimer(handler)) return;
    }
    // The processor's words, where a processing start on the audio thread
    // left them for this thread.
    if (auto processor = linkedProcessor()) processor->handOverPendingWords();
    GateTarget target(*this);
    gate.flush(target);
}

uint64 Controller::blocksProcessed() const {
    const auto processor = linkedProcessor();
    return processor ? processor->blocksProcessed() : 0;
}

void Controller::processorRestoreBegan() {
    gate.restoreCallBegan();
    gate.hostOperationBegan(blocksProcessed());
}

void Controller::processorRestoreEnded() { gate.restoreCallEnded(); }

}  // namespace Vst
}  // namespace Steinberg
