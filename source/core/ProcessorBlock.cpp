// The processor's block: input silence, the host-clock gap test and the
// engine's block triage over pieces of at most the engine's block size.
#include "core/Processor.h"

#include <cstring>

#include "core/ProcessorWords.h"
#include "engine/BlockTriage.h"
#include "engine/EngineTypes.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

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

tresult PLUGIN_API Processor::process(ProcessData& data) {
    const uint64 block = blockCount.fetch_add(1, std::memory_order_relaxed) + 1;
    std::unique_lock<std::mutex> lock(engineLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The user-interface thread is changing the engine: this block is
        // silent, and its parameter changes wait for the next one.
        applyParameterQueues(data.inputParameterChanges, true);
        writeSilence(data);
        return kResultOk;
    }
    tresult result = kResultOk;
    try {
        if (processingStartPending.exchange(false)) startProcessing();
        applyHeldChanges();
        applyParameterQueues(data.inputParameterChanges, false);
        appliedBlock.store(block);
        dropUnbroughtExpectations(block);
        // The host hears what the processor applied on its own, in the block
        // that applies it or, applied between blocks, in the next one.
        writeOutgoing(data.outputParameterChanges);
        if (data.symbolicSampleSize != processSetup.symbolicSampleSize) {
            // Samples of another size than the set-up's: nothing to run them through.
            writeSilence(data);
            if (currentDspFlags() & kDspRateSet) resetAndReportLatency();
            result = kInvalidArgument;
        } else if (useDouble()) {
            result = processBlock(doubleDsp, data);
        } else {
            result = processBlock(floatDsp, data);
        }
        withCurrentDsp([&](auto& dsp) {
            if (dsp.takeLatencyChange()) latencyReportPending = true;
        });
    } catch (...) {
        writeSilence(data);
        result = kInternalError;
    }
    return result;
}

template <typename T>
tresult Processor::processBlock(CDSP<T>& dsp, ProcessData& data) {
    const int32 n = data.numSamples;
    AudioBusBuffers* inBus = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers* outBus = data.numOutputs > 0 ? data.outputs : nullptr;
    T** inCh = inBus ? channelsOf<T>(*inBus) : nullptr;
    T** outCh = outBus ? channelsOf<T>(*outBus) : nullptr;
    const bool inOk = inCh && inBus->numChannels >= 1 && inCh[0];
    const bool outOk = outCh && outBus->numChannels >= 1 && outCh[0];
    const int32 buses = busFlags.load(std::memory_order_relaxed);
    const bool inStereo = inOk && (buses & kBusInputStereo) && inBus->numChannels >= 2 && inCh[1];
    const bool outStereo = outOk && (buses & kBusOutputStereo) && outBus->numChannels >= 2 && outCh[1];
    const int32 capacity = dsp.maxBlockSize();

    const bool ready = (status & kStatusSampleRateOk) && n > 0 && inOk && outOk && (dsp.flags & kDspRateSet) &&
                       active && capacity > 0;
    if (!ready) {
        if (outBus && n > 0) outBus->silenceFlags = zeroBus<T>(*outBus, n);
        // A block without samples is how hosts hand over parameter changes
        // between blocks (already applied above): the chain keeps ringing.
        if (n == 0 && (status & kStatusSampleRateOk)) return kResultOk;
        if (dsp.flags & kDspRateSet) resetAndReportLatency();
        if (n == 0) return kResultOk;
        if (n < 0) return kInvalidArgument;
        if (!active) return kNotInitialized;
        // A refused rate's silence is what the plug-in gives at that rate.
        if (!(status & kStatusSampleRateOk)) return kResultOk;
        if (!(dsp.flags & kDspRateSet) || capacity <= 0) return kNotInitialized;
        return kInvalidArgument;  // no input or output channel to serve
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
    return kResultOk;
}

template <typename T>
uint64 Processor::processPiece(CDSP<T>& dsp, T** in, T** out, int32 len, bool inStereo, bool outStereo,
                               uint64 inputSilenceFlags, const ProcessContext*& context) {
    const uint64 writtenMask = outStereo ? 3u : 1u;

    // What a change at rest brings (the input source, the bypass) lands
    // before the input's silence is judged by it.
    silence &= kSilentStage;
    landAtBlockStart(dsp, silence);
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
