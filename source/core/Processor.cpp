#include "core/Processor.h"

#include <array>
#include <cstring>
#include <limits>

#include "core/Controller.h"
#include "core/HostRules.h"
#include "core/PluginIds.h"
#include "core/ProcessorWords.h"
#include "core/SettingMessage.h"
#include "core/UserLocale.h"
#include "dsp/DspMath.h"
#include "engine/EngineTypes.h"
#include "engine/Oversampling.h"
#include "pluginterfaces/vst/vstspeaker.h"

// The processor's set-up entry points, the link and the latency report. Its
// other concerns: ProcessorState.cpp (the component state),
// ProcessorParameters.cpp (parameter changes) and ProcessorBlock.cpp (the block).

namespace Steinberg {
namespace Vst {

using namespace Tolmer;

Processor::Processor()
    : floatDsp(values.data(), values.data() + kParamLanguage),
      doubleDsp(values.data(), values.data() + kParamLanguage) {
    setControllerClass(kControllerUID);
    values[kParamFactoryPreset] = 0.0;
    for (int32 id = 1; id < kNumParameters; ++id) {
        values[static_cast<size_t>(id)] =
            id == kParamLanguage ? (userLocaleIsJapanese() ? 1.0 : 0.0) : parameterDefinitions[static_cast<size_t>(id)].defaultValue;
        floatDsp.onParameterChanged(id);
    }
    status = kStatusSampleRateOk;
    uiThread = std::this_thread::get_id();
    for (auto& value : expected) value = std::numeric_limits<double>::quiet_NaN();
    for (size_t id = 0; id < played.size(); ++id) played[id] = values[id];
}

Processor::~Processor() { ProcessorLink::unlink(this); }

//------------------------------------------------------------------------
// Set-up entry points (user-interface thread)

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
    try {
        if (AudioEffect::initialize(context) != kResultOk) return kResultFalse;
        uiThread = std::this_thread::get_id();
        hostRules = hostRulesFor(context);
        addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
        return kResultOk;
    } catch (...) {
        return kOutOfMemory;
    }
}

tresult PLUGIN_API Processor::terminate() {
    ProcessorLink::unlink(this);
    AudioEffect::terminate();
    return kResultOk;
}

tresult PLUGIN_API Processor::disconnect(IConnectionPoint* other) {
    ProcessorLink::unlink(this);
    return AudioEffect::disconnect(other);
}

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns <= 0 || numOuts <= 0 || !inputs || !outputs) return kResultFalse;
    AudioBus* inBus = getAudioInput(0);
    AudioBus* outBus = getAudioOutput(0);
    if (!inBus || !outBus) return kResultFalse;
    try {
        {
            std::lock_guard<std::mutex> lock(engineLock);
            busFlagsKnown = true;
            int32 flags = 0;
            if (SpeakerArr::getChannelCount(inputs[0]) != 1) flags |= kBusInputStereo;
            if (SpeakerArr::getChannelCount(outputs[0]) != 1) flags |= kBusOutputStereo;
            busFlags.store(flags);
            auto monoOrStereo = [](SpeakerArrangement a) {
                return a == SpeakerArr::kMono || a == SpeakerArr::kStereo ? a : SpeakerArr::kStereo;
            };
            inBus->setArrangement(monoOrStereo(inputs[0]));
            outBus->setArrangement(monoOrStereo(outputs[0]));
            inBus->setName((flags & kBusInputStereo) ? STR16("Stereo In") : STR16("Mono In"));
            outBus->setName((flags & kBusOutputStereo) ? STR16("Stereo Out") : STR16("Mono Out"));
        }
        ProcessorLink::handOverWords(*this, &busFlags, &status, false);
        if (auto controller = linkedController()) controller->processorBusesChanged();
    } catch (...) {
        return kInternalError;
    }
    // The nearest arrangement we run is taken either way; true only when it
    // is the one asked for (else the host reads what is in force).
    const bool asked = numIns == 1 && numOuts == 1 && inBus->getArrangement() == inputs[0] &&
                       outBus->getArrangement() == outputs[0];
    return asked ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup) {
    // Blocks of no samples at most would all be silence: refused, nothing changes.
    if (setup.maxSamplesPerBlock <= 0) return kResultFalse;
    tresult result = kResultFalse;
    bool statusChanged = false;
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        const uint32 latencyBefore = latencyFigure();
        if (AudioEffect::setupProcessing(setup) != kResultOk) return kResultFalse;
        const double sr = setup.sampleRate;
        const int32 rate = (sr >= 1.0 && sr < 2147483648.0) ? static_cast<int32>(sr) : 0;
        const int32 before = status;
        if (isSupportedSampleRate(rate)) status |= kStatusSampleRateOk;
        else status &= ~kStatusSampleRateOk;
        statusChanged = status != before;
        if (status & kStatusSampleRateOk) {
            const bool engineChanged = setupSampleSize != processSetup.symbolicSampleSize;
            withCurrentDsp([&](auto& dsp) {
                // The engine taking over may have missed changes made while the
                // other one was in use; its first rate brings all values anyway.
                if (engineChanged && (dsp.flags & kDspRateSet))
                    for (int32 id = 1; id < kNumParameters; ++id) dsp.onParameterChanged(id);
                dsp.setSampleRate(rate);
            });
            setupSampleSize = processSetup.symbolicSampleSize;
            resetAndReportLatency();
            result = kResultOk;
        }
        // A refused rate gives silence, which has no latency.
        if (latencyFigure() != latencyBefore) latencyReportPending = true;
    } catch (...) {
        result = kInternalError;
    }
    if (statusChanged)
        if (auto controller = linkedController()) controller->processorStatusChanged();
    return result;
}

