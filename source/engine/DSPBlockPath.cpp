// The block path: input mix, the chain in its rate domains, the output stages and the change fade.
#include "engine/DSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tolmer {

namespace {

// Multiplies buf by one entry of a ramped set, ticking it per sample while it runs.
template <typename T>
void applyRampedGain(CRampedCoefs<T, 2>& set, int index, T* buf, int n) {
    int i = 0;
    for (; i < n && set.isRunning(index); ++i) buf[i] *= set.tickOne(index);
    const T g = set.current[index];
    for (; i < n; ++i) buf[i] *= g;
}

}  // namespace

template <typename T>
void CDSP<T>::mixInput(T* dst, T* const* in, int n, bool stereoIn) {
    if (n <= 0 || dst == nullptr || in == nullptr || in[0] == nullptr) return;
    const T* a = in[0];
    const T* b = stereoIn ? in[1] : nullptr;
    const int source = listIndex(pending[kPendingInputSource].applied);
    if (b == nullptr || source == kInputLeft) {
        if (dst != a) std::memmove(dst, a, static_cast<size_t>(n) * sizeof(T));
    } else if (source == kInputRight) {
        if (dst != b) std::memmove(dst, b, static_cast<size_t>(n) * sizeof(T));
    } else if (source == kInputAverage) {
        for (int i = 0; i < n; ++i) dst[i] = (a[i] + b[i]) * T(0.5);
    } else {
        for (int i = 0; i < n; ++i) dst[i] = a[i] + b[i];
    }
    // A non-finite sample becomes 0 and an absurdly large one is limited, so
    // that no filter state downstream can be poisoned.
    for (int i = 0; i < n; ++i) {
        const T x = dst[i];
        if (!(std::fabs(x) <= kInputLimit)) dst[i] = std::isfinite(x) ? std::copysign(kInputLimit, x) : T(0);
    }
    applyRampedGain(gains, 0, dst, n);
}

template <typename T>
void CDSP<T>::processChain(T* buf, int n, int32_t* silence) {
    if (n <= 0 || buf == nullptr || silence == nullptr) return;
    if (blockCapacity <= 0) {
        // No buffers: nothing can run, the block is silence.
        std::memset(buf, 0, static_cast<size_t>(n) * sizeof(T));
        *silence |= kSilentStage;
        return;
    }
    // A block longer than the activation size runs in pieces of that size; the
    // chain's output is silent only when every piece was.
    const int32_t inputBits = *silence & (kSilentInput0 | kSilentInput1);
    bool allSilent = true;
    for (int offset = 0; offset < n; offset += blockCapacity) {
        const int len = std::min<int>(blockCapacity, n - offset);
        *silence = (*silence & ~kSilentStage) | inputBits;
        runChainPiece(buf + offset, len, silence);
        allSilent = allSilent && (*silence & kSilentStage) != 0;
    }
    *silence = allSilent ? (*silence | kSilentStage) : (*silence & ~kSilentStage);
}

template <typename T>
void CDSP<T>::runChainPiece(T* buf, int n, int32_t* silence) {
    bool silent = (*silence & kSilentInput0) && (*silence & kSilentInput1);

    silent = gate.process(buf, n, silent);
    silent = amp.runStage(kDomainHost, buf, n, silent);

    const bool upEnabled = upsampler.isEnabled();
    T* over = upEnabled ? workBuffer.get() : buf;
    int m = n;
    silent = upsampler.process(over, buf, n, silent, &m, upEnabled, false);
    silent = amp.runStage(kDomainOversampled, over, m, silent);
    int k = m;
    silent = downsampler.process(buf, over, m, silent, &k, upEnabled, false);
    silent = amp.runStage(kDomainInternal, buf, k, silent);
    silent = processCab(buf, k, silent);
    int count = n;
    silent = outputResampler.process(buf, buf, n, silent, &count, true, true);
    silent = amp.runOutputSections(buf, n, silent);

    *silence = silent ? (*silence | kSilentStage) : (*silence & ~kSilentStage);

    if (amp.flags & kFxUnstable) {
        if (fade.isAtBottom()) {
            // While settings are staged the fade stays down; the settle
            // comes with their last share.
            if (stagedDirectId == 0) fade.rise();
            flags |= kDspSettleRequested;
        } else if (!fade.isFalling()) {
            fade.request();
            flags |= kDspSettleRequested;
        }
    }
}

