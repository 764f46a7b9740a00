// The link between a processor and the controller of the same module. The
// controller names itself to the processor by its address ("Address"); the
// processor accepts only the address of a controller that is alive in this
// module. A module-wide registry of live controllers, guarded by a mutex,
// decides, and it drops the link on both sides when either goes away.
#pragma once

#include <optional>

#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {

class Controller;

// The processor's end of the link (the processor derives it).
class ProcessorLinkEnd {
public:
    virtual ~ProcessorLinkEnd() = default;
    // The latency the processor runs, when a change of it was noticed since
    // the last call (the mark is taken; the controller's report gate decides
    // whether the host is told). Cheap when there is none: two reads, and no
    // write to what the audio thread sets.
    virtual std::optional<uint32> takeLatencyChange() = 0;
    // What the host knows of the latency: the last figure it read
    // (getLatencySamples) or was told, -1 before either.
    virtual int64 latencyHostKnows() const = 0;
    virtual void latencyTold(uint32 figure) = 0;
    // Hands the controller the processor's words if a processing start on
    // the audio thread left that for the user-interface thread; no call into
    // the host, so any of the controller's calls may make it.
    virtual void handOverPendingWords() = 0;
    // Drops a latency report not yet sent (the controller is going).
    virtual void dropPendingReports() = 0;
    // The host handed the controller a value (normalized) of a parameter
    // that moves the latency ("Bypass", "Up Sampling", "SRC Phase", "Latency
    // Notification"): the processor counts it in the latency it reports
    // until a block or a message brings that parameter, and
    // marks a latency change when it differs from the value
    // last handed. Lock-free: the user-interface thread calls it.
    virtual void expectHostValue(ParamID id, double normalized) = 0;
    // How many blocks the host has had processed so far (any thread).
    virtual uint64 blocksProcessed() const = 0;

    // The linked controller, or null; written only by ProcessorLink.
    Controller* controller = nullptr;
};


class ProcessorLink {
public:
    static void addController(Controller* controller);
    // Drops the controller from the registry and unlinks its processor.
    static void removeController(Controller* controller);

    // Links the processor with the live controller at the address; any earlier
    // link of either side is dropped first. False, and nothing changed, when
    // no live controller of this module has that address.
    static bool link(ProcessorLinkEnd* processor, int64 address);

    // Drops the link of one side (no-op when it has none).
    static void unlink(ProcessorLinkEnd* processor);
    static void unlink(Controller* controller);

    static bool isLive(const Controller* controller);
};

}  // namespace Vst
}  // namespace Steinberg
