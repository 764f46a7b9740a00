/*
 * Supplies the support code the tests use to load a VST3 bundle and drive its plug-in the way a
 * host would. Module opens the library and yields its factory. Plugin builds the component and
 * controller from that factory, wires their connection points through ConnectionProxy objects, and
 * forwards host calls. Each forwarded call is wrapped in a Call guard, so handler callbacks that
 * arrive during a host call or under the host's lock are reported as test failures. Parameter
 * edits the host passes wait in a mutex-guarded list until the next process block, where
 * ParameterChanges carries them. On Linux, X11HostWindow gives the plug-in's editor a parent
 * window and sends it synthetic input.
 */
#include "support/TestHost.h"

// Before X11's headers, whose macros clash with its names.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <X11/Xutil.h>
#include <glib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "pluginterfaces/gui/iplugview.h"
#include "support/SharedLibrary.h"

#ifndef TOLMER_BUNDLE_BINARY
// With no bundle path defined at build time, bundleBinaryPath yields an empty string.
#define TOLMER_BUNDLE_BINARY ""
#endif

namespace TestHost {

std::string bundleBinaryPath() { return TOLMER_BUNDLE_BINARY; }

//------------------------------------------------------------------------
Module::Module(const std::string& path) {
    // Each failure below leaves its reason in error_ and returns early, so the factory stays null
    // from the first failing step on.
    handle_ = openLibrary(path, error_);
    if (!handle_) return;
    // Both exports are looked up before the module is entered, so a library missing either one is
    // never entered.
    auto getFactory = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
    if (!symbol(kModuleEntryName) || !getFactory) {
        error_ = "entry points missing";
        return;
    }
    if (!enterModule(handle_)) {
        error_ = std::string(kModuleEntryName) + " failed";
        return;
    }
    // The factory is only requested once the module entry has succeeded.
    factory_ = getFactory();
    if (!factory_) error_ = "no factory";
}

// The factory is released before exitModule and closeLibrary, while the library that holds its
// code is still loaded.
Module::~Module() {
    if (factory_) factory_->release();
    if (handle_) {
        exitModule(handle_);
        closeLibrary(handle_);
    }
}

void* Module::symbol(const char* name) const { return handle_ ? librarySymbol(handle_, name) : nullptr; }

//------------------------------------------------------------------------
tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
    // Only IComponentHandler and FUnknown are answered with this object.
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = this;
        return kResultOk;
    }
#if !defined(_WIN32)
    // Every IRunLoop request is counted, even when no run loop is set. When none is set the
    // request falls through to kNoInterface.
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        ++runLoopQueries;
        if (runLoop) return runLoop->queryInterface(iid, obj);
    }
#endif
    *obj = nullptr;
    return kNoInterface;
}

// Refuses IMessage with kResultFalse, whether it is named as the class or as the interface. A
// plug-in then has to work without host-made messages. Every other request goes to
// HostApplication.
tresult PLUGIN_API HostWithoutMessages::createInstance(TUID cid, TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(cid, IMessage::iid) || FUnknownPrivate::iidEqual(iid, IMessage::iid)) {
        *obj = nullptr;
        return kResultFalse;
    }
    return HostApplication::createInstance(cid, iid, obj);
}

namespace {

// A host context that may offer the host's run loop (Linux).
template <typename Base>
class HostContext final : public Base {
public:
    HostContext(FUnknown* loop, const char* name) : runLoop(loop), name(name) {}
    // With no name given, the base class supplies its own name.
    tresult PLUGIN_API getName(String128 text) override {
        if (!name) return Base::getName(text);
        size_t k = 0;
        // Each byte is widened to one char16, and at most 127 are copied so the terminator still
        // fits in the 128-unit buffer. For example, "Host" fills units 0 to 3 and puts the zero at
        // unit 4.
        for (; name[k] != 0 && k < 127; ++k) text[k] = static_cast<char16>(name[k]);
        text[k] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
#if !defined(_WIN32)
        // The run loop is offered only when one was given. Otherwise the request goes to the base
        // host as usual.
        if (runLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) return runLoop->queryInterface(iid, obj);
#endif
        return Base::queryInterface(iid, obj);
    }

private:
    FUnknown* runLoop;
    const char* name;
};

}  // namespace

//------------------------------------------------------------------------
tresult PLUGIN_API ConnectionProxy::connect(IConnectionPoint* other) {
    // Only records the other side. Messages sent before this call, or after disconnect, are
    // answered with kResultFalse by notify.
    destination = other;
    return kResultOk;
}

tresult PLUGIN_API ConnectionProxy::disconnect(IConnectionPoint*) {
    destination = nullptr;
    return kResultOk;
}

// The message ID is recorded before forwarding, so count sees every message the plug-in sent, even
// when no destination is connected.
tresult PLUGIN_API ConnectionProxy::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    const char* id = message->getMessageID();
    // A message with a null ID is recorded as an empty string, so it can be counted as "".
    messages.emplace_back(id ? id : "");
    // When rewriting is on, an "Address" message has its "Controller" attribute overwritten with
    // rewrittenAddress before it reaches the other side.
    if (rewriteAddress && id && std::strcmp(id, "Address") == 0 && message->getAttributes())
        message->getAttributes()->setInt("Controller", rewrittenAddress);
    return destination ? destination->notify(message) : kResultFalse;
}

tresult PLUGIN_API ConnectionProxy::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Counts exact matches of the recorded IDs. For example, messages {"A","B","A"} give count("A") ==
// 2.
int32 ConnectionProxy::count(const std::string& id) const {
    int32 n = 0;
    for (const auto& m : messages) n += m == id ? 1 : 0;
    return n;
}

//------------------------------------------------------------------------
void ParameterChanges::add(ParamID id, ParamValue value, int32 offset) {
    // The index and point slots only receive out-values. If the queue table or the point array is
    // full, the value is dropped without notice.
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    int32 point = 0;
    if (queue) queue->addPoint(offset, value, point);
}

