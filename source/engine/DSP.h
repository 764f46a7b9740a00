// The signal chain engine: one mono chain per sample type, from the input mix
// through the noise gate, the amp model's three rate domains, the resampler
// stages and the cabinet, to the output gain, the stereoizer, the ambience and
// the change fade over them all. It routes parameter changes to its blocks and applies
// structural settings under a short fade of the output.
//
// Its members are defined by concern: DSP.cpp (construction and the cabinet
// slot), DSPRates.cpp (rates, resampler set-up and buffers), DSPRouting.cpp
// (parameter routing), DSPPending.cpp (deferred settings) and DSPBlockPath.cpp
// (the block path and the change fade).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "amp/Amp1987X.h"
#include "amp/AmpParamTable.h"
#include "dsp/RampedCoefs.h"
#include "dsp/ResamplerStage.h"
#include "engine/ChangeFade.h"
#include "engine/EngineTypes.h"
#include "fx/Ambience.h"
#include "fx/CabinetConvolver.h"
#include "fx/FX.h"
#include "fx/NoiseGate.h"
#include "fx/Stereoizer.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

// CDSP::flags bits.
enum DspFlags : int32_t {
    kDspRateSet = 1,            // the engine has a sample rate
    kDspSettingsPending = 2,    // deferred settings wait; direct updates are held back
    kDspSettleRequested = 4,    // the amp model is to be settled
    kDspLatencyChanged = 8,     // the chain's latency changed (cleared by the processor)
};

// A rate domain's rate and the rate its blocks were last configured for.
struct DomainRate {
    int32_t rate = -1;
    int32_t appliedRate = -1;
};

// One deferred setting: the value waiting and the value in use.
struct PendingSlot {
    double target = -1.0;
    double applied = -1.0;
};

// The change fade and the ramped gains last this long.
inline constexpr double kChangeFadeSeconds = 0.01;
inline constexpr double kGainRampSeconds = 0.002;

template <typename T>
class alignas(32) CDSP {
public:
    using ParamList = typename CFX<T>::ParamList;

    // values: the plain values of the ids before the settings; settings:
    // those of the settings;
    // ampParams: the amp model's parameter pointers (ampParamPointers).
    CDSP(const double* values, const double* settings, ParamList ampParams);
    virtual ~CDSP();

    CDSP(const CDSP&) = delete;
    CDSP& operator=(const CDSP&) = delete;

    // The cabinet slot: filters n internal-rate samples in place and returns
    // the outgoing silence flag. This body processes nothing.
    virtual bool processCab(T* buf, int n, bool silentIn);
    // Selects the cabinet (the applied cabinet setting, truncated). This body
    // turns the cabinet stage off.
    virtual void setCab(int cabinet);

    // --- Rates and buffers -------------------------------------------------
    // hostRate: the integer part of a supported host rate.
    void setSampleRate(int hostRate);
    void setupUpsampler();
    void setupDownsampler();
    void setupOutputResampler();
    void reconfigureDomain(int domain);
    // Sizes the block buffers for blocks of up to maxBlockSize host samples.
    void allocateBuffers(int maxBlockSize);
    void freeBuffers();

    // --- Parameters ------------------------------------------------------------
    void onParameterChanged(int id);
    void onRampedParameterChanged(int id);
    // Applies every waiting deferred setting; true when the applied bypass changed.
    bool applyPendingSettings();
    // The direct action of every direct id in [from, to), in id order.
    void applyDirectParameters(int from = 1, int to = kLastAmpParam + 1);
    void applyGateType();

    // --- Block path ------------------------------------------------------------
    // Mixes the input channels into dst (the first output channel) with the
    // input gain. Non-finite samples become 0 and the mix is limited to
    // +-kInputLimit, so that no filter state can be poisoned.
    void mixInput(T* dst, T* const* in, int n, bool stereoIn);
    // Runs the mono block through the chain in place; silence: SilenceBits.
    void processChain(T* buf, int n, int32_t* silence);
    // Output gain, stereoizer, ambience, and the change fade over them all.
    void processOutput(T* const* out, int n, bool stereoOut, int32_t* silence);
    void processChangeFade(T* const* ch, int n);
    void processChangeFadeMono(T* const* ch, int n);
    void clearStages();
    // A silent block of n host samples that skips the idle chain: the time
    // passes all the same for the amp's followers, the gate's envelopes, and
    // the grids of the resampling stages and the cabinet.
    void passSilence(int n);
    // The whole chain at its rest (stages cleared, the amp and the gate at
    // rest), the change fade at full gain.
    void resetState();
    // At a block's start while the chain rests (every stage idle: nothing has
    // come in since a reset, or the silence since the last sound has run
    // out): whatever changed since lands at once, before anything of the
    // block enters. Waiting settings go in without the fade, the amp settles
    // and rests on them, and every ramp is on its target, so that the sound
    // to come starts as it would in a new instance with those settings.
    void landChangesAtRest();
    // At a block's start while the amp's circuit is idle but the chain does
    // not rest (the cabinet or the room still ring): a settle asked for by a
    // bias setting lands at once, on the circuit at rest, since nothing of
    // the circuit is heard; it would otherwise wait for the circuit to wake
    // and thump there. True when it landed.
    bool settleIdleAmp();