tresult PLUGIN_API Processor::setActive(TBool state) {
    tresult result = kResultOk;
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        if (state) {
            withCurrentDsp([&](auto& dsp) {
                if (!(dsp.flags & kDspRateSet)) return;
                resetAndReportLatency();
                if (processSetup.maxSamplesPerBlock >= 0) dsp.allocateBuffers(processSetup.maxSamplesPerBlock);
            });
            active = true;
        } else {
            active = false;
            withCurrentDsp([](auto& dsp) { dsp.freeBuffers(); });
        }
    } catch (...) {
        // Buffers that cannot be had leave the processor inactive: blocks
        // then output silence.
        active = false;
        withCurrentDsp([](auto& dsp) { dsp.freeBuffers(); });
        result = kOutOfMemory;
    }
    if (result != kResultOk) return result;
    return AudioEffect::setActive(state);
}

tresult PLUGIN_API Processor::setProcessing(TBool state) {
    if (!state) return kResultOk;
    if (onUiThread()) {
        try {
            {
                std::lock_guard<std::mutex> lock(engineLock);
                startProcessing();
            }
            handOverWords();
        } catch (...) {
            return kInternalError;
        }
    } else {
        // On the audio thread: the next block starts processing under the
        // engine lock, and the controller hears of it on the user-interface
        // thread.
        processingStartPending = true;
        wordsHandOverPending = true;
    }
    return kResultOk;
}

void Processor::startProcessing() {
    if (!busFlagsKnown) {
        busFlagsKnown = true;
        deriveBusFlagsFromBuses();
    }
    if (currentDspFlags() & kDspRateSet) resetAndReportLatency();
}

void Processor::deriveBusFlagsFromBuses() {
    int32 flags = 0;
    if (AudioBus* in = getAudioInput(0); in && SpeakerArr::getChannelCount(in->getArrangement()) == 2)
        flags |= kBusInputStereo;
    if (AudioBus* out = getAudioOutput(0); out && SpeakerArr::getChannelCount(out->getArrangement()) == 2)
        flags |= kBusOutputStereo;
    busFlags.store(flags);
}

void Processor::handOverWords() { ProcessorLink::handOverWords(*this, &busFlags, &status, true); }

std::optional<uint32> Processor::takeLatencyChange() {
    if (!latencyReportPending.load() || !latencyReportPending.exchange(false)) return std::nullopt;
    std::lock_guard<std::mutex> lock(engineLock);
    return latencyFigure();
}

void Processor::handOverPendingWords() {
    if (wordsHandOverPending.load() && wordsHandOverPending.exchange(false)) handOverWords();
}

namespace {

// The ids whose values move the latency reported.
constexpr std::array<int32, 4> kLatencyIds{kParamBypass, kParamUpSampling, kParamSrcPhase, kParamLatencyNotification};

}  // namespace

int32 Processor::expectedSlot(int32 id) {
    for (size_t k = 0; k < kLatencyIds.size(); ++k)
        if (kLatencyIds[k] == id) return static_cast<int32>(k);
    return -1;
}

double Processor::expectedValue(int32 id) const { return expected[static_cast<size_t>(expectedSlot(id))].load(); }

void Processor::expectHostValue(ParamID id, double normalized) {
    const int32 slot = id < static_cast<ParamID>(kNumParameters) ? expectedSlot(static_cast<int32>(id)) : -1;
    if (slot < 0 || std::isnan(normalized)) return;
    const double plain = normalizedToPlain(parameterDefinitions[id], normalized);
    // The block count first: a block that finds the new value finds its count.
    expectedAt[static_cast<size_t>(slot)] = blockCount.load();
    if (expected[static_cast<size_t>(slot)].exchange(plain) != plain) latencyReportPending = true;
}