// Only queues already claimed (index below used) are visible. Any other index yields null.
IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= used) return nullptr;
    return &queues[static_cast<size_t>(index)];
}

// A second request for the same id returns the existing queue and its index, so all points of one
// parameter share one queue.
IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32 i = 0; i < used; ++i)
        if (queues[static_cast<size_t>(i)].id == id) {
            index = i;
            return &queues[static_cast<size_t>(i)];
        }
    // Once kMaxQueues distinct ids are held, a new id gets no queue.
    if (used >= kMaxQueues) return nullptr;
    Queue& q = queues[static_cast<size_t>(used)];
    // A reused slot is reset here, so points from an earlier block do not leak into a new queue.
    q.id = id;
    q.count = 0;
    index = used++;
    return &q;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, IParameterChanges::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Out-of-range indices leave offset and value untouched and return kResultFalse.
tresult PLUGIN_API ParameterChanges::Queue::getPoint(int32 index, int32& offset, ParamValue& value) {
    if (index < 0 || index >= count) return kResultFalse;
    offset = offsets[static_cast<size_t>(index)];
    value = values[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::Queue::addPoint(int32 offset, ParamValue value, int32& index) {
    // Points past kMaxPoints are refused. Points are stored in call order, and offsets are not
    // sorted.
    if (count >= kMaxPoints) return kResultFalse;
    offsets[static_cast<size_t>(count)] = offset;
    values[static_cast<size_t>(count)] = value;
    index = count++;
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::Queue::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, IParamValueQueue::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

namespace {
constexpr ParamID kProgramChange = 0x70727374;  // 'prst'
}  // namespace

//------------------------------------------------------------------------
template <typename T>
AudioBlock<T>::AudioBlock(int32 inChannels, int32 outChannels, int32 samples)
    : in(static_cast<size_t>(inChannels), std::vector<T>(static_cast<size_t>(samples), T(0))),
      out(static_cast<size_t>(outChannels), std::vector<T>(static_cast<size_t>(samples), T(0))) {
    // Only as many channels as the fixed pointer arrays hold get a pointer, yet the bus still
    // reports inChannels and outChannels. Buffers start zero-filled.
    for (size_t c = 0; c < in.size() && c < inPtr.size(); ++c) inPtr[c] = in[c].data();
    for (size_t c = 0; c < out.size() && c < outPtr.size(); ++c) outPtr[c] = out[c].data();
    inBus.numChannels = inChannels;
    outBus.numChannels = outChannels;
    // An 8-byte sample type selects the 64-bit buffer fields and kSample64. Otherwise the 32-bit
    // ones are used.
    if constexpr (sizeof(T) == 8) {
        inBus.channelBuffers64 = reinterpret_cast<Sample64**>(inPtr.data());
        outBus.channelBuffers64 = reinterpret_cast<Sample64**>(outPtr.data());
        data.symbolicSampleSize = kSample64;
    } else {
        inBus.channelBuffers32 = reinterpret_cast<Sample32**>(inPtr.data());
        outBus.channelBuffers32 = reinterpret_cast<Sample32**>(outPtr.data());
        data.symbolicSampleSize = kSample32;
    }
    data.processMode = kRealtime;
    data.numSamples = samples;
    // The block always has one input bus and one output bus, covering every channel.
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
}

template <typename T>
void AudioBlock<T>::fillInput(T value) {
    // Every input channel is set to the same constant, which gives a steady test signal.
    for (auto& ch : in) std::fill(ch.begin(), ch.end(), value);
}

template <typename T>
bool AudioBlock<T>::outputIsFinite() const {
    // Returns false at the first NaN or infinity in any output channel, and true for an empty
    // output.
    for (const auto& ch : out)
        for (T v : ch)
            if (!std::isfinite(v)) return false;
    return true;
}

template <typename T>
T AudioBlock<T>::outputPeak() const {
    T peak = 0;
    // The peak starts at 0, so all-silent output gives 0. A NaN sample never replaces the peak,
    // because std::max keeps the first argument when the comparison is false.
    for (const auto& ch : out)
        for (T v : ch) peak = std::max(peak, static_cast<T>(std::fabs(v)));
    return peak;
}

template struct AudioBlock<float>;
template struct AudioBlock<double>;

//------------------------------------------------------------------------
#if defined(_WIN32)
namespace {

constexpr wchar_t kReportTimerClass[] = L"TolmerReportTimer";

// Compares the window's class name with the report-timer class. Names longer than the 64-unit
// buffer are cut off by GetClassNameW and so never match.
bool isReportTimer(HWND window) {
    wchar_t name[64] = {};
    return window && GetClassNameW(window, name, 64) > 0 && std::wcscmp(name, kReportTimerClass) == 0;
}

// The report-timer windows made on this thread while `watchForTimers` runs,
// seen by a window-creation hook of the thread's own (no search among the
// message-only windows, which other test programs beside this one make and
// destroy meanwhile).
thread_local std::vector<HWND>* timersMade = nullptr;

// Called by Windows for CBT events on this thread. For HCBT_CREATEWND, wParam is the new window's
// handle. Windows of the report-timer class are recorded while a watch is running.
LRESULT CALLBACK noteTimerWindows(int code, WPARAM wParam, LPARAM lParam) {
    // timersMade is null outside watchForTimers, so window creations at other times are ignored.
    if (code == HCBT_CREATEWND && timersMade && isReportTimer(reinterpret_cast<HWND>(wParam)))
        timersMade->push_back(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs `call`, and returns the last report-timer window it made (null when
// none).
template <typename Call>
HWND watchForTimers(Call&& call) {
    // The list lives on this frame, and timersMade is cleared before it goes out of scope.
    std::vector<HWND> made;
    timersMade = &made;
    // The hook is scoped to the current thread only. If installing it fails, the call still runs
    // but no windows are recorded.
    const HHOOK hook = SetWindowsHookExW(WH_CBT, noteTimerWindows, nullptr, GetCurrentThreadId());
    call();
    if (hook) UnhookWindowsHookEx(hook);
    timersMade = nullptr;
    // With several timer windows made during the call, the last one created is returned.
    return made.empty() ? nullptr : made.back();
}

}  // namespace
#endif

// The bool overloads choose a locked host that offers its run loop through the host context. The
// flag decides only whether the host makes messages.
Plugin::Plugin(const Module& module, bool hostMakesMessages) : Plugin(module.factory(), hostMakesMessages) {}

Plugin::Plugin(const Module& module, HostKind kind) : Plugin(module.factory(), kind) {}

Plugin::Plugin(IPluginFactory* factory, bool hostMakesMessages) : Plugin(factory, HostKind{HostLocking::kLocked, HostRunLoop::kContext, hostMakesMessages}) {}

// The run loop is offered only off Windows. The kind then decides whether the context, the
// component handler or neither exposes it.
Plugin::Plugin(IPluginFactory* factory, HostKind k) : kind(k) {
    FUnknown* loop = nullptr;
#if !defined(_WIN32)
    loop = &runLoop;
#endif
    // The host context offers the run loop only for kContext. kHandler offers it through the
    // component handler instead.
    FUnknown* contextLoop = kind.runLoop == HostRunLoop::kContext ? loop : nullptr;
    if (kind.makesMessages)
        host.reset(new HostContext<HostApplication>(contextLoop, kind.name));
    else
        host.reset(new HostContext<HostWithoutMessages>(contextLoop, kind.name));
    // kHandler sets the loop on the component handler, so queryInterface there answers IRunLoop.
    if (kind.runLoop == HostRunLoop::kHandler) handler.runLoop = loop;
#if !defined(_WIN32)
    // The host's user-interface thread runs GLib's main loop, inside which
    // every call of the host's comes.
    if (kind.runLoop == HostRunLoop::kGlibMainContext) g_main_context_acquire(nullptr);
#endif
    // Every handler callback is checked against the lock and call-depth state before it takes
    // effect.
    handler.called = [this](const char* call) { checkHandlerCall(call); };
    // A latency restart re-activates the processor only for a locking host. Other hosts leave the
    // callback unset.
    if (kind.locking == HostLocking::kLocked) handler.latencyRestarted = [this] { reactivate(); };
    handler.valuesRestarted = [this] { rereadValues(); };
    create(factory);
}

// A null factory leaves every interface null. Each later step returns early on failure, so the
// object can end up partly built.
void Plugin::create(IPluginFactory* factory) {
    if (!factory) return;
    // Every class in the audio effect category is tried. If several create successfully, the last
    // one is kept as the component.
    for (int32 i = 0; i < factory->countClasses(); ++i) {
        PClassInfo info;
        if (factory->getClassInfo(i, &info) != kResultOk) continue;
        if (std::strcmp(info.category, kVstAudioEffectClass) != 0) continue;
        void* obj = nullptr;
        if (factory->createInstance(reinterpret_cast<FIDString>(info.cid), IComponent::iid, &obj) == kResultOk)
            component = owned(static_cast<IComponent*>(obj));
    }
    // The processor interface is queried only after the component initialized with this host.
    if (!component || component->initialize(host.get()) != kResultOk) return;
    processor = FUnknownPtr<IAudioProcessor>(component);

    // The controller is a separate class named by the component. A failure here leaves the plug-in
    // with a processor but no controller.
    TUID controllerCid;
    if (component->getControllerClassId(controllerCid) != kResultOk) return;
    void* obj = nullptr;
    if (factory->createInstance(reinterpret_cast<FIDString>(controllerCid), IEditController::iid, &obj) != kResultOk)
        return;
    controller = owned(static_cast<IEditController*>(obj));
    // Set before the controller is initialized, so a latency query during initialization is
    // already answered.
    handler.readLatency = [this] { return readLatency(); };
    bool initialized = false;
    // Initializing and handing over the handler run as one step, so on Windows the timer window
    // watched below is the one made while the controller first gets a handler.
    const auto initializeAndHandOver = [&] {
        initialized = controller->initialize(host.get()) == kResultOk;
        if (initialized) controller->setComponentHandler(&handler);
    };
#if defined(_WIN32)
    // The recorded timer window is what idle waits for on Windows.
    timerWindow = watchForTimers(initializeAndHandOver);
#else
    initializeAndHandOver();
#endif
    if (!initialized) return;

    processorPoint = FUnknownPtr<IConnectionPoint>(component);
    controllerPoint = FUnknownPtr<IConnectionPoint>(controller);
    // The sides are linked only when both expose IConnectionPoint, so their messages pass through
    // the proxies and can be counted or rewritten.
    if (processorPoint && controllerPoint) {
        // Each side talks to a proxy that forwards to the other side.
        toProcessor = std::make_unique<ConnectionProxy>(controllerPoint);
        toController = std::make_unique<ConnectionProxy>(processorPoint);
        toProcessor->connect(processorPoint);
        toController->connect(controllerPoint);
        controllerPoint->connect(toProcessor.get());
        processorPoint->connect(toController.get());
    }
}

// Does nothing when no proxies were made. Each side drops its proxy first, and then each proxy
// drops its destination.
void Plugin::disconnect() {
    if (!toProcessor) return;
    if (controllerPoint) controllerPoint->disconnect(toProcessor.get());
    if (processorPoint) processorPoint->disconnect(toController.get());
    toProcessor->disconnect(processorPoint);
    toController->disconnect(controllerPoint);
}

// Processing stops and the connections close before terminate, and the controller loses its
// handler before it terminates. The controller terminates before the component. Smart pointers are
// released only after both terminate calls.
Plugin::~Plugin() {
    stop();
    disconnect();
    if (controller) {
        controller->setComponentHandler(nullptr);
        controller->terminate();
    }
    if (component) component->terminate();
    controllerPoint = nullptr;
    processorPoint = nullptr;
    controller = nullptr;
    processor = nullptr;
    component = nullptr;
#if !defined(_WIN32)
    if (kind.runLoop == HostRunLoop::kGlibMainContext) g_main_context_release(nullptr);
#endif
}

// The lock is marked as taken only by a guard asking for it, in locked mode, when no outer guard
// holds it already. Nested guards therefore leave ownership with the outermost one.
Plugin::Call::Call(Plugin& p, bool underLock) : plugin(p), took(underLock && p.kind.locking == HostLocking::kLocked && !p.lockHeld) {
    ++plugin.callDepth;
    if (took) plugin.lockHeld = true;
}

// Only the guard that took the lock gives it back, so an inner guard's end never clears an outer
// guard's hold.
Plugin::Call::~Call() {
    --plugin.callDepth;
    if (took) plugin.lockHeld = false;
}

// Runs for each handler callback. A non-locking host accepts them all.
void Plugin::checkHandlerCall(const char* call) {
    if (kind.locking != HostLocking::kLocked) return;
    // A callback arriving while the lock is held is always reported. One arriving inside any other
    // host call is reported unless it is a display call (editor, redraw or poll).
    std::string why;
    if (lockHeld)
        why = " while the host holds its lock";
    else if (callDepth > 0 && !displayCall)
        why = " from inside a call of the host's";
    if (why.empty()) return;
    // The refused list keeps the call name and reason, so a test can inspect refusals as well as
    // failing.
    refused.push_back(call + why);
    ADD_FAILURE() << call << " was called" << why;
}

// What Ardour's restartComponent does for a latency change: deactivate and
// reactivate the processor, under its lock.
void Plugin::reactivate() {
    // Only an active processor is restarted, so a latency change reported before start or after
    // stop does nothing.
    if (!active) return;
    Call call(*this, true);
    processor->setProcessing(false);
    component->setActive(false);
    component->setActive(true);
    processor->setProcessing(true);
    readLatency();
}

// The last value read is kept in latencyRead for tests, and is 0 when there is no processor.
uint32 Plugin::readLatency() {
    latencyRead = processor ? processor->getLatencySamples() : 0u;
    return latencyRead;
}

// Reads every parameter under the lock, as a host refreshing its controls would. Each value is
// then queued for the processor unless edits are only recorded.
void Plugin::rereadValues() {
    Call call(*this, true);
    // Values are gathered before taking passedLock, so the controller is not called while the
    // mutex is held.
    std::vector<std::pair<ParamID, ParamValue>> values;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk) continue;
        const ParamValue value = controller->getParamNormalized(info.id);
        controller->normalizedParamToPlain(info.id, value);
        values.emplace_back(info.id, value);
    }
    // Its controls hold what it read: a value set lazily is handed no more.
    lazy.clear();
    // In kRecorded mode the reread values are not passed to the processor.
    if (hostEdits == HostEdits::kRecorded) return;
    std::lock_guard<std::mutex> lock(passedLock);
    // Every entry already queued for an id is replaced, not just the first. An id with no entry is
    // appended once.
    for (const auto& [id, value] : values) {
        // Every value of the id on its way is the one read now.
        bool found = false;
        for (auto& edit : passed)
            if (edit.first == id) {
                edit.second = value;
                found = true;
            }
        if (!found) passed.emplace_back(id, value);
    }
}

// The process mode is always realtime. Only rate, sample size and block size vary.
tresult Plugin::setup(double rate, int32 sampleSize, int32 maxBlock) {
    Call call(*this, true);
    ProcessSetup s{kRealtime, sampleSize, maxBlock, rate};
    return processor->setupProcessing(s);
}

// One input bus and one output bus, each with the given arrangement.
tresult Plugin::arrange(SpeakerArrangement in, SpeakerArrangement out) {
    Call call(*this, true);
    return processor->setBusArrangements(&in, 1, &out, 1);
}

// active is set once setActive succeeds, even if setProcessing then fails, so stop still
// deactivates. Latency is read after processing starts.
tresult Plugin::start() {
    Call call(*this, true);
    tresult r = component->setActive(true);
    if (r != kResultOk) return r;
    active = true;
    r = processor->setProcessing(true);
    readLatency();
    return r;
}

// The controller is synced first, then the buses are set to stereo, then setup, then start. Each
// step must succeed before the next runs.
tresult Plugin::startLinked(double rate, int32 sampleSize, int32 maxBlock) {
    if (tresult r = syncController(); r != kResultOk) return r;
    // setBusArrangements reports acceptance as kResultTrue, so any other result, including
    // kResultOk, counts as refusal.
    if (arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue) return kResultFalse;
    if (tresult r = setup(rate, sampleSize, maxBlock); r != kResultOk) return r;
    return start();
}

// Does nothing before start, after a previous stop, or when the processor is missing.
void Plugin::stop() {
    if (!active || !processor) return;
    Call call(*this, true);
    processor->setProcessing(false);
    component->setActive(false);
    active = false;
}

// Component state is set first. Only on success does the controller get the same bytes.
tresult Plugin::restore(const std::vector<uint8_t>& bytes) {
    Call call(*this, true);
    tresult result = component->setState(streamOf(bytes));
    if (result != kResultOk) return result;
    // The controller's result is returned. The reads in the loop below run whatever it was, and
    // their results are ignored.
    result = controller->setComponentState(streamOf(bytes));
    // Ardour reads every value back, converts it and (restoring a preset
    // file it has not read before) asks for its text, all under its lock.
    String128 text;
    // Every parameter is read back, converted and turned into text, all inside the locked call.
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk) continue;
        const ParamValue value = controller->getParamNormalized(info.id);
        controller->normalizedParamToPlain(info.id, value);
        controller->getParamStringByValue(info.id, value, text);
    }
    return result;
}

// idle runs while this outer guard still holds the lock, so timer callbacks fired during it are
// checked as arriving under the lock.
tresult Plugin::restorePumping(const std::vector<uint8_t>& bytes) {
    Call call(*this, true);
    const tresult result = restore(bytes);
    idle();
    return result;
}

// The program parameter is set on the controller before the state is restored. The nested
// restore's guard does not take the already-held lock.
tresult Plugin::restore(const std::vector<uint8_t>& bytes, int32 program) {
    Call call(*this, true);
    // The program number is scaled by 23.0 into a normalized value. For example, program 5 gives
    // about 0.217.
    controller->setParamNormalized(kProgramChange, program / 23.0);
    return restore(bytes);
}

// The program value is queued for the processor and set on the controller.
tresult Plugin::selectProgram(int32 program) {
    Call call(*this, true);
    const ParamValue value = program / 23.0;
    {
        std::lock_guard<std::mutex> lock(passedLock);
        // Always appended, so repeated selections within one block each reach the processor as
        // separate points of the same queue.
        passed.emplace_back(kProgramChange, value);
    }
    return controller->setParamNormalized(kProgramChange, value);
}

// A plain edit from the host's control: counted as a host call but not taken under the lock.
tresult Plugin::setParam(ParamID id, ParamValue value) {
    Call call(*this, false);
    {
        std::lock_guard<std::mutex> lock(passedLock);
        passed.emplace_back(id, value);
    }
    // The host's control holds this value now: its next poll hands none older.
    lazy.erase(std::remove_if(lazy.begin(), lazy.end(), [id](const auto& entry) { return entry.first == id; }), lazy.end());
    return controller->setParamNormalized(id, value);
}

// Lets the plug-in's timers run as a host's idle time would. On Windows this means pumping
// messages, elsewhere advancing the test run loop by ms.
void Plugin::idle(uint32_t ms) {
#if defined(_WIN32)
    // Until this controller's own timer has fired once (it exists on Windows
    // while the controller has a handler), or, where its window is not
    // known, any controller's timer on this thread; a host's message loop
    // does nothing else.
    (void)ms;
    // The own timer is trusted only while its window still exists. Otherwise any report-timer tick
    // ends the wait.
    const HWND own = static_cast<HWND>(timerWindow);
    const bool known = own && IsWindow(own);
    // GetTickCount wraps, but the unsigned subtraction below still gives the elapsed time across a
    // wrap.
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        // All pending messages on this thread are dispatched, not only the timer's. A tick is
        // noted before dispatch, and the wait ends after that message is handled.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const bool tick = message.message == WM_TIMER && message.hwnd &&
                              (known ? message.hwnd == own : isReportTimer(message.hwnd));
            DispatchMessageW(&message);
            if (tick) return;
        }
        // A controller's timer fires every few tens of milliseconds; none in
        // five seconds means there is none (a terminated controller).
        if (GetTickCount() - start > 5000) return;
        // Waits up to 100 ms for new input, so the loop checks the time limit at least that often.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
#else
    // Advances the test run loop by ms milliseconds, firing whatever timers fall due in that span.
    runLoop.advance(ms);
#endif
}

#if !defined(_WIN32)
// Runs the default GLib context until done returns true or boundSeconds elapse, and returns done's
// last answer.
bool Plugin::iterateMainContextUntil(const std::function<bool()>& done, unsigned boundSeconds) {
    bool bounded = false;
    // The timeout source wakes the blocking iteration when the limit passes, so the loop cannot
    // wait forever.
    GSource* bound = g_timeout_source_new_seconds(boundSeconds);
    g_source_set_callback(
        bound, [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &bounded, nullptr);
    g_source_attach(bound, nullptr);
    // done is checked before any iteration, so a condition already true returns without running
    // the context.
    bool held = done();
    while (!held && !bounded) {
        g_main_context_iteration(nullptr, TRUE);
        held = done();
    }
    // The source is detached and dropped before returning, so its callback never fires into the
    // dead local flag.
    g_source_destroy(bound);
    g_source_unref(bound);
    return held;
}
#endif

// Makes the editor view and releases it at once, as a host probing for an editor would.
void Plugin::askForEditor() {
    Call call(*this, false);
    // displayCall lets handler callbacks made while the view is built pass the call-depth check.
    displayCall = true;
    if (IPlugView* view = controller->createView(ViewType::kEditor)) view->release();
    displayCall = false;
}

// Mimics a display refresh: every parameter's current value is turned into text, with display
// calls allowed.
void Plugin::redraw() {
    Call call(*this, false);
    displayCall = true;
    String128 text;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk)
            controller->getParamStringByValue(info.id, controller->getParamNormalized(info.id), text);
    }
    displayCall = false;
}

