// State restore, "Clear", "Setting" and set-up calls on the user-interface
// thread while the audio thread runs blocks; the open editor reading the
// processor's bus word while the first block derives it; the open editor
// (in an X11 window and off screen) while an engine thread arranges buses,
// sets rates up and sets values; the host's calls
// for its display from a thread of its own and from its user-interface
// thread, where that is not the thread that created the plug-in; one side of
// the processor-controller link coming and going while the other is called
// on another thread (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/Controller.h"
#include "core/ModuleFactory.h"
#include "core/PluginIds.h"
#include "core/ProcessorWords.h"
#include "editor/TolmerGUIEditor.h"
#include "editor/vstgui/CBitmap.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CKnob.h"
#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/CTabView.h"
#include "editor/vstgui/CTextLabel.h"
#include "editor/vstgui/VSTGUIEditor.h"
#include "params/ParameterDefinitions.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/FakePlugFrame.h"
#include "support/ImageCompare.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

using namespace TestHost;
using Tolmer::kParamInputSource;

TEST(ThreadingTest, StateAndClearWhileBlocksRun) {
    Module module;
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ok());
    ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(plugin.setup(48000.0, kSample32, 128), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    ASSERT_EQ(plugin.syncController(), kResultOk);
    const auto state = plugin.state();
    auto changed = state;
    setStateValueAt(changed, 8 + 8 * (4 - 1), 0.0);   // up-sampling off
    setStateValueAt(changed, 8 + 8 * (15 - 1), 9.0);  // BASS

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    // The host takes each block's output changes (what the restores, the
    // settings and the programs apply goes out there).
    std::atomic<int> sent{0};
    plugin.outputChange = [&sent](ParamID, ParamValue) { ++sent; };
    std::thread audio([&] {
        AudioBlock<float> block(2, 2, 128);
        block.generate([](int32 c, int32 i) { return 0.2f * static_cast<float>(((i + 7 * c) % 40) - 20) / 20.0f; });
        ParameterChanges changes;
        int32 n = 0;
        while (!stop) {
            changes.clear();
            if (++n % 8 == 0) changes.add(16, (n % 80) / 80.0);
            if (n % 24 == 0) changes.add(0x70727374, (n % 5) / 23.0);  // a program
            plugin.process(block, &changes);
            if (!block.outputIsFinite()) finite = false;
            // A host's audio thread waits for the next buffer between
            // blocks; one that never did would starve the user-interface
            // thread of the engine (tens of seconds under ThreadSanitizer).
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(plugin.setState(i % 2 ? state : changed), kResultOk);
        EXPECT_EQ(plugin.controller->setParamNormalized(0x72657374, 1.0), kResultOk);  // "Clear"
        // A setting chosen in the editor, as the controller sends it.
        if (IPtr<IMessage> setting = plugin.createMessage("Setting")) {
            setting->getAttributes()->setInt("Id", i % 4 < 2 ? 85 : 86);  // SRC phase, latency notification
            setting->getAttributes()->setFloat("Value", i % 2);
            EXPECT_EQ(plugin.processorPoint->notify(setting), kResultOk);
        }
        plugin.processor->getLatencySamples();
        plugin.state();
        // The controller reads what plays, and follows it at the timer's tick.
        plugin.controller->getParamNormalized(15);
        plugin.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(sent.load(), 0);
}

// A host that arranges no buses and starts processing from its audio thread:
// the first block derives the bus word there, while the editor, open on the
// user-interface thread since the controller was handed the word, rebuilds
// its input-source control from it. The objects are this program's own, so
// that the editor opens off screen.
TEST(ThreadingTest, EditorReadsTheBusWordWhileTheFirstBlockDerivesIt) {
    VSTGUI::CBitmap::setResourceDirectory(sourcePath("resource"));
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
    Plugin plugin(factory, HostKind{HostLocking::kNone, HostRunLoop::kContext, true});
    ASSERT_TRUE(plugin.ok());
    ASSERT_EQ(plugin.syncController(), kResultOk);
    ASSERT_EQ(plugin.setup(48000.0, kSample32, 128), kResultOk);
    ASSERT_EQ(plugin.component->setActive(true), kResultOk);
    auto* controller = dynamic_cast<Controller*>(plugin.controller.get());
    ASSERT_NE(controller, nullptr);

    std::atomic<bool> requested{false};
    std::atomic<bool> editorOpen{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        plugin.processor->setProcessing(true);
        requested = true;
        while (!editorOpen) std::this_thread::yield();
        AudioBlock<float> block(2, 2, 128);
        block.fillInput(0.1f);
        while (!stop) {
            plugin.process(block);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    while (!requested) std::this_thread::yield();
    // The view takes the processor's words as it is made; the editor reads
    // the bus word as it opens and at each rebuild (as the processor has it
    // do after a new arrangement), from before the first block to after it.
    IPlugView* view = plugin.controller->createView("editor");
    auto* editor = dynamic_cast<VSTGUIEditor*>(view);
    const bool handed = controller->processorBusFlags != nullptr;
    editorOpen = true;
    const bool opened = editor && editor->open(nullptr, VSTGUI::PlatformType::kOffscreen);
    for (int i = 0; opened && (i < 50 || blocks < 4); ++i) controller->processorBusesChanged();
    while (blocks < 4) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_TRUE(handed);
    EXPECT_TRUE(opened);
    if (handed) {
        EXPECT_EQ(controller->processorBusFlags.load()->load(), Tolmer::kBusInputStereo | Tolmer::kBusOutputStereo);
    }
    if (opened) editor->close();
    if (view) view->release();
    plugin.processor->setProcessing(false);
    plugin.component->setActive(false);
    VSTGUI::CBitmap::setResourceDirectory("");
}

namespace {

// Where the editor is open: off screen, its timer on the host frame's run
// loop; or in a real X11 window (Linux; skipped without a display).
enum class EditorPlace { kOffScreen, kX11Window };

// The controller's editor, open, while the calls of a host's engine thread
// come from another thread. The objects are this program's own, so that the
// test reads the editor's views.
class EditorUnderEngineCallsTest : public ::testing::TestWithParam<EditorPlace> {
protected:
    void SetUp() override {
#if !defined(_WIN32)
        if (GetParam() == EditorPlace::kX11Window) {
            if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the X11 window case needs an X server";
            holdDisplayOpen();
            window = std::make_unique<X11HostWindow>();
            ASSERT_TRUE(window->ok()) << "cannot open the display";
        }
#endif
        VSTGUI::CBitmap::setResourceDirectory(sourcePath("resource"));
        resourcesSet = true;
        factory = owned(Tolmer::getPluginFactory());
        plugin = std::make_unique<Plugin>(factory, HostKind{HostLocking::kNone, HostRunLoop::kContext, true});
        ASSERT_TRUE(plugin->ok());
        ASSERT_EQ(plugin->syncController(), kResultOk);
        ASSERT_EQ(plugin->arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        ASSERT_EQ(plugin->setup(48000.0, kSample32, 128), kResultOk);
        view = plugin->controller->createView("editor");
        editor = dynamic_cast<TolmerGUIEditor*>(view);
        ASSERT_NE(editor, nullptr);
#if !defined(_WIN32)
        if (window) {
            ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
            ASSERT_EQ(view->attached(window->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
            attached = true;
            return;
        }
#endif
        ASSERT_EQ(view->setFrame(&plugFrame), kResultOk);
        ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    }
    void TearDown() override {
        if (view) {
            if (attached) view->removed();
            else if (editor) editor->close();
            view->setFrame(nullptr);
            view->release();
        }
        plugin.reset();
        window.reset();
        if (resourcesSet) VSTGUI::CBitmap::setResourceDirectory("");
    }

    // The editor's thread turns its run loop: the editor's timer fires at
    // least once (and, in the window, X events are handled).
    void turn() {
#if !defined(_WIN32)
        if (window) {
            window->pump(4);
            return;
        }
#endif
        plugFrame.runLoop.advance(GUIEditor::kReportPollMs);
    }
    // The panel drawn anew.
    void redraw() {
#if !defined(_WIN32)
        if (window) {
            window->expose();
            window->pump(1);
            return;
        }
#endif
        editor->getFrame()->snapshot();
    }
    // The engine thread's calls: a bus arrangement with a mono or stereo
    // input, a set-up at a refused or an accepted rate.
    void arrange(bool monoInput) {
        SpeakerArrangement in = monoInput ? SpeakerArr::kMono : SpeakerArr::kStereo;
        SpeakerArrangement out = SpeakerArr::kStereo;
        plugin->processor->setBusArrangements(&in, 1, &out, 1);
    }
    void setUp(bool refusedRate) {
        ProcessSetup setup{kRealtime, kSample32, 128, refusedRate ? 1000.0 : 48000.0};
        plugin->processor->setupProcessing(setup);
    }
    // What the panel shows of the processor's words: "Mono" or the
    // input-source menu, and the invalid-rate overlay (full-panel images
    // above the background).
    bool showsMono() const {
        auto* label = dynamic_cast<VSTGUI::CTextLabel*>(editor->controls[kParamInputSource]);
        return label && label->getText() == "Mono";
    }
    VSTGUI::COptionMenu* inputMenu() const {
        return dynamic_cast<VSTGUI::COptionMenu*>(editor->controls[kParamInputSource]);
    }
    int overlays() const {
        int n = 0;
        VSTGUI::CFrame* f = editor->getFrame();
        for (int32 i = 1; i < f->getNbViews(); ++i)
            n += dynamic_cast<VSTGUI::CTabView*>(f->getView(i)) &&
                 f->getView(i)->getViewSize() == VSTGUI::CRect(0, 0, 720, 500);
        return n;
    }
    std::string renderName(const char* what) const {
        return std::string(GetParam() == EditorPlace::kX11Window ? "threads_window_" : "threads_offscreen_") + what +
               ".png";
    }
    void writeRender(const char* what) {
#if !defined(_WIN32)
        if (window) {
            window->screenshot(editorOutputPath(renderName(what)));
            return;
        }
#endif
        writePng(editor->getFrame()->snapshot(), renderName(what));
    }

    IPtr<IPluginFactory> factory;
    std::unique_ptr<Plugin> plugin;
#if !defined(_WIN32)
    std::unique_ptr<X11HostWindow> window;
#else
    std::unique_ptr<int> window;
#endif
    FakePlugFrame plugFrame;
    IPlugView* view = nullptr;
    TolmerGUIEditor* editor = nullptr;
    bool attached = false;
    bool resourcesSet = false;
};

constexpr ParamID kBass = 15;

}  // namespace

// The engine thread toggles the input between mono and stereo and the rate
// between a refused and an accepted one, while the user-interface thread
// sets "Input Source" and "BASS", lets the editor's timer run and redraws:
// nothing of the editor is touched on the engine thread (ThreadSanitizer
// sees it; before, the user-interface thread called into an input-source
// menu the engine thread had freed). Once the editor's timer has run, the
// panel shows the last arrangement and rate; values the engine thread sets
// reach the panel the same way.
TEST_P(EditorUnderEngineCallsTest, TheEditorFollowsOnItsOwnThread) {
    // The last round: a mono input at a refused rate.
    constexpr int kRounds = 62;
    std::atomic<bool> uiRuns{false};
    std::atomic<bool> engineDone{false};
    std::thread engine([&] {
        while (!uiRuns) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) {
            arrange(i % 2 == 1);
            setUp(i % 3 == 1);
        }
        engineDone = true;
    });
    uiRuns = true;
    for (int i = 0; i < 20 || !engineDone; ++i) {
        EXPECT_EQ(plugin->controller->setParamNormalized(kParamInputSource, (i % 4) / 3.0), kResultOk);
        EXPECT_EQ(plugin->controller->setParamNormalized(kBass, (i % 11) / 10.0), kResultOk);
        turn();
        if (i % 4 == 0) redraw();
    }
    engine.join();
    const ParamValue inputSource = plugin->controller->getParamNormalized(kParamInputSource);
    turn();
    EXPECT_TRUE(showsMono());
    EXPECT_EQ(overlays(), 1);
    redraw();
    writeRender("mono_refused");

    // One more round on the engine thread, with values: the panel is as it
    // was until its timer runs on its own thread.
    auto* bass = dynamic_cast<VSTGUI::CKnob*>(editor->controls[kBass]);
    ASSERT_NE(bass, nullptr);
    const float bassBefore = bass->getValueNormalized();
    std::thread([&] {
        arrange(false);
        setUp(false);
        plugin->controller->setParamNormalized(kBass, bassBefore > 0.5f ? 0.2 : 0.8);
        plugin->controller->setParamNormalized(kParamInputSource, inputSource == 1.0 ? 0.0 : 1.0);
    }).join();
    EXPECT_TRUE(showsMono());
    EXPECT_EQ(overlays(), 1);
    EXPECT_FLOAT_EQ(bass->getValueNormalized(), bassBefore);
    turn();
    EXPECT_EQ(overlays(), 0);
    ASSERT_NE(inputMenu(), nullptr);
    EXPECT_EQ(inputMenu()->getValue(), inputSource == 1.0 ? 0.f : 3.f);
    ASSERT_EQ(editor->controls[kBass], bass);
    EXPECT_FLOAT_EQ(bass->getValueNormalized(), bassBefore > 0.5f ? 0.2f : 0.8f);
    redraw();
    writeRender("stereo_accepted");
}

// (X11 windows are Linux's.)
#if defined(_WIN32)
#define TOLMER_EDITOR_PLACES ::testing::Values(EditorPlace::kOffScreen)
#else
#define TOLMER_EDITOR_PLACES ::testing::Values(EditorPlace::kOffScreen, EditorPlace::kX11Window)
#endif
INSTANTIATE_TEST_SUITE_P(Places, EditorUnderEngineCallsTest, TOLMER_EDITOR_PLACES,
                         [](const ::testing::TestParamInfo<EditorPlace>& info) {
                             return info.param == EditorPlace::kX11Window ? std::string("X11Window")
                                                                          : std::string("OffScreen");
                         });

namespace {

constexpr ParamID kBypass = 1;

// A host with no run loop and no editor open, playing, its display looked
// at once; a "Bypass" handed to it then waits for its next display call.
void startWithABypassWaiting(Plugin& plugin, AudioBlock<float>& block) {
    ASSERT_TRUE(plugin.ok());
    ASSERT_EQ(plugin.syncController(), kResultOk);
    ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    plugin.passEdits(HostEdits::kPassedOn);
    ASSERT_EQ(plugin.setup(48000.0, kSample32, 128), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    plugin.run(block, 4);
    plugin.idle();
    plugin.redraw();
    plugin.handler.restarts.clear();
    ASSERT_EQ(plugin.setParam(kBypass, 1.0), kResultOk);
    plugin.run(block, 4);
}

}  // namespace

// A host whose worker thread converts values and asks for their texts while
// its user-interface thread sets values: the worker's calls send nothing and
// touch nothing the user-interface thread writes; what waits goes from the
// user-interface thread afterwards.
TEST(ThreadingTest, DisplayCallsFromAnotherThreadSendNothing) {
    Module module;
    Plugin plugin(module, HostKind{HostLocking::kNone, HostRunLoop::kNone, true});
    AudioBlock<float> block(2, 2, 128);
    ASSERT_NO_FATAL_FAILURE(startWithABypassWaiting(plugin, block));
    const std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> elsewhere{false};
    plugin.handler.called = [&](const char*) {
        if (std::this_thread::get_id() != ui) elsewhere = true;
    };

    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        String128 text;
        started = true;
        for (int i = 0; i < 200 || !stop; ++i) {
            plugin.controller->normalizedParamToPlain(kBypass, 1.0);
            plugin.controller->getParamStringByValue(kBypass, 1.0, text);
        }
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) plugin.controller->setParamNormalized(15, (i % 10) / 10.0);
    stop = true;
    worker.join();
    EXPECT_FALSE(elsewhere.load());
    EXPECT_TRUE(plugin.handler.restarts.empty());

    // The user-interface thread idles (on Windows the controller's own
    // timer fires) and draws.
    plugin.idle();
    plugin.redraw();
    EXPECT_EQ(plugin.handler.restarts, std::vector<int32>{kLatencyChanged});
    EXPECT_EQ(plugin.hostLatency(), 0u);
}

// A host that creates and initialises the plug-in on a loader thread and
// then sets its handler, plays and draws on its user-interface thread: its
// display calls there send what waits.
TEST(ThreadingTest, TheHostsUserInterfaceThreadIsNotTheLoadersThread) {
    Module module;
    std::unique_ptr<Plugin> plugin;
    std::thread([&] { plugin = std::make_unique<Plugin>(module, HostKind{HostLocking::kNone, HostRunLoop::kNone, true}); })
        .join();
    ASSERT_TRUE(plugin && plugin->ok());
    ASSERT_EQ(plugin->controller->setComponentHandler(&plugin->handler), kResultOk);
    AudioBlock<float> block(2, 2, 128);
    ASSERT_NO_FATAL_FAILURE(startWithABypassWaiting(*plugin, block));
    plugin->idle();
    plugin->redraw();
    EXPECT_EQ(plugin->handler.restarts, std::vector<int32>{kLatencyChanged});
    EXPECT_EQ(plugin->hostLatency(), 0u);
}

namespace {

template <typename Interface>
IPtr<Interface> createFromFactory(IPluginFactory& factory, const FUID& cid) {
    TUID tuid;
    cid.toTUID(tuid);
    void* obj = nullptr;
    if (factory.createInstance(reinterpret_cast<FIDString>(tuid), Interface::iid, &obj) != kResultOk || !obj)
        return nullptr;
    return owned(static_cast<Interface*>(obj));
}

// The calls a host makes of a processor as it sets it up, activates it and
// saves or restores it; true when each gave its expected result.
bool setUpAndRestore(IComponent& component, const std::vector<uint8_t>& state) {
    FUnknownPtr<IAudioProcessor> processor(&component);
    if (!processor) return false;
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
    bool ok = processor->setBusArrangements(&stereo, 1, &stereo, 1) == kResultTrue;
    ok = processor->setupProcessing(setup) == kResultOk && ok;
    ok = component.setActive(true) == kResultOk && ok;
    ok = processor->setProcessing(true) == kResultOk && ok;
    ok = component.setState(streamOf(state)) == kResultOk && ok;
    auto saved = owned(new MemoryStream());
    ok = component.getState(saved) == kResultOk && ok;
    ok = processor->setProcessing(false) == kResultOk && ok;
    ok = component.setActive(false) == kResultOk && ok;
    return ok;
}

// The calls a host makes of a controller for its display and its controls,
// each of which reaches the linked processor.
bool useController(IEditController& controller, int i) {
    String128 text;
    bool ok = controller.setParamNormalized(kBypass, i % 2 ? 1.0 : 0.0) == kResultOk;
    ok = controller.getParamStringByValue(kBypass, 1.0, text) == kResultOk && ok;
    ok = controller.createView("none") == nullptr && ok;
    return ok;
}

}  // namespace

// A host whose engine thread activates, sets up and restores the processor
// while its user-interface thread makes controllers, connects them (each
// takes the link from the one before), uses, disconnects and destroys them;
// and the other way round, processors made, linked, used and destroyed on
// one thread while the controller is used on another. Neither side reaches
// an object that is going or gone (the sanitizers' builds see it).
TEST(ThreadingTest, TheLinkHoldsWhileOneSideComesAndGoes) {
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
    Plugin plugin(factory, HostKind{HostLocking::kNone, HostRunLoop::kNone, true});
    ASSERT_TRUE(plugin.ok());
    ASSERT_EQ(plugin.syncController(), kResultOk);
    auto state = plugin.state();
    setStateValueAt(state, 8 + 8 * (4 - 1), 0.0);  // up-sampling off: the latency moves at each restore
    constexpr int kRounds = 150;

    // Controllers come and go on this thread; the processor is used on another.
    {
        std::atomic<bool> stop{false};
        std::atomic<bool> processorCalls{true};
        std::thread engine([&] {
            for (int i = 0; i < 10 || !stop; ++i)
                if (!setUpAndRestore(*plugin.component, state)) processorCalls = false;
        });
        bool controllerCalls = true;
        for (int i = 0; i < kRounds; ++i) {
            IPtr<IEditController> controller = createFromFactory<IEditController>(*factory, kControllerUID);
            ASSERT_TRUE(controller);
            ASSERT_EQ(controller->initialize(plugin.host.get()), kResultOk);
            FUnknownPtr<IConnectionPoint> point(controller);
            ASSERT_EQ(point->connect(plugin.processorPoint), kResultOk);  // links it
            if (!useController(*controller, i)) controllerCalls = false;
            point->disconnect(plugin.processorPoint);
            if (i % 2) controller->terminate();  // some hosts release it without
            point = nullptr;
            controller = nullptr;  // the host's last reference
        }
        stop = true;
        engine.join();
        EXPECT_TRUE(processorCalls.load());
        EXPECT_TRUE(controllerCalls);
    }

    // Processors come and go on another thread; the controller is used here.
    {
        auto* controller = dynamic_cast<Controller*>(plugin.controller.get());
        ASSERT_NE(controller, nullptr);
        const auto address = static_cast<int64>(reinterpret_cast<std::uintptr_t>(controller));
        std::atomic<bool> done{false};
        std::atomic<bool> processorCalls{true};
        std::thread engine([&] {
            for (int i = 0; i < kRounds; ++i) {
                IPtr<IComponent> component = createFromFactory<IComponent>(*factory, kProcessorUID);
                IPtr<IMessage> message = plugin.createMessage(kAddressMessageId);
                FUnknownPtr<IConnectionPoint> point(component);
                if (!component || !message || !point || component->initialize(plugin.host.get()) != kResultOk) {
                    processorCalls = false;
                    break;
                }
                message->getAttributes()->setInt(kAddressAttribute, address);
                if (point->notify(message) != kResultOk) processorCalls = false;  // links it
                if (!setUpAndRestore(*component, state)) processorCalls = false;
                if (i % 2) component->terminate();
                point = nullptr;
                component = nullptr;
            }
            done = true;
        });
        bool controllerCalls = true;
        for (int i = 0; i < 10 || !done; ++i)
            if (!useController(*plugin.controller, i)) controllerCalls = false;
        engine.join();
        EXPECT_TRUE(processorCalls.load());
        EXPECT_TRUE(controllerCalls);
    }
}
