#include "core/Processor.h"

#include <cmath>
#include <cstring>

#include "core/ComponentState.h"
#include "core/Controller.h"
#include "core/FactoryPresets.h"
#include "core/PluginIds.h"
#include "core/ProcessorWords.h"
#include "core/UserLocale.h"
#include "dsp/DspMath.h"
#include "engine/BlockTriage.h"
#include "engine/EngineTypes.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define TOLMER_HAVE_MXCSR 1
#endif

namespace Tolmer {

namespace {

// A sample is sound when it is above or below zero; a NaN is not.
template <typename T>
bool hasSound(const T* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (p[i] > T(0) || p[i] < T(0)) return true;
    return false;
}

}  // namespace

template <typename T>
void detectInputSilence(int32_t* silence, T* const* in, int32_t n, int32_t source) {
    const int32_t both = kSilentInput0 | kSilentInput1;
    if ((*silence & both) == both) return;
    if (source == 0) {
        const bool was0 = (*silence & kSilentInput0) != 0;
        *silence |= kSilentInput1;
        if (!was0) {
            if (hasSound(in[0], n)) *silence &= ~both;
            else *silence |= kSilentInput0;
        }
    } else if (source == 1) {
        const bool was1 = (*silence & kSilentInput1) != 0;
        *silence |= kSilentInput0;
        if (!was1) {
            if (hasSound(in[1], n)) *silence &= ~both;
            else *silence |= both;
        }
    } else {
        if (!(*silence & kSilentInput0) && !hasSound(in[0], n)) *silence |= kSilentInput0;
        if (!(*silence & kSilentInput1) && !hasSound(in[1], n)) *silence |= kSilentInput1;
    }
}

template void detectInputSilence<float>(int32_t*, float* const*, int32_t, int32_t);
template void detectInputSilence<double>(int32_t*, double* const*, int32_t, int32_t);

}  // namespace Tolmer

namespace Steinberg {
namespace Vst {

using namespace Tolmer;

namespace {

const ParameterDefinition& def(int32 id) { return parameterDefinitions[static_cast<size_t>(id)]; }

// Sets the flush-to-zero bit of the SSE control register for its lifetime and
// then puts that one bit back as it was.
class FlushToZeroScope {
public:
#if TOLMER_HAVE_MXCSR
    FlushToZeroScope() : saved(_mm_getcsr() & kFlushToZero) { _mm_setcsr(_mm_getcsr() | kFlushToZero); }
    ~FlushToZeroScope() { _mm_setcsr((_mm_getcsr() & ~kFlushToZero) | saved); }

private:
    static constexpr unsigned kFlushToZero = 0x8000u;
    unsigned saved;
#else
    FlushToZeroScope() = default;
#endif
};

template <typename T>
T** channelsOf(const AudioBusBuffers& bus);
template <>
float** channelsOf<float>(const AudioBusBuffers& bus) { return bus.channelBuffers32; }
template <>
double** channelsOf<double>(const AudioBusBuffers& bus) { return bus.channelBuffers64; }

// Zeros every channel of an output bus that is there; returns the mask of the
// channels written.
template <typename T>
uint64 zeroBus(AudioBusBuffers& bus, int32 n, int32 firstChannel = 0) {
    T** ch = channelsOf<T>(bus);
    uint64 mask = 0;
    if (!ch || n <= 0) return mask;
    for (int32 c = firstChannel; c < bus.numChannels && c < 64; ++c) {
        if (!ch[c]) continue;
        std::memset(ch[c], 0, static_cast<size_t>(n) * sizeof(T));
        mask |= uint64(1) << c;
    }
    return mask;
}

template <typename T>
void writeSilenceAs(ProcessData& data) {
    if (data.numOutputs <= 0 || !data.outputs || data.numSamples <= 0) return;
    for (int32 b = 0; b < data.numOutputs; ++b) data.outputs[b].silenceFlags = zeroBus<T>(data.outputs[b], data.numSamples);
}

void writeSilence(ProcessData& data) {
    if (data.symbolicSampleSize == kSample64) writeSilenceAs<double>(data);
    else if (data.symbolicSampleSize == kSample32) writeSilenceAs<float>(data);
}

int64 powerOfTen(int32 k) {
    int64 r = 1;
    for (int32 i = 0; i < k && i < 18; ++i) r *= 10;
    return r;
}

}  // namespace

Processor::Processor()
    : floatDsp(values.data(), values.data() + kParamLanguage),
      doubleDsp(values.data(), values.data() + kParamLanguage) {
    setControllerClass(kControllerUID);
    values[kParamFactoryPreset] = 0.0;
    for (int32 id = 1; id < kNumParameters; ++id) {
        values[static_cast<size_t>(id)] =
            id == kParamLanguage ? (userLocaleIsJapanese() ? 1.0 : 0.0) : def(id).defaultValue;
        floatDsp.onParameterChanged(id);
    }
    status = kStatusSampleRateOk;
    uiThread = std::this_thread::get_id();
}

Processor::~Processor() { ProcessorLink::unlink(this); }

//------------------------------------------------------------------------
// Set-up entry points (user-interface thread)

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
    try {
        if (AudioEffect::initialize(context) != kResultOk) return kResultFalse;
        uiThread = std::this_thread::get_id();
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
            busFlags = flags;
            auto monoOrStereo = [](SpeakerArrangement a) {
                return a == SpeakerArr::kMono || a == SpeakerArr::kStereo ? a : SpeakerArr::kStereo;
            };
            inBus->setArrangement(monoOrStereo(inputs[0]));
            outBus->setArrangement(monoOrStereo(outputs[0]));
            inBus->setName((flags & kBusInputStereo) ? STR16("Stereo In") : STR16("Mono In"));
            outBus->setName((flags & kBusOutputStereo) ? STR16("Stereo Out") : STR16("Mono Out"));
        }
        if (controller) {
            if (!controller->processorBusFlags) controller->processorBusFlags = &busFlags;
            if (!controller->processorStatus) controller->processorStatus = &status;
            controller->processorBusesChanged();
        }
        flushPendingReports();
    } catch (...) {
        return kInternalError;
    }
    return numIns == 1 && numOuts == 1 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup) {
    tresult result = kResultFalse;
    bool statusChanged = false;
    try {
        std::lock_guard<std::mutex> lock(engineLock);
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
    } catch (...) {
        result = kInternalError;
    }
    if (statusChanged && controller) controller->processorStatusChanged();
    flushPendingReports();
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
    flushPendingReports();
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
            flushPendingReports();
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
    busFlags = flags;
}