// Asks the host itself for an IMessage, the same way the plug-in would. A host made without
// messages refuses, and null is returned.
IPtr<IMessage> Plugin::createMessage(const char* id) {
    TUID iid;
    // The IMessage ID is copied into a non-const TUID, which createInstance takes as its argument
    // type.
    std::memcpy(iid, IMessage::iid, sizeof(TUID));
    void* obj = nullptr;
    if (host->createInstance(iid, iid, &obj) != kResultOk || !obj) return nullptr;
    IPtr<IMessage> message = owned(static_cast<IMessage*>(obj));
    message->setMessageID(id);
    return message;
}

// The flags are a snapshot taken now. Parameters the controller adds later count as not
// automatable in kAutomatableOnly mode.
void Plugin::passEdits(HostEdits mode) {
    hostEdits = mode;
    parameterFlags.clear();
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk) parameterFlags[info.id] = info.flags;
    }
    // The handler's passed edits are dropped in kRecorded mode. In kAutomatableOnly mode they are
    // kept only for known ids with kCanAutomate, and otherwise they are queued for the next block.
    handler.passEdit = [this](ParamID id, ParamValue value) {
        if (hostEdits == HostEdits::kRecorded) return;
        if (hostEdits == HostEdits::kAutomatableOnly) {
            auto it = parameterFlags.find(id);
            if (it == parameterFlags.end() || !(it->second & ParameterInfo::kCanAutomate)) return;
        }
        queue(id, value);
    };
}