    // True once after the chain's latency changed: the processor then reports
    // the new latency to the host.
    bool takeLatencyChange() {
        const bool changed = (flags & kDspLatencyChanged) != 0;
        flags &= ~kDspLatencyChanged;
        return changed;
    }

    // True while settings go in over several blocks at the fade's bottom.
    bool settingsStaged() const { return stagedDirectId > 0; }

    // Largest block given to allocateBuffers (0 while no buffers are held).
    int32_t maxBlockSize() const { return blockCapacity; }
    // Chain latency in host samples (before the processor's rounding).
    double latencyHostSamples() const {
        return static_cast<double>(static_cast<float>(domainRates[kDomainHost].rate) * latencySeconds);
    }

    // Largest magnitude that the input mix lets into the chain.
    static constexpr T kInputLimit = T(1.0e6);

    // --- State, in order -------------------------------------------------------
    const double* values;
    const double* settings;
    int32_t oversamplingFactor = 1;
    int32_t flags = 0;
    std::unique_ptr<T[]> workBuffer;
    int32_t workBufferSize = 0;
    DomainRate domainRates[3];
    CResamplerStage<T> upsampler{true};
    CResamplerStage<T> downsampler{false};
    CResamplerStage<T> outputResampler{true};
    ChangeFade<T> fade;
    PendingSlot pending[kNumPendingSettings];
    CRampedCoefs<T, 2> gains;
    CNoiseGate<T> gate;
    C1987X<T> amp;
    CCabinetConvolver<T> cabinet;
    CStereoizer<T> stereoizer;
    CAmbience<T> ambience;
    float latencySeconds = 0.0f;
    bool audioRunning = false;  // a block has been heard since the last reset (set by the triage)

private:
    void runChainPiece(T* buf, int n, int32_t* silence);
    // True when every stage that ran is idle: the chain rests from the end
    // of the block on, even where its last samples still sounded.
    bool chainRests(bool stereoOut) const;
    // The change fade over the given channels; true when the rest of the block
    // was dropped because the applied bypass changed at the fade's bottom.
    bool changeFade(T* const* ch, int channels, int n);
    // At the fade's bottom in a block of n samples: true when the waiting
    // settings went in and the direct values that follow them are left for
    // the next blocks (a new amp wiring in short blocks; not with a bypass
    // flip, which takes effect in its own block).
    bool stageSettings(int n);
    // One block's share of the staged direct values; true once they are all
    // in, the amp settled and the rest of what waited applied (the fade may
    // rise). flipped: the bypass changed on the way.
    bool continueStagedSettings(int n, bool* flipped);
    // The staged direct values still to come, all at once.
    void finishStagedSettings();
    void applyDirectAction(int id);
    void applyGateThreshold();
    // The deferred settings, one step each (DSPPending.cpp).
    // The latency the processor reports: 0 while bypassed.
    float reportedLatencySeconds() const;
    // Puts a waiting up-sampling setting in use; true when the resampler
    // stages must be set up again for it.
    bool takeUpSampling();
    // Puts the waiting cabinet in use once the internal rate is known.
    void applyCabinet();
    void setupResamplerStages();
    // Gate amount and ambience level at their targets, stereoizer and
    // ambience idle and cleared.
    void restOutputEffects();
    // The waiting deferred settings and the held direct values, put in use;
    // true when the applied bypass changed.
    bool applyWaitingSettings(bool stageDirect = false);
    // A waiting wiring change: the deferred amp ids brought in and a settle
    // of the amp asked for.
    void applyTopology();
    void clearResampler(CResamplerStage<T>& stage);

    int32_t blockCapacity = 0;
    // The next direct id to apply while the settings go in over several
    // blocks at the fade's bottom; 0 when nothing is staged.
    int32_t stagedDirectId = 0;
};

extern template class CDSP<float>;
extern template class CDSP<double>;

}  // namespace Tolmer
