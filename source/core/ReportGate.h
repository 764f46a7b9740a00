// The report gate: what the controller owes the host (the values the
// processor plays where the controller holds others, a reread after a
// program change of the host's, a latency change the processor noticed) and
// when it may go.
//
// The host is called only from the user-interface thread, never from inside
// its state restores (Ardour 7.3 holds a lock there that its handling of the
// call waits on) nor from inside a send of ours (the host calls back while it
// handles one). What sends:
// - the controller's own timer, where one runs (a host's run loop on Linux,
//   a timer window of the controller's own on Windows, a timer of ours on
//   the host's GLib main loop), and each open editor's timer, on its
//   frame's run loop;
// - where neither runs, the host's own calls for its display, on its
//   user-interface thread: a request for a view, a request for a value's
//   text or a value's conversion for display.
//
// The controller follows what the processor plays. A value handed to the
// controller (by the host, by the user in the editor, by a program change
// or a state of the host's) is provisional until a block could have brought
// it to the processor: the next block to start after it. Then what the
// processor plays wins, whatever brought it (the block's input changes, or
// the processor on its own: a program, a restored state, a setting's
// message, all of which also go out in the block's output parameter
// changes), and where the controller held another value the host is asked
// to read every value again. No value is judged by whether it equals an
// older one.
//
// Whichever thread a call comes from, the gate's state (whether a restore
// is under way and since which block, which channels run, whether our own
// call runs) is one word changed atomically; each id's provisional mark is
// one atomic word.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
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
// may tick inside a host's restore where the host pumps its messages there:
// it waits, as the display calls do.
enum class ReportCaller : uint8_t {
    kHostRunLoopTimer,
    kOurTimer,
    kEditorTimer,
    kViewRequest,
    kTextRequest,
    kValueConversion
};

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
        // What the processor plays of an id now, as the controller's
        // normalized value (not a number for an id the controller has no
        // parameter of, or with no processor linked).
        virtual double playing(int32_t id) = 0;
        // The number of the last block whose changes the processor applied,
        // and the stamp of the last value it applied on its own (rising,
        // unique to the module: another processor's never equals it).
        virtual uint64_t blocksApplied() = 0;
        virtual uint64_t ownChanges() = 0;
        // The stamp of the last of those that had gone out, at the last
        // block, in output changes the host passed (none where it passes
        // none: Qtractor).
        virtual uint64_t ownChangesHeard() = 0;
        // Whether the host passed a place for output changes with its last
        // block (it hears the next block's).
        virtual bool hostTakesOutputChanges() = 0;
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

    // --- The host's state restores of the processor (any thread): one
    // began, with `blocks` blocks processed so far. Ardour 7.3 asks for values' texts and conversions inside its
    // restore of a preset file and of a session, under its lock, and
    // processes no block while it holds it: the display calls and our own
    // timers send only once a block was processed since, or a view was
    // asked for (made only outside its operations), or a timer of ours
    // ticked from the outermost turn of the host's loop
    // (hostOperationEnded). One the host makes inside our send, on the
    // user-interface thread (Qtractor's write-back as it handles a
    // restart), has ended when the send returns. While a restore's call is
    // under way on any thread (restoreCallBegan to restoreCallEnded), nothing is
    // sent.
    void hostOperationBegan(uint64_t blocks);
    void hostOperationEnded() { state.fetch_and(~kOperation); }
    bool hostOperationUnderWay() const;
    void restoreCallBegan() { restoreCalls.fetch_add(1); }
    void restoreCallEnded() { restoreCalls.fetch_sub(1); }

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

    // --- Values (any thread). The controller was handed a value of `id`
    // with `blocks` blocks processed so far: provisional until the block
    // after them has applied its changes.
    void handed(int32_t id, uint64_t blocks);
    bool provisional(int32_t id, uint64_t blocksApplied) const;
    // The host changed the program through the controller (its values are
    // handed, and provisional): it reads every value again at a send; a
    // state it hands the controller after that settles the values, and it
    // reads them itself.
    void owesReread() { rereadOwed.store(true); }
    void controllerStateSet() {
        rereadOwed.store(false);
        readProvisional.store(0);
    }
    // Drops what the controller owes (the controller is going).
    void dropAll();

    // --- Deciding and sending.
    // Admits `caller` to send now, or not (false), with `blocks` blocks
    // processed so far: never from another thread than the user-interface
    // thread, nor inside a flush or a restore's call. It may end the host's
    // restore: a text request or a conversion does once a block was
    // processed since it began, a view request always does.
    bool admit(ReportCaller caller, uint64_t blocks);
    // Sends what waits, where a handler hears it: the controller takes what
    // the processor plays of every id whose value is not provisional, the
    // host is asked once to read every value again where one moved or a
    // program of its own is owed, then told the latency where it differs
    // from what it knows.
    void flush(Target& target);

private:
    // Ends the host's restore once a block was processed since it began,
    // with `blocks` processed so far; true while it still holds.
    bool endOperationUnlessHeld(uint64_t blocks);
    bool restoreCallUnderWay() const { return restoreCalls.load() > 0; }

    // The gate's state, one word: the flags, the editor timers and our own
    // calls counted, and the blocks processed when the host's restore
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
    std::atomic<uint64_t> state{0};
    std::atomic<int> restoreCalls{0};

    // Per id: the number of the block that can bring the value handed last
    // (0: none handed).
    std::array<std::atomic<uint64_t>, kNumParameters> bringingBlock{};
    // A reread owed, and whether a send has passed it by once.
    std::atomic<bool> rereadOwed{false};
    std::atomic<bool> rereadWaited{false};
    // The block that brings the provisional values the host was last asked
    // to read (0: none).
    std::atomic<uint64_t> readProvisional{0};
    // The processor's own changes counted at the last flush.
    std::atomic<uint64_t> ownSeen{0};
};

}  // namespace Tolmer