// Wraps the current restart callbacks so each restart ends by writing the component's own state
// back into it under the lock.
void Plugin::writeStateBackAtRestarts() {
    const auto writeBack = [this] {
        Call call(*this, true);
        const std::vector<uint8_t> bytes = state();
        component->setState(streamOf(bytes));
    };
    // The previous callback is copied in and run first. A missing one is skipped, so the
    // write-back still happens.
    handler.latencyRestarted = [latency = handler.latencyRestarted, writeBack] {
        if (latency) latency();
        writeBack();
    };
    handler.valuesRestarted = [values = handler.valuesRestarted, writeBack] {
        if (values) values();
        writeBack();
    };
}

// Only the first entry for an id is replaced. A new id is appended.
void Plugin::queue(ParamID id, ParamValue value) {
    std::lock_guard<std::mutex> lock(passedLock);
    for (auto& edit : passed)
        if (edit.first == id) {
            edit.second = value;
            return;
        }
    passed.emplace_back(id, value);
}

// True while any edit for the id waits for the next process block.
bool Plugin::queued(ParamID id) {
    std::lock_guard<std::mutex> lock(passedLock);
    return std::any_of(passed.begin(), passed.end(), [id](const auto& edit) { return edit.first == id; });
}

// Stores a value for the next poll only, without queuing it for the processor. A repeated id keeps
// just the newest value.
void Plugin::handAtNextPoll(ParamID id, ParamValue value) {
    for (auto& entry : lazy)
        if (entry.first == id) {
            entry.second = value;
            return;
        }
    lazy.emplace_back(id, value);
}

