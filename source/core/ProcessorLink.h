// The link between a processor and the controller of the same module. The
// controller names itself to the processor by its address ("Address"); the
// processor accepts only the address of a controller that is alive in this
// module. A module-wide registry of live controllers, guarded by a mutex,
// decides, and it drops the link on both sides when either goes away.
//
// Either side may be called on any of the host's threads while the other is
// connected, disconnected or destroyed on another. So neither reads the
// other's address itself: it asks for a reference (linkedController(),
// linkedProcessor()), taken under the registry's lock, which keeps the other
// side alive while it is held:
//
//     if (auto controller = linkedController()) controller->hostOperationBegan();
//
// A reference serves the call it was taken for. The last one destroys its
// object on the thread that drops it, whose destructor takes the registry's
// lock: none is dropped under that lock. No block of the audio thread asks
// for one.
#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include "core/ProcessorWords.h"
#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {

class Controller;
class ProcessorLink;

// The reference count of either side (their addRef and release count here).
// The link takes a reference to the other side only while its count has not
// reached zero: an object at zero is being destroyed, though the registry
// still names it until its destructor drops it, and is never revived.
class LinkCounted {
public:
    uint32 addReference() { return static_cast<uint32>(references.fetch_add(1, std::memory_order_relaxed) + 1); }
    // Destroys the object when the count reaches zero.
    uint32 releaseReference();
    // Adds a reference unless the count has reached zero; false then.
    bool tryAddReference();

protected:
    LinkCounted() = default;
    virtual ~LinkCounted() = default;

private:
    // The count while the object is destroyed: a reference taken and dropped
    // by its destructor neither revives it nor destroys it again.
    static constexpr int32 kDestroying = -(1 << 20);
    std::atomic<int32> references{1};
};

// A reference to one side of the link, or null; the object lives while the
// reference is held.
template <typename T>
class LinkedRef {
public:
    LinkedRef() = default;
    LinkedRef(LinkedRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    LinkedRef(const LinkedRef&) = delete;
    LinkedRef& operator=(const LinkedRef&) = delete;
    LinkedRef& operator=(LinkedRef&&) = delete;
    ~LinkedRef() {
        if (object) object->releaseReference();
    }

    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    friend class ProcessorLink;
    // Takes a reference to `linked` (under the registry's lock), or holds
    // null when there is none or it is being destroyed.
    explicit LinkedRef(T* linked) : object(linked && linked->tryAddReference() ? linked : nullptr) {}
    T* object = nullptr;
};

// The processor's end of the link (the processor derives it).
class ProcessorLinkEnd : public LinkCounted {
public:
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
    // until a block could have brought it (the next block to start), and
    // marks a latency change when that moves the figure. Lock-free: the
    // user-interface thread calls it.
    virtual void expectHostValue(ParamID id, double normalized) = 0;
    // How many blocks the host has had processed so far (any thread).
    virtual uint64 blocksProcessed() const = 0;

    // What the processor plays of an id now (plain; not a number for an
    // unknown id), each value one atomic word, whichever thread reads it.
    virtual double playing(int32 id) const = 0;
    // The number of the last block whose parameter changes the processor
    // has applied (0 before any): a value handed to the controller when
    // blocksProcessed() read B has been brought, or not, once this reaches
    // B + 1.
    virtual uint64 blocksApplied() const = 0;
    // The stamp of the last value the processor applied on its own (a
    // program, a restored state, a setting's message), from one rising
    // sequence for the module (0: none): what goes out in output parameter
    // changes, which a host that reads none learns only by reading the
    // values again.
    virtual uint64 ownChanges() const = 0;
    // The stamp of the last of them that had gone out, at the last block,
    // in output parameter changes the host passed (a host that passes none
    // hears none).
    virtual uint64 ownChangesHeard() const = 0;
    // Whether the host passed a place for output changes with its last block.
    virtual bool hostTakesOutputChanges() const = 0;

    // The linked controller, kept alive while the result is held; null when
    // there is none. Never from a block of the audio thread (a lock).
    LinkedRef<Controller> linkedController() const;

private:
    friend class ProcessorLink;
    Controller* peer = nullptr;  // under the registry's lock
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

    // A reference to the other side of a link, null when there is none.
    static LinkedRef<Controller> controllerOf(const ProcessorLinkEnd& processor);
    static LinkedRef<ProcessorLinkEnd> processorOf(const Controller& controller);

    // Hands the linked controller, if any, the processor's bus and status
    // words where it has none yet; with `processing`, marks that processing
    // has started. The words stay the controller's until the link goes.
    static void handOverWords(const ProcessorLinkEnd& processor, const Tolmer::BusFlagsWord* busFlags,
                              const Tolmer::StatusWord* status, bool processing);

private:
    // The caller holds the registry's lock.
    static void breakPair(ProcessorLinkEnd* processor, Controller* controller);
};

}  // namespace Vst
}  // namespace Steinberg
