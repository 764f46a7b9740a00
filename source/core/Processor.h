// The audio processor: the host's view of the signal chain. It owns the plain
// value of every parameter, the two engines (32-bit and 64-bit samples), the
// status and bus words that the controller reads, and its end of the link to
// the controller.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "core/ComponentState.h"
#include "core/HostRules.h"
#include "core/ProcessorLink.h"
#include "core/ProcessorWords.h"
#include "engine/TolmerDSP.h"
#include "params/ParameterDefinitions.h"
#include "sdk/AudioEffect.h"

namespace Tolmer {

inline constexpr uint32_t kTailSamples = 8192;

// Refines kSilentInput0 / kSilentInput1 of *silence by looking at the samples
// of the input channels (channel 1 only when the source needs it). A sample
// counts as sound when it compares unequal to zero.
template <typename T>
void detectInputSilence(int32_t* silence, T* const* in, int32_t n, int32_t source);

}  // namespace Tolmer

namespace Steinberg {
namespace Vst {

class alignas(32) Processor : public AudioEffect, public ProcessorLinkEnd {
public:
    Processor();
    ~Processor() override;

    //--- IPluginBase / IComponent
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
    //--- IConnectionPoint
    tresult PLUGIN_API disconnect(IConnectionPoint* other) SMTG_OVERRIDE;
    tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;
    //--- IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return Tolmer::kTailSamples; }
    // The host-clock gap test ("Cyclic Clear Caches") reads the system time.
    uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE {
        return IProcessContextRequirements::kNeedSystemTime;
    }

    //--- ProcessorLinkEnd
    std::optional<uint32> takeLatencyChange() SMTG_OVERRIDE;
    int64 latencyHostKnows() const SMTG_OVERRIDE { return hostKnowsLatency.load(); }
    void latencyTold(uint32 figure) SMTG_OVERRIDE { hostKnowsLatency = figure; }
    void handOverPendingWords() SMTG_OVERRIDE;
    void dropPendingReports() SMTG_OVERRIDE { latencyReportPending = false; }
    void expectHostValue(ParamID id, double normalized) SMTG_OVERRIDE;
    uint64 blocksProcessed() const SMTG_OVERRIDE { return blockCount.load(std::memory_order_relaxed); }
    double playing(int32 id) const SMTG_OVERRIDE;
    uint64 blocksApplied() const SMTG_OVERRIDE { return appliedBlock.load(); }
    uint64 ownChanges() const SMTG_OVERRIDE { return ownApplied.load(); }
    uint64 ownChangesHeard() const SMTG_OVERRIDE { return ownHeard.load(); }
    bool hostTakesOutputChanges() const SMTG_OVERRIDE { return outputsPassed.load(); }

    // The plain value of a parameter id (0..87), as a host would find it.
    double value(int32 id) const { return values[static_cast<size_t>(id)]; }

    OBJ_METHODS(Processor, AudioEffect)
    // Counted by the link's count, so that the controller takes a reference
    // only while the processor is alive.
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return addReference(); }
    uint32 PLUGIN_API release() SMTG_OVERRIDE { return releaseReference(); }

    // --- State, as the rest of the plug-in sees it --------------------------
    bool busFlagsKnown = false;
    Tolmer::StatusWord status{0};  // StatusBits
    Tolmer::BusFlagsWord busFlags{0};  // BusFlags
    int32 silence = 0;   // SilenceBits handed through each block
    int64 gapDivisor = 0;
    std::optional<int64> lastScaledTime;
    int64 lastTimeDelta = 0;
    std::array<double, Tolmer::kNumParameters> values{};

private:
    bool useDouble() const { return processSetup.symbolicSampleSize == kSample64; }
    template <typename F>
    decltype(auto) withCurrentDsp(F&& f) {
        if (useDouble()) return f(doubleDsp);
        return f(floatDsp);
    }
    int32 currentDspFlags() const { return useDouble() ? doubleDsp.flags : floatDsp.flags; }
    void notifyCurrentDsp(int32 id);
    // The latency reported to the host: the one the engine runs, or runs once
    // its change fade is through. The caller holds the engine lock.
    uint32 latencyFigure() const;

    // Engine reset; a latency change is marked for takeLatencyChange.
    void resetAndReportLatency();
    void handOverWords();
    bool onUiThread() const { return std::this_thread::get_id() == uiThread; }
    void startProcessing();
    void deriveBusFlagsFromBuses();