// Queues the value for the processor and also keeps it for the next poll. Every call appends to
// the processor queue, while the poll list keeps one value per id.
void Plugin::setLazily(ParamID id, ParamValue value) {
    {
        std::lock_guard<std::mutex> lock(passedLock);
        passed.emplace_back(id, value);
    }
    // The host's control holds one value: the poll hands the last.
    for (auto& entry : lazy)
        if (entry.first == id) {
            entry.second = value;
            return;
        }
    lazy.emplace_back(id, value);
}

// Hands the lazily set values to the controller, then reads every parameter as a display refresh
// would, with display calls allowed.
void Plugin::poll() {
    Call call(*this, false);
    displayCall = true;
    // One at a time: a reread the plug-in asks for on the way sets the
    // host's controls, and the values not yet handed go with it.
    while (!lazy.empty()) {
        // The entry is copied and removed before the controller is called. A reread triggered by
        // the call clears lazy, and the loop then stops without touching a freed entry.
        const auto [id, value] = lazy.front();
        lazy.erase(lazy.begin());
        controller->setParamNormalized(id, value);
        controller->normalizedParamToPlain(id, value);
    }
    // The values read here are discarded. Only the calls themselves are made.
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk) controller->getParamNormalized(info.id);
    }
    displayCall = false;
}