void Processor::handOverWords() {
    if (!controller) return;
    if (!controller->processorBusFlags) {
        controller->processorBusFlags = &busFlags;
        if (!controller->processorStatus) controller->processorStatus = &status;
    }
    controller->processingFlags |= 1;
}

void Processor::flushPendingReports() {
    if (!controller) return;
    if (wordsHandOverPending.exchange(false)) handOverWords();
    if (latencyReportPending.exchange(false)) {
        if (IComponentHandler* handler = controller->getComponentHandler())
            handler->restartComponent(kLatencyChanged);
    }
}

void Processor::resetAndReportLatency() {
    withCurrentDsp([&](auto& dsp) {
        dsp.applyPendingSettings();
        dsp.resetState();
        if (dsp.flags & kDspLatencyChanged) {
            dsp.flags &= ~kDspLatencyChanged;
            latencyReportPending = true;
        }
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
            flushPendingReports();
            return kResultOk;
        }
        if (id && std::strcmp(id, kClearMessageId) == 0) {
            {
                std::lock_guard<std::mutex> lock(engineLock);
                resetAndReportLatency();
            }
            flushPendingReports();
            return kResultOk;
        }
        return AudioEffect::notify(message);
    } catch (...) {
        return kInternalError;
    }
}

uint32 PLUGIN_API Processor::getLatencySamples() {
    std::lock_guard<std::mutex> lock(engineLock);
    if (values[kParamLatencyNotification] == 0.0) return 0;
    auto latency = [](const auto& dsp) -> uint32 {
        if (dsp.pending[kPendingBypass].applied != 0.0) return 0;
        float x = static_cast<float>(dsp.domainRates[kDomainHost].rate) * dsp.latencySeconds;
        if (!(x > 0.0f)) return 0;
        if (dsp.pending[kPendingSrcPhase].applied != 0.0) x += kHalfBelow<float>;
        if (x >= 4294967296.0f) return 0;
        return static_cast<uint32>(x);
    };
    return useDouble() ? latency(doubleDsp) : latency(floatDsp);
}

//------------------------------------------------------------------------
// State

tresult PLUGIN_API Processor::getState(IBStream* state) {
    if (!state) return kResultFalse;
    tresult result = kResultOk;
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        if (!writeStateHeader(state)) result = kResultFalse;
        for (int32 id = kFirstStateId; id <= kLastStateId && result == kResultOk; ++id)
            if (!writeStateValue(state, values[static_cast<size_t>(id)])) result = kResultFalse;
    } catch (...) {
        result = kInternalError;
    }
    flushPendingReports();
    return result;
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    if (!state) return kResultFalse;
    tresult result = kResultOk;
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        result = readState(state);
    } catch (...) {
        result = kInternalError;
    }
    flushPendingReports();
    return result;
}

