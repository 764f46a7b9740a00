// The report gate: what waits for the host on the controller's side (the
// values of a host's program change, the values of a state the processor
// restored, a latency change the processor noticed) and when it may go.
//
// The host is called only from the user-interface thread, never from inside
// one of its own operations (a state restore, a program change, a set-up, an
// activation: it may hold a lock there that its handling of the call waits
// on) and never from inside a send of ours (the host calls back while it
// handles one). What sends:
// - the controller's own timer, where one runs (a host's run loop on Linux,
//   a timer window of the controller's own on Windows), and the open
//   editor's timer, on its frame's run loop;
// - where neither runs, the host's own calls for its display, on its
//   user-interface thread: a request for a view (made only outside its
//   operations), a request for a value's text or a value's conversion for
//   display (made also inside some hosts' restores: these wait, from the
//   start of an operation, until the host has had a block processed or
//   asked for a view).
//
// Whichever thread a call comes from, the gate's state is either the
// user-interface thread's alone or atomic, and what waits is kept under the
// gate's own lock, never held while the host is called.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "core/ComponentState.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

// The channel that sends (see above): the timers where one runs, else the
// display calls.
enum class ReportChannel : uint8_t { kOwnTimer, kEditorTimer, kDisplayCalls };

// What asks the gate to let what waits go. kOwnTimer is a timer on the run
// loop the host offers; kPrivateTimer one of our own making on the host's
// user-interface thread (a timer window on Windows, a source on the host's
// main context), which may tick inside a host operation where the host
// pumps its messages there: it waits, as the display calls do.
enum class ReportCaller : uint8_t { kOwnTimer, kPrivateTimer, kEditorTimer, kViewRequest, kTextRequest, kValueConversion };

class ReportGate {
public:
    // What a flush sets on the controller's side and tells the host.
    class Target {
    public:
        virtual ~Target() = default;
        // The controller's normalized value of an id, and setting it as the
        // controller's own call (an open editor follows).
        virtual double value(int32_t id) const = 0;
        virtual void setValue(int32_t id, double normalized) = 0;
        // Takes a restored state's values; true when one differed.
        virtual bool takeState(const StateValues& values) = 0;
        // The latency the processor runs, when a change of it was noticed
        // since the last call (the mark is taken).
        virtual std::optional<uint32_t> takeLatencyChange() = 0;
        // What the host knows of the latency: what it last read or was
        // told (-1 when neither); and telling it.
        virtual int64_t latencyHostKnows() const = 0;
        virtual void latencyTold(uint32_t figure) = 0;
        // Calls the host's restartComponent (its RestartFlags); false
        // without a handler.
        virtual bool restart(int32_t flags) = 0;
    };

    // --- The user-interface thread: the thread of the host's calls for its
    // user interface (setComponentHandler, createView) and of the run loop's
    // timers.
    void userInterfaceThreadIs(std::thread::id id) { uiThread.store(id); }
    bool onUserInterfaceThread() const { return std::this_thread::get_id() == uiThread.load(); }

    // --- Channels (user-interface thread).
    void ownTimerRuns(bool runs) { ownTimer = runs; }
    void editorTimerRuns(bool runs) { editorTimer = runs; }
    ReportChannel channel() const {
        return ownTimer ? ReportChannel::kOwnTimer : editorTimer ? ReportChannel::kEditorTimer : ReportChannel::kDisplayCalls;
    }

    // --- The host's operations (any thread): a state restore, a program
    // change, a set-up or an activation began, with `blocks` blocks processed
    // so far. A new instance is being set up until then. One the host makes
    // inside our send, on the user-interface thread (a reactivation as it
    // handles a latency restart), has ended when the send returns.
    void hostOperationBegan(uint64_t blocks);
    bool hostOperationUnderWay() const { return operationUnderWay.load(); }

    // --- Our own calls into the controller (user-interface thread): while one
    // runs, the host's calls it leads to (an open editor's conversions) are no
    // host's, and a value set is our own, not the host's.
    class OwnCall {
    public:
        explicit OwnCall(ReportGate& gate);
        ~OwnCall();
        OwnCall(const OwnCall&) = delete;
        OwnCall& operator=(const OwnCall&) = delete;
        // True for the outermost call of the user-interface thread, or any
        // call of another thread: the host's own.
        bool hostsCall() const { return outermost; }

    private:
        ReportGate& gate;
        bool counted;
        bool outermost;
    };
    bool insideOwnCall() const { return ownCalls.load(std::memory_order_relaxed) > 0; }

    // --- What waits (any thread).
    // A program change of the host's set `id` from `before` to `program`.
    void holdProgramValue(int32_t id, double before, double program);
    // The host handed the controller a value: newer than a program's before
    // the flush, unless it is the value the id had before the program change
    // (a host hands back what it knew right after its own program change).
    void hostSetValue(int32_t id, double value);
    // The user's own edit (the editor's) settles its id.
    void userEdited(int32_t id);
    // The host handed the controller a whole state: it settles every value,
    // and the host reads them itself (nothing waits any more).
    void controllerStateSet() { dropAll(); }
    // The processor restored a state: the controller takes its values at its
    // next call on the user-interface thread, and the host is asked to read
    // them again, where the host does not hand the controller the state
    // itself (controllerStateSet drops them). Drops what a program change
    // before it held.
    void processorRestored(const StateValues& values);
    // Takes waiting restored values (user-interface thread, outside our own
    // calls); cheap when none wait.
    void takeRestoredValues(Target& target);
    // Drops everything that waits (the controller is going).
    void dropAll();

    // --- Deciding and sending.
    // Whether `caller` may send now, with `blocks` blocks processed so far:
    // never from another thread than the user-interface thread, nor inside
    // a flush; a text request or a conversion after the host's operation
    // ends it once a block was processed since; a view request ends it.
    bool maySend(ReportCaller caller, uint64_t blocks);
    // Sends what waits, each once: the restored values taken, the program's
    // values set, one request to read every value again for both, then the
    // latency where it differs from what the host knows.
    void flush(Target& target);

private:
    // Whether the host's operation still holds, with `blocks` processed so
    // far; ends it once a block was processed since it began.
    bool operationHolds(uint64_t blocks);

    std::atomic<std::thread::id> uiThread{};
    bool ownTimer = false;
    bool editorTimer = false;
    std::atomic<bool> operationUnderWay{true};
    std::atomic<uint64_t> blocksAtOperation{0};
    std::atomic<int32_t> ownCalls{0};
    std::atomic<bool> inFlush{false};

    std::mutex waitingLock;
    // Ids a program change set and the host has not been asked to read: the
    // program's values, and those the ids had before it.
    std::bitset<kNumPresetColumns> programIds;
    std::array<double, kNumPresetColumns> programValues{};
    std::array<double, kNumPresetColumns> valuesBefore{};
    std::atomic<bool> programWaiting{false};
    std::optional<StateValues> restored;
    std::atomic<bool> restoredWaiting{false};
    // Restored values were taken: the host reads every value again.
    bool valuesToReread = false;
};

}  // namespace Tolmer