// Merges the queued edits into one ParameterChanges for the block, and empties the queue so each
// edit is sent once.
IParameterChanges* Plugin::withPassedEdits(IParameterChanges* changes) {
    std::lock_guard<std::mutex> lock(passedLock);
    // With nothing queued, the caller's changes pass through unchanged and may be null.
    if (passed.empty()) return changes;
    // blockChanges is reused for every block, so it is cleared before filling.
    blockChanges.clear();
    // Queued edits go in first at the default offset. The caller's points for the same id are then
    // added to the same queue after them.
    for (const auto& [id, value] : passed) blockChanges.add(id, value);
    passed.clear();
    if (!changes) return &blockChanges;
    // The caller's queues are copied point by point, keeping their offsets.
    for (int32 q = 0; q < changes->getParameterCount(); ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue) continue;
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(p, offset, value) == kResultOk) blockChanges.add(queue->getParameterId(), value, offset);
        }
    }
    return &blockChanges;
}

template <typename T>
tresult Plugin::process(AudioBlock<T>& block, IParameterChanges* changes, ProcessContext* context) {
    block.data.inputParameterChanges = withPassedEdits(changes);
    block.data.processContext = context;
    // A host that reads no output changes passes none (Qtractor).
    outputs.clear();
    // Output changes are offered only when a listener is set. The outputs are cleared each block,
    // so earlier points do not leak into this one.
    block.data.outputParameterChanges = outputChange ? &outputs : nullptr;
    const tresult result = processor->process(block.data);
    block.data.outputParameterChanges = nullptr;
    // For each output queue, only its last point is reported. For example, points 0.2 then 0.7 for
    // one id give a single call with 0.7.
    if (outputChange)
        for (int32 q = 0; q < outputs.getParameterCount(); ++q) {
            IParamValueQueue* out = outputs.getParameterData(q);
            int32 offset = 0;
            ParamValue value = 0.0;
            if (out && out->getPointCount() > 0 && out->getPoint(out->getPointCount() - 1, offset, value) == kResultOk)
                outputChange(out->getParameterId(), value);
        }
    return result;
}

// The caller's changes go only with the first of the blocks, while queued edits still join
// whichever block comes next.
template <typename T>
void Plugin::run(AudioBlock<T>& block, int32 blocks, IParameterChanges* changes) {
    for (int32 i = 0; i < blocks; ++i) process(block, i == 0 ? changes : nullptr);
}

template tresult Plugin::process<float>(AudioBlock<float>&, IParameterChanges*, ProcessContext*);
template tresult Plugin::process<double>(AudioBlock<double>&, IParameterChanges*, ProcessContext*);
template void Plugin::run<float>(AudioBlock<float>&, int32, IParameterChanges*);
template void Plugin::run<double>(AudioBlock<double>&, int32, IParameterChanges*);