tresult Processor::readState(IBStream* state) {
    if (!readStateHeader(state)) return kResultFalse;
    for (int32 id = kFirstStateId; id <= kLastStateId; ++id) {
        double stored = 0.0;
        if (!readStateValue(state, stored)) return kResultFalse;
        values[static_cast<size_t>(id)] = stateValueForId(id, stored);
        notifyCurrentDsp(id);
    }
    return kResultOk;
}

//------------------------------------------------------------------------
// Parameter changes (audio thread)

void Processor::applyParameterChange(uint32 tag, double x) {
    int32 id = 0;
    if (tag == kFactoryPresetListId) id = kParamFactoryPreset;
    else if (tag < static_cast<uint32>(kNumParameters)) id = static_cast<int32>(tag);
    else return;  // 'rest' and unknown ids
    if (id == kParamFactoryPreset) {
        applyPreset(x);
        return;
    }
    const double v = normalizedToPlain(def(id), x);
    double& current = values[static_cast<size_t>(id)];
    if (v == current || std::isnan(v) || std::isnan(current)) return;
    current = v;
    notifyCurrentDsp(id);
}

void Processor::applyPreset(double x) {
    if (x == 0.0 || std::isnan(x)) return;
    const int32 index = presetIndexFromNormalized(x);
    if (!isLoadablePreset(index)) return;
    values[kParamFactoryPreset] = index;
    const FactoryPresetRow& row = factoryPresetTable()[static_cast<size_t>(index)];
    for (int32 id = 1; id < kNumPresetColumns; ++id) {
        if (!isPresetLoadedId(id)) continue;
        const double v = def(id).notAvailable ? def(id).defaultValue : row[static_cast<size_t>(id)];
        if (v == values[static_cast<size_t>(id)]) continue;
        values[static_cast<size_t>(id)] = v;
        notifyCurrentDsp(id);
    }
}

void Processor::applyParameterQueues(IParameterChanges* changes, bool hold) {
    if (!changes) return;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        int32 offset = 0;
        ParamValue x = 0.0;
        if (queue->getPoint(points - 1, offset, x) != kResultOk) continue;
        const ParamID tag = queue->getParameterId();
        if (!hold) {
            applyParameterChange(tag, x);
            continue;
        }
        int32 id = -1;
        if (tag == kFactoryPresetListId) id = kParamFactoryPreset;
        else if (tag < static_cast<uint32>(kNumParameters)) id = static_cast<int32>(tag);
        if (id < 0) continue;
        heldValue[static_cast<size_t>(id)] = x;
        held[static_cast<size_t>(id)] = true;
        anyHeld = true;
    }
}

void Processor::applyHeldChanges() {
    if (!anyHeld) return;
    anyHeld = false;
    for (int32 id = 0; id < kNumParameters; ++id) {
        if (!held[static_cast<size_t>(id)]) continue;
        held[static_cast<size_t>(id)] = false;
        applyParameterChange(id == kParamFactoryPreset ? kFactoryPresetListId : static_cast<uint32>(id),
                             heldValue[static_cast<size_t>(id)]);
    }
}

void Processor::checkHostTimeGap(const ProcessContext* context) {
    if (values[kParamCyclicClearCaches] != 1.0 || !context) return;
    const int64 t = context->systemTime;
    if (t == 0) return;
    if (!lastScaledTime) {
        if (t < 1000001) {
            gapDivisor = 1;
        } else {
            int32 k = 0;
            uint64 v = static_cast<uint64>(t);
            uint64 remembered = 0;
            do {
                remembered = v;
                v /= 10;
                ++k;
            } while (remembered > 10000009u);
            gapDivisor = powerOfTen(k);
        }
        lastScaledTime = t / gapDivisor;
    }
    const int64 now = t / gapDivisor;
    const auto delta = static_cast<int64>(static_cast<uint64>(now) - static_cast<uint64>(*lastScaledTime));
    const auto growth = static_cast<int64>(static_cast<uint64>(delta) - static_cast<uint64>(lastTimeDelta));
    if (growth >= 11) resetAndReportLatency();
    lastScaledTime = now;
    lastTimeDelta = delta;
}

//------------------------------------------------------------------------
// The block

