#include "core/Controller.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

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

Controller::Controller() { ProcessorLink::addController(this); }

Controller::~Controller() { ProcessorLink::removeController(this); }

tresult PLUGIN_API Controller::initialize(FUnknown* context) {
    try {
        if (EditControllerEx1::initialize(context) != kResultOk) return kResultFalse;
        uiThread = std::this_thread::get_id();
        // A host may offer its run loop through its context (Linux); on
        // Windows the timer is the controller's own.
        startReportTimer(context);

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
    // What the host has not been sent yet goes with the controller.
    reportTimer = nullptr;
    heldEdits.reset();
    if (linkedProcessor) linkedProcessor->dropPendingReports();
    ProcessorLink::unlink(this);
    return EditControllerEx1::terminate();
}

bool Controller::startReportTimer(FUnknown* host) {
    reportTimer = ReportTimer::start(host, [this] {
        // A host may terminate and release the controller from inside a
        // call the tick makes (restartComponent): it lives until the tick
        // is through.
        addRef();
        sendHeldReports();
        release();
    });
    return reportTimer != nullptr;
}

tresult PLUGIN_API Controller::setComponentHandler(IComponentHandler* handler) {
    const tresult result = EditControllerEx1::setComponentHandler(handler);
    // A host that offers its run loop through its component handler (Linux).
    if (!reportTimer && handler) startReportTimer(handler);
    return result;
}

tresult PLUGIN_API Controller::disconnect(IConnectionPoint* other) {
    ProcessorLink::unlink(this);
    return EditControllerEx1::disconnect(other);
}

tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
    try {
        // The state settles every value: what a program change before it
        // held is older (Ardour restores a session so: the program recorded
        // with it, then the state that holds the later tweaks).
        heldEdits.reset();
        if (!processorBusFlags) sendAddressMessage();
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
    for (int32 id = kFirstStateId; id <= kLastStateId; ++id) {
        const auto tag = static_cast<ParamID>(id);
        setParamNormalized(tag, plainParamToNormalized(tag, stored[static_cast<size_t>(id)]));
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID tag, ParamValue value) {
    ++settingValue;
    struct Left {
        int32& depth;
        ~Left() { --depth; }
    } left{settingValue};
    try {
        if (tag == kResetParamId) {
            sendClearMessage();
            return kResultOk;
        }
        // Not a number is no value: refused, the parameter keeps its own.
        if (std::isnan(value)) return kResultFalse;
        tresult result = EditControllerEx1::setParamNormalized(tag, value);
        if (result != kResultOk) return result;
        if (tag == kFactoryPresetListId) {
            hostOperationBegan();
            int32 index = presetIndexFromNormalized(value);
            if (index > kNumPrograms - 1) index = kNumPrograms - 1;
            if (index >= 0 && index < kNumFactoryPresets) loadFactoryPreset(index);
        }
        // A value that moves the latency is counted by the processor from now
        // on; the host is told from the timer, before the block that brings
        // it as a rule (the host's next display call where no timer runs).
        if (linkedProcessor) linkedProcessor->expectHostValue(tag, getParamNormalized(tag));
        // An open editor's control and value texts follow.
        if (tag < static_cast<ParamID>(kNumPresetColumns) || isSettingId(tag))
            if (EditorHooks* hooks = editorHooks()) hooks->parameterChanged(static_cast<int32>(tag), getParamNormalized(tag));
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
        if (setParamNormalized(kParamKnobMode, value) != kResultOk) return kResultFalse;
        // The processor keeps the setting in its state, as one chosen in the
        // editor; the host, which asked for it, is sent no edit.
        sendSettingMessage({kParamKnobMode, plain});
        return kResultTrue;
    } catch (...) {
        return kInternalError;
    }
}

tresult Controller::performEdit(ParamID tag, ParamValue value) {
    // An edit of the user's after a host's program change is the newer value.
    if (tag < static_cast<ParamID>(kNumPresetColumns)) heldEdits.reset(tag);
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
        // Chosen in the editor (a user's action, not a host's call), each
        // value goes at once in a gesture of its own id, as hosts record
        // them. A program change of the host's is a call of the host's: the
        // host is asked from the timer to read the values again, which
        // records no automation and lets it take them as its own program's.
        const EditorHooks* hooks = editorHooks();
        if (hooks && hooks->choosingPreset()) {
            beginEdit(tag);
            performEdit(tag, n);
            endEdit(tag);
        } else {
            heldEdits.set(static_cast<size_t>(id));
            heldEditValues[static_cast<size_t>(id)] = n;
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
        sendHeldReportsWithoutTimer(DisplayCall::kText);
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
    editor = createBaseEditor(this);
    return editor;
}

EditorHooks* Controller::editorHooks() const { return dynamic_cast<EditorHooks*>(editor); }

ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) {
    try {
        if (settingValue == 0) sendHeldReportsWithoutTimer(DisplayCall::kValue);
    } catch (...) {
    }
    return EditControllerEx1::normalizedParamToPlain(tag, valueNormalized);
}

IPlugView* PLUGIN_API Controller::createView(FIDString name) {
    try {
        sendHeldReportsWithoutTimer(DisplayCall::kView);
        // The editor reads the processor's words as it opens.
        if (linkedProcessor) linkedProcessor->handOverPendingWords();
        EditorView* view = createEditor(name);
        return view;
    } catch (...) {
        return nullptr;
    }
}

void Controller::editorDestroyed(EditorView* destroyed) {
    if (editor == destroyed) editor = nullptr;
}

void Controller::processorBusesChanged() {
    // An open editor rebuilds its input-source control and its status overlay.
    EditorHooks* hooks = editorHooks();
    if (!hooks || !hooks->hasFrame()) return;
    hooks->removeInputSourceControl();
    hooks->createInputSourceControl();
    hooks->updateInvalidOverlay();
}

void Controller::processorStatusChanged() {
    if (EditorHooks* hooks = editorHooks()) hooks->updateInvalidOverlay();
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

void Controller::sendHeldReports() {
    // The host's handling of a restart may call back into the controller
    // (Ardour reads every value and converts the changed ones for display).
    if (sendingHeldReports) return;
    sendingHeldReports = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{sendingHeldReports};
    if (heldEdits.any()) {
        const std::bitset<kNumPresetColumns> ids = heldEdits;
        heldEdits.reset();
        for (size_t id = 0; id < ids.size(); ++id) {
            if (!ids.test(id)) continue;
            // The program's value, even where the host has since handed the
            // controller its own older one (Ardour's display does, right
            // after its program change): the controller, its editor and
            // what the host reads end on the program.
            const auto tag = static_cast<ParamID>(id);
            const ParamValue value = heldEditValues[id];
            if (EditControllerEx1::getParamNormalized(tag) != value) setParamNormalized(tag, value);
        }
        // A program change the host made: it reads every value again (and
        // hands the processor those that differ from what it knew). No
        // gesture, so nothing is recorded as the user's automation.
        if (IComponentHandler* handler = getComponentHandler()) handler->restartComponent(kParamValuesChanged);
    }
    if (linkedProcessor) linkedProcessor->flushPendingReports();
}

void Controller::hostOperationBegan() {
    blocksAtHostOperation = linkedProcessor ? linkedProcessor->blocksProcessed() : 0;
    hostOperationUnderWay = true;
}

// Without a timer (a Linux host that offers its run loop neither through its
// context nor through its component handler, and no editor open), what was
// held waits for the host's next call of those it makes for its display, on
// its user-interface thread:
// - a request for a value's text (its display's redraw);
// - a request for a view (Ardour asks for one whenever it builds a mixer
//   strip's or a plug-in's menu, to learn whether there is an editor);
// - a value's conversion to its plain form (Ardour's display makes one
//   after every value it hands the controller, the bypass button's
//   included).
// A text request or a conversion sends nothing while a state restore or a
// program change of the host's began since its last view request and no
// block was processed since: Ardour makes both also while it restores a
// state (a preset file it has not read before) under the lock that its
// restartComponent takes, and processes no block of the plug-in while it
// holds that lock.
// Hosts make them outside their program changes, state restores, set-ups
// and activations, whose calls may be made under a lock that the host's
// restartComponent waits on. None raises a report itself, so a report never
// goes from inside the call that raised it.
void Controller::sendHeldReportsWithoutTimer(DisplayCall call) {
    if (std::this_thread::get_id() != uiThread) return;
    if (call == DisplayCall::kView) hostOperationUnderWay = false;
    if (call != DisplayCall::kView && hostOperationUnderWay) {
        if (!linkedProcessor || linkedProcessor->blocksProcessed() == blocksAtHostOperation) return;
        hostOperationUnderWay = false;
    }
    if (reportTimer) return;
    if (const EditorHooks* hooks = editorHooks(); hooks && hooks->hasFrame()) return;  // the editor's timer sends
    // A host may offer its run loop later (Ardour does once a plug-in window was made).
    if (IComponentHandler* handler = getComponentHandler())
        if (startReportTimer(handler)) return;
    sendHeldReports();
}

}  // namespace Vst
}  // namespace Steinberg
