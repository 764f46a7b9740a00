// Base of an effect module that the engine runs in the chain's three rate
// domains: pre stage at the host rate, main stage at the oversampled rate and
// post stage at the internal rate, plus two first-order sections at the host
// rate after the output resampler. The engine drives the module only through
// its virtual operations and the members below.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/FilterSections.h"
#include "dsp/IdleTracker.h"
#include "fx/RateDomain.h"

namespace Tolmer {

// CFX::flags bits.
enum FxFlags : int32_t {
    kFxHasPre = 1,        // run processPre at the host rate before up-sampling
    kFxHasPost = 2,       // run processPost at the internal rate after down-sampling
    kFxOutputFilter = 4,  // run outputLowPass, then outputDcBlocker, after the output resampler
    kFxUnstable = 8,      // the module's state ran away; the engine fades out and settles it
};

// Index of the tracker of the two host-rate output sections.
inline constexpr int kFxOutputTracker = 3;

template <typename T>
class CFX {
public:
    using IdleTracker = Tolmer::IdleTracker;
    // Pointers to the engine's rates of kDomainHost, kDomainOversampled and
    // kDomainInternal, in that order.
    using RatePointers = std::array<const int32_t*, 3>;
    // Pointers to the plain values of the module's parameters, read by position.
    using ParamList = std::vector<const double*>;

    CFX(RatePointers ratePointers, ParamList paramList);
    virtual ~CFX();

    CFX(const CFX&) = delete;
    CFX& operator=(const CFX&) = delete;

    // Brings the module's internal state to its steady operating point.
    virtual void settle();
    // The domain whose coefficients paramId drives.
    virtual int getParamDomain(int paramId);
    // Recomputes what paramId drives; acts when domain is kDomainAll or getParamDomain(paramId).
    virtual void updateParam(int paramId, int domain);
    // After the domain's rate changed: ramp lengths and rate-dependent designs.
    virtual void setupRamps(int domain);
    // After the domain's rate changed: the parameter-independent filters.
    virtual void setupFixedFilters(int domain);
    // In place, n samples at the host, oversampled and internal rate.
    virtual void processPre(T* buf, int n);
    virtual void processMain(T* buf, int n);
    virtual void processPost(T* buf, int n);
    // Zeroes the filter and stage states of one domain.
    virtual void clearState(int domain);
    // Finishes every running ramp of the domain at its target.
    virtual void snapRamps(int domain);
    // Moves the ramps of an idle domain on by n skipped samples, as running
    // the domain over that silence would.
    virtual void passRamps(int domain, int n);

    // A domain with a longest tail (IdleTracker) turns idle once its output
    // has stayed within this level (-140 dBFS) for its quiet span.
    static constexpr double kRestLevel = Tolmer::kRestLevel;

    // The current rate of a domain (Hz).
    int32_t rate(int domain) const { return *rates[domain]; }

    // Runs the stage of a domain (kDomainHost, kDomainOversampled or
    // kDomainInternal) over a block under the idle rule and returns the
    // outgoing silence flag; the exact silence a block ends with counts
    // towards the tail as silent blocks would. The pre and post stages pass the flag through
    // while the module lacks kFxHasPre or kFxHasPost. A stage that turns idle
    // has its domain cleared and its ramps snapped (one not quiet at its
    // longest tail fades out first: IdleTracker); an idle stage counts the
    // samples it skips and moves its ramps on over them.
    bool runStage(int domain, T* buf, int n, bool silentIn);

    // Runs the two host-rate output sections under the idle rule while
    // kFxOutputFilter is set (turning idle clears nothing); otherwise passes
    // the flag through.
    bool runOutputSections(T* buf, int n, bool silentIn);

    // Outside a block: makes a domain's tracker idle and, when it was running,
    // clears that domain.
    void makeDomainIdle(int domain);

    RatePointers rates;
    ParamList params;
    FirstOrderSection<T> outputLowPass;
    FirstOrderSection<T> outputDcBlocker;
    int32_t flags = 0;
    // 0 pre, 1 main, 2 post, 3 the output sections.
    std::array<IdleTracker, 4> trackers{};
};

extern template class CFX<float>;
extern template class CFX<double>;

}  // namespace Tolmer
