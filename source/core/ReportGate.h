// The report gate: what waits for the host on the controller's side (the
// values of a host's program change, the changes the processor applied, a
// latency change the processor noticed) and when it may go.
//
// The host is called only from the user-interface thread, never from inside
// one of its own operations (a state restore, a program change, a set-up, an
// activation: it may hold a lock there that its handling of the call waits
// on) and never from inside a send of ours (the host calls back while it
// handles one). What sends:
// - the controller's own timer, where one runs (a host's run loop on Linux,
//   a timer window of the controller's own on Windows), and each open
//   editor's timer, on its frame's run loop;
// - where neither runs, the host's own calls for its display, on its
//   user-interface thread: a request for a view (made only outside its
//   operations), a request for a value's text or a value's conversion for
//   display (made also inside some hosts' restores: these wait, from the
//   start of an operation, until the host has had a block processed or
//   asked for a view).
//
// Whichever thread a call comes from, the gate's state (whether a host
// operation is under way and since which block, which channels run, whether
// our own call runs) is one word changed atomically, and what waits is kept
// in one table under the gate's own lock, never held while the host is
// called.
//
// The controller follows what the processor applies: each change the
// processor makes (from a block, a factory preset, a restored state) is
// stamped with its clock, and the flush sets the controller to every change
// it has not yet seen, unless the controller holds a newer value of the id
// (one the host or the user set when the clock had reached that stamp, or a
// program change of the host's made then), and has the host read every
// value again where one moved. What waits besides, per id: the values of a
// host's program change not yet told.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "params/ParameterDefinitions.h"

namespace Tolmer {

// The channel that sends (see above): the controller's timer where one runs
// (on the host's run loop, or one of ours), else an open editor's, else the
// display calls.
enum class ReportChannel : uint8_t { kControllerTimer, kEditorTimer, kDisplayCalls };

// What asks the gate to let what waits go. kHostRunLoopTimer is the
// controller's timer on the run loop the host offers; kOurTimer the
// controller's timer of our own making on the host's user-interface thread
// (a timer window on Windows, a source on the host's main context), which
// may tick inside a host operation where the host pumps its messages there:
// it waits, as the display calls do.
enum class ReportCaller : uint8_t {
    kHostRunLoopTimer,
    kOurTimer,
    kEditorTimer,
    kViewRequest,
    kTextRequest,
    kValueConversion
};

// Where the controller's value of an id came from, as the table keeps it.
// kHandedBack: the host handed back the value the id held before a restore
// or a factory preset changed it; the controller takes what the processor
// plays at the next flush.
enum class ValueSource : uint8_t { kNone, kProgram, kHost, kUser, kHandedBack };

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
        // What the processor applied with a stamp above `since`: each id's
        // last change, as the controller's normalized value (not a number
        // for an id the controller has no parameter of). Returns the count.
        struct Played {
            int32_t id;
            double value;
            uint64_t stamp;
        };
        virtual size_t playedSince(uint64_t since, std::array<Played, kNumParameters>& played) = 0;
        // What the processor plays of an id now, as the controller's
        // normalized value (not a number as above).
        virtual double playing(int32_t id) = 0;
        // The processor's change clock now (0 unlinked): the changes stamped
        // below it are complete, those stamped with it may still come.
        virtual uint64_t changeClock() = 0;
        // Whether a component handler hears what is sent: without one,
        // nothing is sent, taken or marked as told.
        virtual bool hostListens() const = 0;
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

    // --- Channels (user-interface thread): the controller's timer runs or
    // not; editor timers are counted, one per open editor.
    void controllerTimerRuns(bool runs);
    void editorTimerStarted();
    void editorTimerStopped();
    ReportChannel channel() const;

    // --- The host's operations (any thread): a state restore, a program
    // change, a set-up or an activation began, with `blocks` blocks processed
    // so far. A new instance is being set up until then. One the host makes
    // inside our send, on the user-interface thread (a reactivation as it
    // handles a latency restart), has ended when the send returns.
    void hostOperationBegan(uint64_t blocks);
    bool hostOperationUnderWay() const;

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
    bool insideOwnCall() const;