void Processor::dropUnbroughtExpectations(uint64 block) {
    bool any = false;
    for (size_t slot = 0; slot < expected.size(); ++slot)
        any = any || (!std::isnan(expected[slot].load()) && expectedAt[slot].load() < block);
    if (!any) return;
    const uint32 before = latencyFigure();
    for (size_t slot = 0; slot < expected.size(); ++slot) {
        double handed = expected[slot].load();
        // One handed again meanwhile (a later count) stays.
        if (!std::isnan(handed) && expectedAt[slot].load() < block)
            expected[slot].compare_exchange_strong(handed, std::numeric_limits<double>::quiet_NaN());
    }
    if (latencyFigure() != before) latencyReportPending = true;
}

double Processor::playing(int32 id) const {
    if (id < 0 || id >= kNumParameters) return std::numeric_limits<double>::quiet_NaN();
    return played[static_cast<size_t>(id)].load();
}

void Processor::resetAndReportLatency() {
    withCurrentDsp([&](auto& dsp) {
        dsp.applyPendingSettings();
        dsp.resetState();
        if (dsp.takeLatencyChange()) latencyReportPending = true;
    });
    silence |= kSilentStage;
}

void Processor::notifyCurrentDsp(int32 id) {
    withCurrentDsp([id](auto& dsp) { dsp.onParameterChanged(id); });
}

tresult PLUGIN_API Processor::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    try {
        const char* id = message->getMessageID();
        if (id && std::strcmp(id, kAddressMessageId) == 0) {
            int64 address = 0;
            IAttributeList* attributes = message->getAttributes();
            if (attributes && attributes->getInt(kAddressAttribute, address) == kResultOk)
                ProcessorLink::link(this, address);
            return kResultOk;
        }
        if (id && std::strcmp(id, kClearMessageId) == 0) {
            {
                std::lock_guard<std::mutex> lock(engineLock);
                resetAndReportLatency();
            }
            return kResultOk;
        }
        if (id && std::strcmp(id, kSettingMessageId) == 0) {
            // A setting chosen in the editor, taken as if the host had passed
            // on the edit (which it may also do, or may not).
            const std::optional<SettingValue> setting = readSettingMessage(*message);
            if (!setting) return kInvalidArgument;
            {
                std::lock_guard<std::mutex> lock(engineLock);
                applyPlainValue(setting->id, setting->plain, true);
            }
            return kResultOk;
        }
        return AudioEffect::notify(message);
    } catch (...) {
        return kInternalError;
    }
}

uint32 PLUGIN_API Processor::getLatencySamples() {
    std::lock_guard<std::mutex> lock(engineLock);
    // The host knows what it read: a later change back to it needs no report.
    const uint32 figure = latencyFigure();
    hostKnowsLatency = figure;
    return figure;
}

uint32 Processor::latencyFigure() const {
    // A value the controller was handed counts as received until a block
    // could have brought it: the host that handed it hands it to this side
    // too, as a rule (a renderer reads the latency before any block).
    const double notification = expectedValue(kParamLatencyNotification);
    if ((std::isnan(notification) ? values[kParamLatencyNotification] : notification) == 0.0 ||
        !(status & kStatusSampleRateOk))
        return 0;
    // The settings the engine has received count from then on, before it
    // applies them at the bottom of its change fade: a host told of the
    // change reads the latency that the chain runs once the fade is through.
    const double bypass = expectedValue(kParamBypass);
    const double upSampling = expectedValue(kParamUpSampling);
    const double srcPhase = expectedValue(kParamSrcPhase);
    auto latency = [bypass, upSampling, srcPhase](const auto& dsp) -> uint32 {
        auto received = [](const PendingSlot& slot) { return slot.target >= 0.0 ? slot.target : slot.applied; };
        auto counted = [&](double handed, int32 slot) { return std::isnan(handed) ? received(dsp.pending[slot]) : handed; };
        if (counted(bypass, kPendingBypass) != 0.0) return 0;
        const int32 rate = dsp.domainRates[kDomainHost].rate;
        // Counted exactly: a float product of rate and seconds can fall just
        // below a whole delay and lose a sample when truncated.
        return static_cast<uint32>(chainLatencyReportSamples(rate, counted(upSampling, kPendingUpSampling),
                                                             counted(srcPhase, kPendingSrcPhase),
                                                             dsp.pending[kPendingCabinet].applied != 0.0));
    };
    return useDouble() ? latency(doubleDsp) : latency(floatDsp);
}

}  // namespace Vst
}  // namespace Steinberg