// Returns an empty vector when the component cannot write its state.
std::vector<uint8_t> Plugin::state() {
    auto stream = owned(new MemoryStream());
    if (component->getState(stream) != kResultOk) return {};
    return bytesOf(*stream);
}

// Sets component state alone, under the lock, without telling the controller.
tresult Plugin::setState(const std::vector<uint8_t>& bytes) {
    Call call(*this, true);
    return component->setState(streamOf(bytes));
}

// Gives the controller the component's current state, read fresh under the same locked call.
tresult Plugin::syncController() {
    Call call(*this, true);
    return controller->setComponentState(streamOf(state()));
}

//------------------------------------------------------------------------
IPtr<MemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
    // The bytes are copied because IBStream::write takes a non-const buffer. An empty input writes
    // nothing.
    auto stream = owned(new MemoryStream());
    if (!bytes.empty()) {
        std::vector<uint8_t> copy = bytes;
        int32 written = 0;
        stream->write(copy.data(), static_cast<int32>(copy.size()), &written);
    }
    // The stream is rewound, so the reader starts at the first byte.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

// Copies the stream's whole size and ignores its current position. A stream with no data gives an
// empty vector.
std::vector<uint8_t> bytesOf(MemoryStream& stream) {
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    if (!data) return {};
    return std::vector<uint8_t>(data, data + stream.getSize());
}

// Reads 8 bytes at the offset in the machine's byte order. memcpy avoids any alignment requirement
// on the offset.
double stateValueAt(const std::vector<uint8_t>& state, size_t offset) {
    double v = 0.0;
    std::memcpy(&v, state.data() + offset, sizeof v);
    return v;
}

// Writes 8 bytes at the offset in the machine's byte order, the mirror of stateValueAt.
void setStateValueAt(std::vector<uint8_t>& state, size_t offset, double value) {
    std::memcpy(state.data() + offset, &value, sizeof value);
}

#if !defined(_WIN32)
void holdDisplayOpen() {
    // The static opens one display connection on the first call and keeps it for the rest of the
    // process. Later calls do nothing.
    [[maybe_unused]] static Display* const held = XOpenDisplay(nullptr);
}

//------------------------------------------------------------------------
X11HostWindow::X11HostWindow(int width, int height, Embedding embedding) {
    // Without a display the window stays empty, and the destructor does nothing.
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    // Both atoms are created if missing. One tags XEmbed messages and the other names the client's
    // info property.
    xembedAtom_ = XInternAtom(display_, "_XEMBED", False);
    xembedInfoAtom_ = XInternAtom(display_, "_XEMBED_INFO", False);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                  WhitePixel(display_, screen));
    // An XEmbed host learns of its client by the parent's substructure events.
    XSelectInput(display_, window_,
                 StructureNotifyMask | (embedding == Embedding::kXEmbed ? SubstructureNotifyMask : 0));
    // The constructor blocks until the map event arrives. StructureNotifyMask, selected above, is
    // what delivers it.
    XMapWindow(display_, window_);
    // Wait until the window is shown.
    for (XEvent e;;) {
        // Every other event that comes before it is read and dropped.
        XNextEvent(display_, &e);
        if (e.type == MapNotify) break;
    }
}

// The display is closed only after the window is destroyed.
X11HostWindow::~X11HostWindow() {
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

// Each round flushes X requests, gives the frame's run loop one descriptor poll and advances it 16
// ms.
void X11HostWindow::pump(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        // XSync first, so events the server has for the plug-in's connection are there to be read.
        if (display_) XSync(display_, False);
        frame_.runLoop.pollDescriptors(1);
        frame_.runLoop.advance(16);
    }
}

// Lists the window's direct children. It is empty with no display or when the query fails.
std::vector<unsigned long> X11HostWindow::children() const {
    std::vector<unsigned long> list;
    if (!display_) return list;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    // The sync makes any child the plug-in just created show up in the tree.
    XSync(display_, False);
    if (XQueryTree(display_, window_, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) list.push_back(kids[i]);
        // XQueryTree allocates the list, so it is freed here once copied.
        if (kids) XFree(kids);
    }
    return list;
}

// Only the first child is measured. With no child the size is 0 by 0.
std::pair<int, int> X11HostWindow::childSize() const {
    const auto kids = children();
    if (kids.empty()) return {0, 0};
    XWindowAttributes a{};
    XGetWindowAttributes(display_, kids[0], &a);
    return {a.width, a.height};
}

// Reads one pixel of the host window and keeps its low 24 bits, the RGB part. It returns 0 when
// the read fails.
uint32_t X11HostWindow::pixel(int x, int y) const {
    XSync(display_, False);
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<uint32_t>(p & 0xFFFFFF);
}