    // A normalized value of a parameter id from the block's input changes
    // (the factory preset's included): the host's own.
    void applyParameterChange(int32 id, double x);
    // A new plain value of an id, from the host (`own` false), or applied by
    // the processor itself (a factory preset, the message "Setting"); the
    // same value again changes nothing. A change of the reported latency is
    // marked for takeLatencyChange.
    void applyPlainValue(int32 id, double v, bool own);
    void applyPreset(double x);
    // A block's input changes: a program first, then the other values, so
    // that a value the host sends with a program is the one that plays.
    void applyParameterQueues(IParameterChanges* changes, bool hold);
    void applyHeldChanges();
    void checkHostTimeGap(const ProcessContext* context);

    // kResultOk for a block served (a refused rate's silence included); for
    // one that cannot be (not active, no samples to write into), silence and
    // the reason.
    template <typename T>
    tresult processBlock(Tolmer::CDSP<T>& dsp, ProcessData& data);
    // One piece of at most the engine's block size; returns the mask of the
    // written output channels that are silent. The first piece that runs the
    // chain tests the host's clock and sets context to null, so that a block
    // run in pieces is tested once.
    template <typename T>
    uint64 processPiece(Tolmer::CDSP<T>& dsp, T** in, T** out, int32 len, bool inStereo, bool outStereo,
                        uint64 inputSilenceFlags, const ProcessContext*& context);

    tresult readState(IBStream* state, Tolmer::StateValues& stored);

    Tolmer::CTolmerDSP<float> floatDsp;
    Tolmer::CTolmerDSP<double> doubleDsp;

    // Keeps the user-interface thread's engine changes (state, "Clear",
    // set-up, activation, buses) apart from a block: the audio thread only
    // tries it, and a block that finds it taken outputs silence.
    std::mutex engineLock;
    std::thread::id uiThread;
    bool active = false;
    int32 setupSampleSize = -1;  // sample size of the last set-up that set a rate

    std::atomic<bool> latencyReportPending{false};
    // The latency the host last read or was told; -1 before either.
    std::atomic<int64> hostKnowsLatency{-1};
    // Values (plain) of the ids that move the latency ("Bypass", "Up
    // Sampling", "SRC Phase", "Latency Notification") that the controller
    // has been handed and no block or message has brought yet; not a number
    // where there is none. Each counts until a block could have brought it:
    // `expectedAt` holds the blocks processed when it was handed, and the
    // first block after that drops it (a host that handed the controller
    // alone a value plays on without it).
    std::array<std::atomic<double>, 4> expected{};
    std::array<std::atomic<uint64>, 4> expectedAt{};
    // The slot of `expected` for an id; -1 for an id that moves no latency.
    static int32 expectedSlot(int32 id);
    double expectedValue(int32 id) const;
    // Drops what a block started after it was handed did not bring; marks a
    // latency change where that moves the figure (under the engine lock).
    void dropUnbroughtExpectations(uint64 block);

    // What the processor plays (ProcessorLinkEnd::playing): each id's plain
    // value, one atomic word each, stored as `values` changes.
    std::array<std::atomic<double>, Tolmer::kNumParameters> played{};
    std::atomic<uint64> appliedBlock{0};
    std::atomic<uint64> ownApplied{0};
    std::atomic<uint64> ownHeard{0};
    std::atomic<bool> outputsPassed{false};
    // The ids whose value the processor applied on its own (a program, a
    // restored state, a setting's message), for the next block's output
    // parameter changes; under the engine lock. An id the block's own input
    // changes set is the host's already.
    std::array<bool, Tolmer::kNumParameters> outgoing{};
    bool anyOutgoing = false;
    bool applyingProgram = false;  // a program's values all go out
    Tolmer::HostRules hostRules;   // read as the host initialises the processor
    // Sets an id's value (under the engine lock) and what the controller
    // reads of it; `own` marks it for the output changes.
    void setValue(int32 id, double v, bool own);
    // The output changes of a block: every id marked, with its value now.
    void writeOutgoing(IParameterChanges* out);
    std::atomic<bool> processingStartPending{false};
    std::atomic<uint64> blockCount{0};
    std::atomic<bool> wordsHandOverPending{false};

    // Parameter changes of blocks that found the lock taken, applied at the
    // next block (the last value of each id; id 0 stands for the preset).
    std::array<double, Tolmer::kNumParameters> heldValue{};
    std::array<bool, Tolmer::kNumParameters> held{};
    bool anyHeld = false;
};

}  // namespace Vst
}  // namespace Steinberg