    // --- What waits (any thread). `clock` is the processor's change clock
    // (ProcessorLinkEnd::changeClock) when the value was set.
    // A program change of the host's set `id` from `before` to `program`
    // (the controller holds the program's value).
    void holdProgramValue(int32_t id, double before, double program, uint64_t clock);
    // The host handed the controller a value: newer than what the processor
    // applied up to `clock`, unless it hands back, at the precision hosts
    // keep (float), what the id held before a program change not yet told,
    // or before the processor's last change of it when a restored state or
    // a factory preset made that change (`restoredBefore`: that value,
    // normalized, where the host has handed the id nothing since). A value
    // handed back has the controller take what the processor plays.
    void hostSetValue(int32_t id, double value, uint64_t clock, std::optional<double> restoredBefore);
    // The user's own edit (the editor's): newer than what waits for the id.
    void userEdited(int32_t id, double value, uint64_t clock);
    // The host handed the controller a whole state: it settles every value
    // the controller holds, and the host reads them itself (no program
    // waits any more).
    void controllerStateSet() { dropAll(); }
    // When the host or the user last set the id (0: never since the table
    // was cleared), and whether a value of theirs or a program's is newer
    // than a processor's change stamped `stamp`.
    uint64_t hostSetAt(int32_t id);
    bool controllerHoldsNewer(int32_t id, uint64_t stamp);
    // The host handed the id back (kHandedBack) and no flush has followed.
    bool handedBack(int32_t id);
    // The stamp up to which a flush has followed the processor's changes
    // (it follows those of the clock's current stamp again at the next).
    uint64_t followedUpTo() const { return followed.load(); }
    // Drops everything that waits (the controller is going).
    void dropAll();

    // --- Deciding and sending.
    // Admits `caller` to send now, or not (false), with `blocks` blocks
    // processed so far: never from another thread than the user-interface
    // thread, nor inside a flush. It may end the host's operation: a text
    // request or a conversion does once a block was processed since it
    // began, a view request always does.
    bool admit(ReportCaller caller, uint64_t blocks);
    // Sends what waits, each once, where a handler hears it: the
    // processor's changes followed and the program's values set, one
    // request to read every value again for both, then the latency where it
    // differs from what the host knows.
    void flush(Target& target);

private:
    // Ends the host's operation once a block was processed since it began,
    // with `blocks` processed so far; true while it still holds.
    bool endOperationUnlessHeld(uint64_t blocks);

    // The gate's state, one word: the flags, the editor timers and our own
    // calls counted, and the blocks processed when the host's operation
    // began (its low bits).
    static constexpr uint64_t kOperation = 1u << 0;
    static constexpr uint64_t kInFlush = 1u << 1;
    static constexpr uint64_t kTimerRuns = 1u << 2;  // the controller's timer
    static constexpr int kEditorTimersShift = 8;
    static constexpr int kOwnCallsShift = 16;
    static constexpr int kBlocksShift = 24;
    static constexpr uint64_t kCountMask = 0xFF;
    static constexpr uint64_t kBlocksMask = (uint64_t{1} << (64 - kBlocksShift)) - 1;
    static uint64_t blocksField(uint64_t blocks) { return (blocks & kBlocksMask) << kBlocksShift; }
    static uint64_t editorTimers(uint64_t word) { return (word >> kEditorTimersShift) & kCountMask; }
    static uint64_t ownCalls(uint64_t word) { return (word >> kOwnCallsShift) & kCountMask; }
    // Applies `change` to the word atomically; returns the word it changed.
    template <typename F>
    uint64_t update(F change) {
        uint64_t word = state.load();
        while (!state.compare_exchange_weak(word, change(word))) {
        }
        return word;
    }

    std::atomic<std::thread::id> uiThread{};
    // A new instance counts as being set up until a block or a view request.
    std::atomic<uint64_t> state{kOperation};

    struct Entry {
        ValueSource source = ValueSource::kNone;
        double value = 0.0;
        double before = 0.0;  // a program's: the value the host knew before it
        uint64_t clock = 0;   // the processor's change clock when set
    };
    static bool newerThan(const Entry& entry, uint64_t stamp) {
        return entry.source != ValueSource::kNone && entry.source != ValueSource::kHandedBack && entry.clock >= stamp;
    }

    std::mutex waitingLock;
    std::array<Entry, kNumParameters> table{};
    // A program's value, or a value handed back, waits.
    std::atomic<bool> anyWaiting{false};
    std::atomic<uint64_t> followed{0};
};

}  // namespace Tolmer
