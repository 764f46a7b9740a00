// A small VST3 host for the tests: loads the built bundle the way a host
// does (dlopen and ModuleEntry, or LoadLibraryW and InitDll; GetPluginFactory), creates and connects a
// processor and a controller through the SDK's hosting classes, and drives
// them with set-ups, bus arrangements, blocks, parameter changes and state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "support/FakeRunLoop.h"
#if !defined(_WIN32)
#include "support/FakePlugFrame.h"

struct _XDisplay;
#endif

namespace TestHost {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The bundle's binary in the build tree (Tolmer.vst3/Contents/<arch>/Tolmer.so).
std::string bundleBinaryPath();

// A loaded module.
class Module {
public:
    explicit Module(const std::string& path = bundleBinaryPath());
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return factory_ != nullptr; }
    const std::string& error() const { return error_; }
    IPluginFactory* factory() const { return factory_; }
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    IPluginFactory* factory_ = nullptr;
    std::string error_;
};

// Records what the plug-in tells the host.
class ComponentHandler : public IComponentHandler {
public:
    struct Edit {
        ParamID id;
        ParamValue value;
    };
    std::vector<Edit> edits;
    std::vector<int32> restarts;
    int32 beginEdits = 0;
    int32 endEdits = 0;
    // Every begin, edit and end in order, as "begin 80", "perform 80",
    // "end 80": the gestures as the host sees them.
    std::vector<std::string> gestures;
    // Called with each edit once it is recorded (the host passing it on).
    std::function<void(ParamID, ParamValue)> passEdit;
    // A host told that the latency changed reads it again: how it reads it,
    // and what it read at each such request.
    std::function<uint32()> readLatency;
    std::vector<uint32> latencies;
    // Called first in every call of the plug-in's into the handler, with
    // the call's name (the host checks where it is called from).
    std::function<void(const char*)> called;
    // Called after a latency restart was recorded (the host reactivates).
    std::function<void()> latencyRestarted;
    // Called after a restart for changed values was recorded (the host
    // reads every value again).
    std::function<void()> valuesRestarted;