tresult PLUGIN_API Processor::process(ProcessData& data) {
    std::unique_lock<std::mutex> lock(engineLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The user-interface thread is changing the engine: this block is
        // silent, and its parameter changes wait for the next one.
        applyParameterQueues(data.inputParameterChanges, true);
        writeSilence(data);
        return kResultOk;
    }
    try {
        if (processingStartPending.exchange(false)) startProcessing();
        applyHeldChanges();
        applyParameterQueues(data.inputParameterChanges, false);
        if (data.symbolicSampleSize != processSetup.symbolicSampleSize) {
            // Samples of another size than the set-up's: nothing to run them through.
            writeSilence(data);
            if (currentDspFlags() & kDspRateSet) resetAndReportLatency();
        } else if (useDouble()) {
            processBlock(doubleDsp, data);
        } else {
            processBlock(floatDsp, data);
        }
        withCurrentDsp([&](auto& dsp) {
            if (dsp.flags & kDspLatencyChanged) {
                dsp.flags &= ~kDspLatencyChanged;
                latencyReportPending = true;
            }
        });
    } catch (...) {
        writeSilence(data);
    }
    return kResultOk;
}

template <typename T>
void Processor::processBlock(CDSP<T>& dsp, ProcessData& data) {
    const int32 n = data.numSamples;
    AudioBusBuffers* inBus = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers* outBus = data.numOutputs > 0 ? data.outputs : nullptr;
    T** inCh = inBus ? channelsOf<T>(*inBus) : nullptr;
    T** outCh = outBus ? channelsOf<T>(*outBus) : nullptr;
    const bool inOk = inCh && inBus->numChannels >= 1 && inCh[0];
    const bool outOk = outCh && outBus->numChannels >= 1 && outCh[0];
    const bool inStereo = inOk && (busFlags & kBusInputStereo) && inBus->numChannels >= 2 && inCh[1];
    const bool outStereo = outOk && (busFlags & kBusOutputStereo) && outBus->numChannels >= 2 && outCh[1];
    const int32 capacity = dsp.maxBlockSize();

    const bool ready = (status & kStatusSampleRateOk) && n > 0 && inOk && outOk && (dsp.flags & kDspRateSet) &&
                       active && capacity > 0;
    if (!ready) {
        if (outBus && n > 0) outBus->silenceFlags = zeroBus<T>(*outBus, n);
        // A block without samples is how hosts hand over parameter changes
        // between blocks (already applied above): the chain keeps ringing.
        if (n == 0 && (status & kStatusSampleRateOk)) return;
        if (dsp.flags & kDspRateSet) resetAndReportLatency();
        return;
    }

    const int32 written = outStereo ? 2 : 1;
    uint64 silentOut = (uint64(1) << written) - 1;
    const ProcessContext* context = data.processContext;
    for (int32 offset = 0; offset < n; offset += capacity) {
        const int32 len = n - offset < capacity ? n - offset : capacity;
        T* in[2] = {inCh[0] + offset, inStereo ? inCh[1] + offset : nullptr};
        T* out[2] = {outCh[0] + offset, outStereo ? outCh[1] + offset : nullptr};
        silentOut &= processPiece(dsp, in, out, len, inStereo, outStereo, inBus->silenceFlags, context);
    }
    // Channels beyond the arrangement carry silence rather than whatever the
    // host left in them.
    outBus->silenceFlags = silentOut | zeroBus<T>(*outBus, n, written);
}

template <typename T>
uint64 Processor::processPiece(CDSP<T>& dsp, T** in, T** out, int32 len, bool inStereo, bool outStereo,
                               uint64 inputSilenceFlags, const ProcessContext*& context) {
    const uint64 writtenMask = outStereo ? 3u : 1u;

    // Input silence.
    silence &= kSilentStage;
    if (inputSilenceFlags & 1u) silence |= kSilentInput0;
    if (!inStereo || (inputSilenceFlags & 2u)) silence |= kSilentInput1;
    const int32 source = inStereo ? static_cast<int32>(dsp.pending[kPendingInputSource].applied) : 0;
    detectInputSilence(&silence, in, len, source);

    switch (triageBlock(dsp, in, out, len, inStereo, outStereo, silence)) {
        case BlockPath::kBypass: {
            uint64 mask = 0;
            for (int32 c = 0; c < (outStereo ? 2 : 1); ++c)
                if (!hasSound(out[c], len)) mask |= uint64(1) << c;
            return mask;
        }
        case BlockPath::kSilent:
            return writtenMask;
        case BlockPath::kChain:
            break;
    }

    // The pieces of one block share the host's time stamp: a second test
    // would find no step and make the next block's step look like a jump.
    checkHostTimeGap(context);
    context = nullptr;
    FlushToZeroScope flushToZero;
    runChainBlock(dsp, in, out, len, inStereo, outStereo, &silence);
    return 0;
}

}  // namespace Vst
}  // namespace Steinberg