template <typename T>
void CDSP<T>::processOutput(T* const* out, int n, bool stereoOut, int32_t* silence) {
    if (n <= 0 || out == nullptr || out[0] == nullptr || silence == nullptr) return;
    if (stereoOut && out[1] == nullptr) stereoOut = false;
    if (blockCapacity <= 0) {
        std::memset(out[0], 0, static_cast<size_t>(n) * sizeof(T));
        if (stereoOut) std::memset(out[1], 0, static_cast<size_t>(n) * sizeof(T));
        *silence |= kSilentStage;
        return;
    }
    const bool chainSilent = (*silence & kSilentStage) != 0;
    bool dropped = false;
    bool allSilent = true;
    for (int offset = 0; offset < n; offset += blockCapacity) {
        const int len = std::min<int>(blockCapacity, n - offset);
        T* ch0 = out[0] + offset;
        T* ch1 = stereoOut ? out[1] + offset : nullptr;
        if (dropped) {
            std::memset(ch0, 0, static_cast<size_t>(len) * sizeof(T));
            if (ch1) std::memset(ch1, 0, static_cast<size_t>(len) * sizeof(T));
            continue;
        }
        applyRampedGain(gains, 1, ch0, len);
        // The stereo spread and the room come before the change fade, which
        // takes them down with the sound: at its bottom they are cleared in
        // silence rather than cut off while they still ring.
        bool silent = chainSilent;
        if (stereoOut) {
            T* dry = workBuffer.get();
            std::memcpy(dry, ch0, static_cast<size_t>(len) * sizeof(T));
            silent = stereoizer.process(ch1, ch0, len, chainSilent);
            if (!ambience.processStereo(ch0, ch1, dry, len, chainSilent)) silent = false;
        } else {
            silent = ambience.processMono(ch0, len, chainSilent);
        }
        T* const fadeChannels[2] = {ch0, ch1};
        dropped = changeFade(fadeChannels, stereoOut ? 2 : 1, len);
        allSilent = allSilent && silent;
    }
    // The next block starts from rest when every stage turned idle in this
    // one, wherever in it: the rest, and what lands at it, then follow the
    // stages' own idle points rather than the host's blocks.
    const bool rests = allSilent || chainRests(stereoOut);
    *silence = rests ? (*silence | kSilentStage) : (*silence & ~kSilentStage);
}

template <typename T>
bool CDSP<T>::chainRests(bool stereoOut) const {
    for (const IdleTracker& tracker : amp.trackers)
        if (!tracker.idle) return false;
    return gate.isIdle() && upsampler.idle && downsampler.idle && outputResampler.idle &&
           (cabinet.isIdle() || !cabinet.isEnabled()) && (!stereoOut || stereoizer.isIdle()) && ambience.isIdle();
}

template <typename T>
void CDSP<T>::processChangeFade(T* const* ch, int n) {
    if (ch == nullptr || ch[0] == nullptr) return;
    changeFade(ch, ch[1] != nullptr ? 2 : 1, n);
}

template <typename T>
void CDSP<T>::processChangeFadeMono(T* const* ch, int n) {
    if (ch == nullptr || ch[0] == nullptr) return;
    changeFade(ch, 1, n);
}

template <typename T>
bool CDSP<T>::changeFade(T* const* ch, int channels, int n) {
    // Settings going in over several blocks: the output rests at the fade's
    // bottom, silent, until their last share; then the fade rises.
    if (stagedDirectId > 0) {
        for (int c = 0; c < channels; ++c)
            if (n > 0) std::memset(ch[c], 0, static_cast<size_t>(n) * sizeof(T));
        bool flipped = false;
        if (continueStagedSettings(n, &flipped)) {
            fade.rise();
            if (flipped) {
                fade.dropRequest();
                return n > 0;
            }
        }
        return false;
    }
    // The previous call ended on the fade's bottom: whatever was requested
    // since is applied now, while the output is still at 0, and the fade goes
    // on rising. Aiming it at 0 again from there would leave it stopped at 0
    // with the bottom flag stuck: the output would jump to full gain and every
    // later setting would switch without a fade.
    const bool atBottom = fade.isAtBottom();
    if (atBottom && applyPendingSettings()) {
        // The output mode flipped: this block was made in the old one.
        for (int c = 0; c < channels; ++c)
            if (n > 0) std::memset(ch[c], 0, static_cast<size_t>(n) * sizeof(T));
        fade.dropRequest();
        return n > 0;
    }
    fade.takeRequest(atBottom);
    if (n <= 0 || !fade.gain.running) return false;

    for (int i = 0; i < n; ++i) {
        const T g = fade.tick();
        for (int c = 0; c < channels; ++c) ch[c][i] *= g;

        if (fade.reachedBottom()) {
            amp.flags &= ~kFxUnstable;
            if (stageSettings(n)) {
                for (int c = 0; c < channels; ++c)
                    std::memset(ch[c] + i + 1, 0, static_cast<size_t>(n - i - 1) * sizeof(T));
                return false;
            }
            fade.rise();
            if (applyPendingSettings()) {
                for (int c = 0; c < channels; ++c)
                    std::memset(ch[c] + i + 1, 0, static_cast<size_t>(n - i - 1) * sizeof(T));
                return true;
            }
        }
    }
    return false;
}