    tresult PLUGIN_API beginEdit(ParamID id) override {
        if (called) called("beginEdit");
        ++beginEdits;
        gestures.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
        if (called) called("performEdit");
        edits.push_back({id, value});
        gestures.push_back("perform " + std::to_string(id));
        if (passEdit) passEdit(id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        if (called) called("endEdit");
        ++endEdits;
        gestures.push_back("end " + std::to_string(id));
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        if (called) called("restartComponent");
        restarts.push_back(flags);
        if ((flags & kLatencyChanged) && readLatency) latencies.push_back(readLatency());
        if ((flags & kLatencyChanged) && latencyRestarted) latencyRestarted();
        if ((flags & kParamValuesChanged) && valuesRestarted) valuesRestarted();
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    // The host's run loop, offered through the handler when set (Linux),
    // and how often the plug-in asked the handler for one.
    FUnknown* runLoop = nullptr;
    int32 runLoopQueries = 0;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// A host context that cannot create message objects.
class HostWithoutMessages : public HostApplication {
public:
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;
};

// Stands between processor and controller, as a host's connection does:
// forwards every message to the other side and records its id.
class ConnectionProxy final : public IConnectionPoint {
public:
    explicit ConnectionProxy(IConnectionPoint* source) : source(source) {}
    tresult PLUGIN_API connect(IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
    tresult PLUGIN_API notify(IMessage* message) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // How many messages with this id went through.
    int32 count(const std::string& id) const;
    std::vector<std::string> messages;
    // Replaces the integer attribute "Controller" of "Address" messages on
    // the way through (a host that moves the controller to another process).
    bool rewriteAddress = false;
    int64 rewrittenAddress = 0;

    IConnectionPoint* source;
    IConnectionPoint* destination = nullptr;
};

// Parameter changes of one block, held in fixed storage (no allocation while
// a block runs).
class ParameterChanges : public IParameterChanges {
public:
    static constexpr int32 kMaxQueues = 128;
    static constexpr int32 kMaxPoints = 8;

    void clear() { used = 0; }
    // Adds a point to the queue of the id (created on first use).
    void add(ParamID id, ParamValue value, int32 offset = 0);

    int32 PLUGIN_API getParameterCount() override { return used; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue : public IParamValueQueue {
    public:
        ParamID id = 0;
        int32 count = 0;
        std::array<int32, kMaxPoints> offsets{};
        std::array<ParamValue, kMaxPoints> values{};
        ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return count; }
        tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override;
        tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override;
        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };
    std::array<Queue, kMaxQueues> queues;
    int32 used = 0;
};

// Buffers and the ProcessData record of one bus pair.
template <typename T>
struct AudioBlock {
    AudioBlock(int32 inChannels, int32 outChannels, int32 samples);
    void fillInput(T value);
    // Sets every input sample from a function of (channel, index).
    template <typename F>
    void generate(F f) {
        for (size_t c = 0; c < in.size(); ++c)
            for (size_t i = 0; i < in[c].size(); ++i) in[c][i] = f(static_cast<int32>(c), static_cast<int32>(i));
    }
    bool outputIsFinite() const;
    T outputPeak() const;

    std::vector<std::vector<T>> in, out;
    std::array<T*, 8> inPtr{}, outPtr{};
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};
};

// What the host does with the edits that the controller sends it.
enum class HostEdits {
    kRecorded,         // recorded only: a test hands the processor its changes itself
    kPassedOn,         // every edit reaches the processor in the next block
    kAutomatableOnly,  // edits of parameters without kCanAutomate are dropped, as some hosts do
};

// How the host treats its own calls into the plug-in.
enum class HostLocking {
    // Holds nothing across its calls; the plug-in may call back from
    // anywhere on the user-interface thread.
    kNone,
    // As Ardour does: holds a lock across its program change through the
    // program parameter, its state restore (setState, setComponentState),
    // its set-ups and its activation, and its restartComponent of a latency
    // change deactivates and reactivates the processor under that lock. A
    // call into the component handler while the lock is held, or from
    // inside any call the host is making into the plug-in, fails the test
    // (such a host would hang or recurse); calls the host makes for its
    // display (getParamStringByValue) are the exception, where the host
    // offers no run loop.
    kLocked,
};

// Where the host offers its run loop (Linux; a Windows host offers none).
// kGlibMainContext offers none either, and runs GLib's default main context
// on its user-interface thread, as GTK hosts do (Linux): the thread holds
// the context while the host lives, and its idle() iterates it.
enum class HostRunLoop { kContext, kHandler, kNone, kGlibMainContext };

// Every test host locks as Ardour does unless a test asks otherwise: each
// host-facing test then also shows that the plug-in never calls back from
// inside the host's calls.
struct HostKind {
    HostLocking locking = HostLocking::kLocked;
    HostRunLoop runLoop = HostRunLoop::kContext;
    bool makesMessages = true;
    // The name the host context gives (the SDK's own where null).
    const char* name = nullptr;
};

// One processor and its controller, created through the factory and connected.
class Plugin {
public:
    explicit Plugin(const Module& module, bool hostMakesMessages = true);
    Plugin(const Module& module, HostKind kind);
    // The same from a factory in this program: the objects are then its own
    // (a test can reach the controller's editor through them).
    explicit Plugin(IPluginFactory* factory, bool hostMakesMessages = true);
    Plugin(IPluginFactory* factory, HostKind kind);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool ok() const { return component && processor && controller; }

    tresult setup(double rate, int32 sampleSize = kSample32, int32 maxBlock = 512);
    tresult arrange(SpeakerArrangement in, SpeakerArrangement out);
    // setActive(true) then setProcessing(true).
    tresult start();
    // A host's usual start, linked and processing: the controller receives
    // the state, the processor learns stereo buses, then set-up and start.
    // kResultOk, or the first call's failure.
    tresult startLinked(double rate = 48000.0, int32 sampleSize = kSample32, int32 maxBlock = 512);
    void stop();

    template <typename T>
    tresult process(AudioBlock<T>& block, IParameterChanges* changes = nullptr, ProcessContext* context = nullptr);

    // Runs silent-input blocks until the chain has settled (fades done).
    template <typename T>
    void run(AudioBlock<T>& block, int32 blocks, IParameterChanges* changes = nullptr);

    std::vector<uint8_t> state();
    tresult setState(const std::vector<uint8_t>& bytes);
    // Hands the processor's state to the controller, as a host does after loading.
    tresult syncController();
    // A state restore as a host makes it: the processor's state, then the
    // controller's component state, then (as Ardour does) a read of every
    // parameter value and, still under the lock, each value converted for
    // its display.
    tresult restore(const std::vector<uint8_t>& bytes);
    // The same with the host's message loop turned inside it, under its
    // lock, until the controller's timer has fired (a Windows host's
    // progress loop while it loads a project).
    tresult restorePumping(const std::vector<uint8_t>& bytes);
    // The same after handing the controller a program change, as Ardour
    // restores a session whose plug-in was last set to a program.
    tresult restore(const std::vector<uint8_t>& bytes, int32 program);
    // A program change through the program-change parameter: the controller
    // is handed the value at once, the processor with the next block.
    tresult selectProgram(int32 program);
    // A parameter value the host sets (its own control, automation): handed
    // to the controller at once and to the processor with the next block (a
    // value set lazily before it, not yet polled, is no longer handed).
    tresult setParam(ParamID id, ParamValue value);

    // The host's user-interface thread goes idle and its event loop turns:
    // the plug-in's timers fire (on Linux the fake run loop's clock moves on
    // by `ms`; on Windows the thread's messages are handled until the
    // controller's timer has fired).
    void idle(uint32_t ms = 200);
#if !defined(_WIN32)
    // A host of kGlibMainContext: its main loop turns until `done` holds
    // (checked after each dispatch), or, where it never does, for a bound
    // of seconds (a guard against a hang, not a wait for anything). True
    // when `done` held.
    bool iterateMainContextUntil(const std::function<bool()>& done, unsigned boundSeconds = 20);
#endif
    // The host's display redraws: it asks the text of every parameter's value.
    void redraw();
    // The host asks for the plug-in's view to learn whether it has an
    // editor, and releases it (Ardour does whenever it builds a mixer strip's
    // or a plug-in's menu).
    void askForEditor();
    // The latency the host uses: what it read last, at an activation (as
    // Ardour reads it right after) or when told of a change.
    uint32 hostLatency() const { return latencyRead; }
    // Windows: the controller's report-timer window made as it was created
    // (an HWND; null where none was seen).
    void* reportTimerWindow() const { return timerWindow; }
    // Calls into the handler that the host refused (see HostLocking).
    const std::vector<std::string>& refusedCalls() const { return refused; }

    // What the host does with the controller's edits from now on (recorded
    // only until this is called).
    void passEdits(HostEdits mode);
    // A host that answers every restart, after what it does for it already,
    // by writing the processor's state back: getState, then setState on the
    // processor alone, under its lock (Qtractor does).
    void writeStateBackAtRestarts();

    // A value the host sends the processor alone, with the next block.
    void queue(ParamID id, ParamValue value);
    // Whether a value of the id waits for the next block.
    bool queued(ParamID id);
    // A value the host hands the controller at its next poll() alone (the
    // processor told it: Ardour's shadow value from a block's output
    // changes).
    void handAtNextPoll(ParamID id, ParamValue value);
    // Called after each block with each of its output parameter changes (the
    // last point of each queue); a host that reads none leaves it empty,
    // and passes the processor no place for them.
    std::function<void(ParamID, ParamValue)> outputChange;
    // The output changes of the last block.
    ParameterChanges outputs;

    // A host that keeps the controller in step lazily (as Ardour does with
    // values from its generic controls, its bypass button, automation or
    // scripts): the value goes to the processor with the next block, and to
    // the controller only at the next poll().
    void setLazily(ParamID id, ParamValue value);
    // The host's display looks at the plug-in: hands the controller each
    // value set lazily since the last poll and converts it to its plain
    // form for display, then reads every parameter.
    void poll();

    // A message with this id from the host's context, to send either side.
    IPtr<IMessage> createMessage(const char* id);

    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> processorPoint;
    IPtr<IConnectionPoint> controllerPoint;
    // Messages from the controller to the processor, and back.
    std::unique_ptr<ConnectionProxy> toProcessor;
    std::unique_ptr<ConnectionProxy> toController;
    // Drops the connection as a host does before it destroys the objects.
    void disconnect();
    ComponentHandler handler;
    // The SDK's host context does not count references: the plug-in owns it.
    std::unique_ptr<HostApplication> host;

    HostKind kind;
#if !defined(_WIN32)
    FakeRunLoop runLoop;
#endif

private:
    // The block's changes with the edits passed on since the last block put
    // first (the block's own come after them).
    IParameterChanges* withPassedEdits(IParameterChanges* changes);
    void create(IPluginFactory* factory);
    void checkHandlerCall(const char* call);
    void reactivate();
    uint32 readLatency();
    // What a host does for a restart for changed values (as Ardour does,
    // under its lock): reads every value, converts each for its display,
    // and hands the processor those values with the next block; its
    // controls hold them (no value set lazily is handed to the controller
    // after it).
    void rereadValues();
    // A call of the host's into the plug-in: counted while it runs, and,
    // for the kinds of call a locking host makes under its lock, the lock held.
    class Call {
    public:
        Call(Plugin& plugin, bool underLock);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Plugin& plugin;
        bool took;
    };
    int32 callDepth = 0;
    bool lockHeld = false;
    bool displayCall = false;
    std::vector<std::string> refused;

    bool active = false;
    uint32 latencyRead = 0;
    // Windows: the controller's report-timer window, seen made (an HWND).
    void* timerWindow = nullptr;
    HostEdits hostEdits = HostEdits::kRecorded;
    std::map<ParamID, int32> parameterFlags;
    std::mutex passedLock;
    std::vector<std::pair<ParamID, ParamValue>> passed;  // the last value of each id
    std::vector<std::pair<ParamID, ParamValue>> lazy;    // for the controller at the next poll
    ParameterChanges blockChanges;
};

// A memory stream over bytes (copied).
#if !defined(_WIN32)
// A host's editor window on X11: a top-level window on a display connection
// of its own, which the host gives the plug-in's view as its parent, and the
// plug-in frame whose run loop the host turns (the registered descriptors
// polled, timers on a clock that each turn moves 16 ms on). Needs a DISPLAY.
//
// Two ways of embedding: the plain one only gives the parent window (as
// Ardour does); the XEmbed one also watches the parent's children and, in
// embed(), does what Steinberg's sample host does after `attached`: reads
// the child's _XEMBED_INFO (no embedding without it), sends
// XEMBED_EMBEDDED_NOTIFY, maps the child as its XEMBED_MAPPED flag asks,
// then sends XEMBED_WINDOW_ACTIVATE and XEMBED_FOCUS_IN.
enum class Embedding { kPlain, kXEmbed };

// Keeps one connection to the display open until the program ends: an X
// server resets when its last client leaves, and refuses connections while
// it does, so that a test that opens the display right after another closed
// everything would find none.
void holdDisplayOpen();

class X11HostWindow {
public:
    // The XEmbed protocol's messages that the tests send or receive.
    enum XEmbedMessage : long {
        kEmbeddedNotify = 0,
        kWindowActivate = 1,
        kWindowDeactivate = 2,
        kRequestFocus = 3,
        kFocusIn = 4,
        kFocusOut = 5,
    };
    struct XEmbedInfo {
        long version = -1;
        long flags = 0;
    };

    X11HostWindow(int width = 1200, int height = 800, Embedding embedding = Embedding::kPlain);
    ~X11HostWindow();
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    bool ok() const { return display_ != nullptr && window_ != 0; }
    void* parent() const { return reinterpret_cast<void*>(window_); }
    FakePlugFrame& plugFrame() { return frame_; }

    // Turns the run loop `rounds` times.
    void pump(int rounds = 4);
    // The plug-in's windows inside the parent.
    std::vector<unsigned long> children() const;
    // Size of the first child window, or (0, 0).
    std::pair<int, int> childSize() const;
    // The colour (0xRRGGBB) of a pixel of the parent window as shown.
    uint32_t pixel(int x, int y) const;
    // The colours of the parent window's top-left width x height pixels as
    // shown, row by row, of the part that lies on the screen.
    std::vector<uint32_t> shown(int width, int height) const { return shown(0, 0, width, height); }
    std::vector<uint32_t> shown(int x, int y, int width, int height) const;
    // Real X events sent to the plug-in's window (coordinates in it).
    void click(int x, int y, unsigned button = 1);
    void drag(int x0, int y0, int x1, int y1);
    void key(unsigned long keysym);
    void expose();
    // Writes the parent window as shown to a PNG file.
    bool screenshot(const std::string& path) const;
    // Moves the pointer into or out of the window (crossing events).
    void movePointer(int x, int y);

    // True when the first child is mapped.
    bool childMapped() const;
    // The first child's _XEMBED_INFO; false without one.
    bool childXEmbedInfo(XEmbedInfo& info) const;
    // The XEmbed host's steps after `attached` (see above); false when the
    // child has no _XEMBED_INFO (nothing is done then).
    bool embed();
    // An XEmbed message to the first child.
    void sendXEmbed(long message);
    // The XEmbed messages the child sent to this window since the last call.
    std::vector<long> xembedReceived();

private:
    void sendToChild(void* event, long mask);
    ::_XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long xembedAtom_ = 0;
    unsigned long xembedInfoAtom_ = 0;
    FakePlugFrame frame_;
};
#endif  // !_WIN32

IPtr<MemoryStream> streamOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(MemoryStream& stream);

// The double at a byte offset of a state.
double stateValueAt(const std::vector<uint8_t>& state, size_t offset);
void setStateValueAt(std::vector<uint8_t>& state, size_t offset, double value);

}  // namespace TestHost