// Returns the visible rectangle's pixels row by row as 24-bit values. It is empty when nothing is
// left after clipping.
std::vector<uint32_t> X11HostWindow::shown(int x0, int y0, int width, int height) const {
    std::vector<uint32_t> out;
    XSync(display_, False);
    // The window stands at the screen's origin: what lies beyond the screen
    // is not shown (and cannot be read).
    const int screen = DefaultScreen(display_);
    // Clipped to the screen because the window sits at the origin. For example, on a 1920-wide
    // screen, x0 1900 and width 100 read only 20 columns.
    width = std::min(width, DisplayWidth(display_, screen) - x0);
    height = std::min(height, DisplayHeight(display_, screen) - y0);
    if (width <= 0 || height <= 0) return out;
    XImage* image = XGetImage(display_, window_, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return out;
    // Each pixel is masked to 24 bits and appended row-major, so pixel (x, y) lands at y * width +
    // x.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
}

// The event goes only to the first child. It is readdressed to that window, and nothing is sent
// when there is no child.
void X11HostWindow::sendToChild(void* event, long mask) {
    const auto kids = children();
    if (kids.empty()) return;
    auto* e = static_cast<XEvent*>(event);
    // Events sent with XSendEvent must name their target window, so it is filled in here.
    e->xany.window = kids[0];
    e->xany.display = display_;
    XSendEvent(display_, kids[0], False, mask, e);
    XFlush(display_);
}

// A press followed by a release at the same point. The release state carries the button's mask.
void X11HostWindow::click(int x, int y, unsigned button) {
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    sendToChild(&e, ButtonPressMask);
    e.xbutton.type = ButtonRelease;
    // Only buttons 1 and 3 get a held-button mask. Any other button releases with state 0.
    e.xbutton.state = button == 1 ? Button1Mask : button == 3 ? Button3Mask : 0;
    sendToChild(&e, ButtonReleaseMask);
}

// Press at the start point, one motion straight to the end with button 1 held, then release at the
// end. No intermediate points are sent.
void X11HostWindow::drag(int x0, int y0, int x1, int y1) {
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.x = x0;
    e.xbutton.y = y0;
    e.xbutton.button = 1;
    sendToChild(&e, ButtonPressMask);
    // A separate zeroed event is used so no button fields leak into the motion event.
    XEvent m{};
    m.xmotion.type = MotionNotify;
    m.xmotion.x = x1;
    m.xmotion.y = y1;
    m.xmotion.state = Button1Mask;
    sendToChild(&m, PointerMotionMask);
    e.xbutton.type = ButtonRelease;
    e.xbutton.x = x1;
    e.xbutton.y = y1;
    e.xbutton.state = Button1Mask;
    sendToChild(&e, ButtonReleaseMask);
}

// Sends a key press only, with no release.
void X11HostWindow::key(unsigned long keysym) {
    XEvent e{};
    e.xkey.type = KeyPress;
    // The keysym is mapped to this display's keycode. A keysym with no key gives keycode 0.
    e.xkey.keycode = XKeysymToKeycode(display_, keysym);
    e.xkey.same_screen = True;
    sendToChild(&e, KeyPressMask);
}

// Asks the child to repaint its whole area, as measured by childSize.
void X11HostWindow::expose() {
    const auto size = childSize();
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.width = size.first;
    e.xexpose.height = size.second;
    sendToChild(&e, ExposureMask);
}

// Saves the window's current contents through Cairo's Xlib surface. It returns false if the
// attributes cannot be read or the PNG write fails.
bool X11HostWindow::screenshot(const std::string& path) const {
    XSync(display_, False);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, window_, &a)) return false;
    // The surface uses the window's own visual and size, so the PNG matches what the window shows.
    cairo_surface_t* s = cairo_xlib_surface_create(display_, window_, a.visual, a.width, a.height);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Moves the real pointer to (x, y) relative to the host window. Unlike sendToChild, the server
// produces the resulting crossing and motion events.
void X11HostWindow::movePointer(int x, int y) {
    XWarpPointer(display_, None, window_, 0, 0, 0, 0, x, y);
    XFlush(display_);
}

// True only when a first child exists and its map state is not IsUnmapped.
bool X11HostWindow::childMapped() const {
    const auto kids = children();
    XWindowAttributes a{};
    return !kids.empty() && XGetWindowAttributes(display_, kids[0], &a) && a.map_state != IsUnmapped;
}

// Reads the first child's two-value XEmbed info property and fills version and flags. It returns
// false when the property is missing or malformed.
bool X11HostWindow::childXEmbedInfo(XEmbedInfo& info) const {
    const auto kids = children();
    if (kids.empty()) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // At most two 32-bit items are requested, of the info atom's own type. The property is not
    // deleted.
    const int status = XGetWindowProperty(display_, kids[0], xembedInfoAtom_, 0, 2, False, xembedInfoAtom_, &type,
                                          &format, &count, &after, &data);
    // Every check must pass, so a property of another type, format or length counts as absent.
    const bool present = status == Success && data && type == xembedInfoAtom_ && format == 32 && count == 2;
    if (present) {
        // Xlib returns format-32 property data as an array of long, whatever the platform's long
        // width.
        const auto* values = reinterpret_cast<const long*>(data);
        info.version = values[0];
        info.flags = values[1];
    }
    if (data) XFree(data);
    return present;
}

// Completes the XEmbed handshake: notify the client it is embedded, map it if its info asks to be
// mapped, then activate and focus it.
bool X11HostWindow::embed() {
    XEmbedInfo info;
    if (!childXEmbedInfo(info)) return false;
    sendXEmbed(kEmbeddedNotify);
    // Bit 0 of the flags is the mapped request. Only then does the embedder map the child itself.
    if (info.flags & 1) XMapWindow(display_, children().at(0));
    sendXEmbed(kWindowActivate);
    sendXEmbed(kFocusIn);
    XSync(display_, False);
    return true;
}

// Sends one XEmbed message to the first child, with the current time and the message code. Unused
// data fields stay zero.
void X11HostWindow::sendXEmbed(long message) {
    const auto kids = children();
    if (kids.empty()) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = kids[0];
    e.xclient.message_type = xembedAtom_;
    e.xclient.format = 32;
    // CurrentTime is used as the timestamp, since no real event time is at hand.
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = message;
    e.xclient.data.l[3] = static_cast<long>(window_);  // EMBEDDED_NOTIFY: the embedder
    e.xclient.data.l[4] = 0;                           // and its protocol version
    XSendEvent(display_, kids[0], False, NoEventMask, &e);
    XFlush(display_);
}

// Removes every ClientMessage queued for the host window and returns the codes of the XEmbed ones
// in arrival order. Other client messages are discarded.
std::vector<long> X11HostWindow::xembedReceived() {
    std::vector<long> messages;
    XSync(display_, False);
    // XCheckTypedWindowEvent does not block, so the loop ends once no such event is left.
    for (XEvent e; XCheckTypedWindowEvent(display_, window_, ClientMessage, &e);)
        if (e.xclient.message_type == xembedAtom_) messages.push_back(e.xclient.data.l[1]);
    return messages;
}
#endif  // !_WIN32

}  // namespace TestHost