template <typename T>
void CDSP<T>::clearResampler(CResamplerStage<T>& stage) {
    stage.clear();
    // An idle stage keeps its place on its grid; all three start again from
    // position 0, so that the down-sampler's grid and the output resampler's
    // stay in step (an idle stage's history holds only silence).
    stage.engine.reset();
}

template <typename T>
void CDSP<T>::clearStages() {
    clearResampler(upsampler);
    clearResampler(downsampler);
    clearResampler(outputResampler);
    amp.snapRamps(kDomainHost);
    amp.snapRamps(kDomainOversampled);
    amp.snapRamps(kDomainInternal);
    amp.trackers[kFxOutputTracker].makeIdle();
    if (amp.flags & kFxUnstable) amp.outputLowPass.reset();
    if (!gate.isIdle()) gate.makeIdleAndClear();
    if (!cabinet.isIdle()) cabinet.makeIdleAndClear();
    if (!stereoizer.isIdle()) stereoizer.makeIdleAndClear();
    if (!ambience.isIdle()) ambience.makeIdleAndClear();
    if (ambience.getWetLevel().running) ambience.finishLevel();
}

template <typename T>
void CDSP<T>::passSilence(int n) {
    const int32_t hostRate = domainRates[kDomainHost].rate;
    if (n <= 0 || hostRate <= 0) return;
    // The idle stages' grids move on as the chain would move them through
    // the silence, so that a sound after it meets them where it would have.
    gate.passSilence(n);
    const int32_t m = upsampler.passSilence(n, false);
    cabinet.passSilence(downsampler.passSilence(m, false));
    outputResampler.passSilence(n, true);
    if (!amp.trackers[kDomainOversampled].idle) return;
    const int64_t oversampled = static_cast<int64_t>(n) * domainRates[kDomainOversampled].rate / hostRate;
    amp.trackers[kDomainOversampled].countIdle(
        static_cast<int32_t>(std::min<int64_t>(oversampled, IdleTracker::kMaxIdleSamples)));
}

template <typename T>
void CDSP<T>::resetState() {
    finishStagedSettings();
    fade.reset();
    clearStages();
    // A reset starts the sound afresh: the amp and the gate, which stage
    // clearing leaves as they are, come to rest too.
    amp.rest();
    gate.rest();
    audioRunning = false;
}

template <typename T>
void CDSP<T>::landChangesAtRest() {
    if (!(flags & kDspRateSet)) return;
    // The chain's own gains, the gate's amount and the room's level land:
    // nothing to do for those already on their targets.
    gains.finishAll();
    gate.finishAmount();
    ambience.finishLevel();
    const bool waiting = (flags & (kDspSettingsPending | kDspSettleRequested)) != 0 || stagedDirectId > 0;
    if (waiting) applyPendingSettings();
    // The circuit rests on the new settings, its ramps landed, as a new
    // instance would; its drive envelope and sag go on recovering from what
    // was played (after a reset they are at rest), whatever the change, so
    // that a pause sounds the same whether or not a knob was touched in it.
    if (waiting || amp.rampsRunning()) amp.rest(true);
    // Nothing is heard: a fade asked for, or under way, has nothing to hide.
    if (fade.flags != 0 || fade.gain.running || fade.gain.current != T(1)) fade.reset();
}

template <typename T>
bool CDSP<T>::settleIdleAmp() {
    if (!(flags & kDspSettleRequested) || (flags & kDspSettingsPending) || stagedDirectId > 0) return false;
    for (const IdleTracker& tracker : amp.trackers)
        if (!tracker.idle) return false;
    flags &= ~kDspSettleRequested;
    amp.settle();
    amp.rest(true);
    return true;
}

#define TOLMER_INSTANTIATE(T) \
    template void CDSP<T>::mixInput(T*, T* const*, int, bool); \
    template void CDSP<T>::processChain(T*, int, int32_t*); \
    template void CDSP<T>::runChainPiece(T*, int, int32_t*); \
    template bool CDSP<T>::chainRests(bool) const; \
    template void CDSP<T>::processOutput(T* const*, int, bool, int32_t*); \
    template void CDSP<T>::processChangeFade(T* const*, int); \
    template void CDSP<T>::processChangeFadeMono(T* const*, int); \
    template bool CDSP<T>::changeFade(T* const*, int, int); \
    template void CDSP<T>::clearResampler(CResamplerStage<T>&); \
    template void CDSP<T>::clearStages(); \
    template void CDSP<T>::passSilence(int); \
    template void CDSP<T>::resetState(); \
    template void CDSP<T>::landChangesAtRest(); \
    template bool CDSP<T>::settleIdleAmp();
TOLMER_INSTANTIATE(float)
TOLMER_INSTANTIATE(double)
#undef TOLMER_INSTANTIATE

}  // namespace Tolmer
