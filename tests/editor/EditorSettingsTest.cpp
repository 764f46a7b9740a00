// Settings chosen in the editor reach the processor in every host: in one
// that passes every edit on and in one that drops the edits of parameters
// that cannot be automated (as the settings cannot), the same choices in the
// real editor's menu give the same component state, the same latency told to
// the host and the same audio; a state saved in one comes back in the other
// with the same zoom and language; with linear phase chosen in a host
// that drops the edit, the latency told to the host is the delay heard; and
// the knobs turn as "Knob Mode" says, chosen in the menu, restored with a
// state or set by the host.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/CMenu.h"
#include "editor/GUIEditor.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CTextEdit.h"
#include "editor/vstgui/MenuPopup.h"
#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"
#include "sdk/ModuleHook.h"
#include "support/FakePlugFrame.h"
#include "support/PlaceholderBitmaps.h"
#include "support/TestHost.h"

using namespace TestHost;
using namespace Tolmer;
using VSTGUI::CPoint;

namespace {

constexpr int32 kBlock = 256;
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

double stored(const std::vector<uint8_t>& state, int32 id) {
    return stateValueAt(state, static_cast<size_t>(8 + 8 * (id - 1)));
}

// The plug-in of this program in a host that does `mode` with the
// controller's edits: linked, started at 48 kHz with stereo buses, its editor
// open off screen. Blocks carry the host's clock.
class EditorHost {
public:
    // A saved state, when given, is restored as a host reopens a project.
    explicit EditorHost(HostEdits mode, const std::vector<uint8_t>* saved = nullptr) {
        EXPECT_TRUE(plugin.ok());
        EXPECT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        if (saved) {
            EXPECT_EQ(plugin.setState(*saved), kResultOk);
        }
        EXPECT_EQ(plugin.syncController(), kResultOk);  // links the controller
        EXPECT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        EXPECT_EQ(plugin.setup(kRate, kSample32, kBlock), kResultOk);
        EXPECT_EQ(plugin.start(), kResultOk);
        plugin.passEdits(mode);
        // The host reads the latency once the processor is active.
        plugin.handler.latencies.push_back(plugin.processor->getLatencySamples());
        openEditor();
    }
    ~EditorHost() { closeEditor(); }

    void openEditor() {
        editor = dynamic_cast<Steinberg::Vst::GUIEditor*>(plugin.controller->createView("editor"));
        ASSERT_NE(editor, nullptr);
        editor->setFrame(&plugFrame);
        ASSERT_TRUE(editor->open(nullptr, VSTGUI::PlatformType::kOffscreen));
    }
    void closeEditor() {
        if (!editor) return;
        editor->close();
        editor->setFrame(nullptr);
        editor->release();
        editor = nullptr;
    }

    // Chooses entry `index` of a setting's submenu with the mouse, as a user does.
    void choose(int32 id, int32 index) {
        VSTGUI::CFrame* frame = editor->getFrame();
        frame->platformOnMouseDown(CPoint(20, 300), VSTGUI::kRButton);
        ASSERT_NE(frame->getPopup(), nullptr);
        const CPoint entry = frame->getPopup()->itemRect(0, settingMenuEntry(id)).getCenter();
        frame->platformOnMouseMoved(entry, 0);
        ASSERT_EQ(frame->getPopup()->levelCount(), 2);
        const CPoint item = frame->getPopup()->itemRect(1, index).getCenter();
        frame->platformOnMouseMoved(item, 0);
        frame->platformOnMouseDown(item, VSTGUI::kLButton);
        ASSERT_EQ(frame->getPopup(), nullptr);
    }

    // Plays `blocks` blocks of a guitar-like input; returns the left output.
    std::vector<float> play(int32 blocks) {
        std::vector<float> out;
        for (int32 b = 0; b < blocks; ++b) {
            block.generate([&](int32 c, int32 i) {
                const double t = static_cast<double>(played + i) / kRate;
                const double decay = std::exp(-4.0 * std::fmod(t, 0.25));
                return static_cast<float>(0.2 * decay * std::sin(kTwoPi * 110.0 * t + 0.3 * c));
            });
            context.systemTime += static_cast<int64>(kBlock * 1e9 / kRate);
            plugin.process(block, nullptr, &context);
            played += kBlock;
            out.insert(out.end(), block.out[0].begin(), block.out[0].end());
        }
        return out;
    }

    // The latency the host knows: what it read when last told of a change.
    uint32 toldLatency() const { return plugin.handler.latencies.back(); }
    // The host's user-interface thread between its calls: its run loop
    // turns (the controller's timer, and the editor's on its frame's).
    void idle() {
        plugin.idle();
        plugFrame.runLoop.advance(200);
    }

    IPtr<IPluginFactory> factory = owned(getPluginFactory());
    Plugin plugin{factory.get()};
    FakePlugFrame plugFrame;
    Steinberg::Vst::GUIEditor* editor = nullptr;
    AudioBlock<float> block{2, 2, kBlock};
    ProcessContext context{};
    int64 played = 0;
};

class EditorSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { VSTGUI::CBitmap::setResourceDirectory(bitmaps.directory()); }
    void TearDown() override { VSTGUI::CBitmap::setResourceDirectory(""); }

    PlaceholderBitmaps bitmaps;
};

// Choices in the editor's menu: every setting away from its default, and
// "Latency Notification" back on at the end.
struct Choice {
    int32 id;
    int32 index;
};
constexpr Choice kChoices[] = {
    {kParamLanguage, 1},  // Japanese
    {kParamShowsTooltips, 0},
    {kParamZoom, 2},  // 150 %
    {kParamShowsPartsValue, 0},
    {kParamKnobMode, 1},
    {kParamSrcPhase, 1},  // linear phase
    {kParamLatencyNotification, 0},
    {kParamCyclicClearCaches, 1},
    {kParamLatencyNotification, 1},
};

// What one host gives after the choices.
struct Outcome {
    std::vector<uint8_t> state;
    std::vector<uint32> told;  // latency told to the host after each choice
    std::vector<float> audio;
};

Outcome chooseEverySetting(HostEdits mode) {
    EditorHost host(mode);
    Outcome o;
    o.audio = host.play(8);
    for (const Choice& c : kChoices) {
        host.choose(c.id, c.index);
        const std::vector<float> part = host.play(8);
        host.idle();
        o.audio.insert(o.audio.end(), part.begin(), part.end());
        o.told.push_back(host.toldLatency());
        EXPECT_EQ(host.toldLatency(), host.plugin.processor->getLatencySamples()) << "after choosing " << c.id;
    }
    o.state = host.plugin.state();
    return o;
}

}  // namespace

TEST_F(EditorSettingsTest, EveryHostRunsTheSettingsChosenInTheEditor) {
    const Outcome passed = chooseEverySetting(HostEdits::kPassedOn);
    const Outcome dropped = chooseEverySetting(HostEdits::kAutomatableOnly);
    ASSERT_EQ(passed.state.size(), 704u);
    EXPECT_EQ(dropped.state, passed.state);
    EXPECT_EQ(dropped.told, passed.told);
    EXPECT_EQ(dropped.audio, passed.audio);

    // The state holds the choices (the last one of each id).
    std::vector<double> expected(88, -1.0);
    for (const Choice& c : kChoices) expected[static_cast<size_t>(c.id)] = c.index;
    for (int32 id = kParamLanguage; id <= kParamCyclicClearCaches; ++id)
        EXPECT_EQ(stored(dropped.state, id), expected[static_cast<size_t>(id)]) << id;
    // Linear phase moved the latency; notification off told the host 0.
    const size_t srcPhase = 5, notificationOff = 6, notificationOn = 8;
    EXPECT_GT(passed.told[srcPhase], passed.told[srcPhase - 1]);
    EXPECT_EQ(passed.told[notificationOff], 0u);
    EXPECT_EQ(passed.told[notificationOn], passed.told[srcPhase]);
}

namespace {

// The left output of a small impulse after a settled silence, with the room
// turned down so that the chain's own response is what is heard.
std::vector<float> impulseResponse(EditorHost& host, int32 blocks) {
    ParameterChanges noRoom;
    noRoom.add(kParamAmbience, 0.0);
    host.block.fillInput(0.0f);
    host.plugin.run(host.block, 40, &noRoom);
    std::vector<float> out;
    for (int32 b = 0; b < blocks; ++b) {
        host.block.fillInput(0.0f);
        if (b == 0) host.block.in[0][0] = host.block.in[1][0] = 0.05f;
        host.plugin.process(host.block);
        out.insert(out.end(), host.block.out[0].begin(), host.block.out[0].end());
    }
    return out;
}

// The lag (0..maxLag) at which `delayed` best matches `reference`.
int32 lagOf(const std::vector<float>& reference, const std::vector<float>& delayed, int32 maxLag) {
    int32 best = 0;
    double bestSum = -1e300;
    for (int32 lag = 0; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (size_t i = 0; i + static_cast<size_t>(lag) < delayed.size() && i < reference.size(); ++i)
            sum += static_cast<double>(reference[i]) * delayed[i + static_cast<size_t>(lag)];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

}  // namespace

TEST_F(EditorSettingsTest, LinearPhaseChosenInAHostThatDropsTheEditIsTheDelayHeard) {
    // The chain without resamplers at 48 kHz: no delay.
    EditorHost reference(HostEdits::kAutomatableOnly);
    ParameterChanges off;
    off.add(kParamUpSampling, 0.0);
    reference.plugin.run(reference.block, 4, &off);
    ASSERT_EQ(reference.plugin.processor->getLatencySamples(), 0u);
    const std::vector<float> undelayed = impulseResponse(reference, 16);

    // The amp runs at another rate than in the reference: its response
    // differs a little, the lag by at most one sample.
    const int32 tolerance = 1;
    for (int32 up = 1; up <= 3; ++up) {
        SCOPED_TRACE(upSamplingNames[static_cast<size_t>(up)]);
        EditorHost host(HostEdits::kAutomatableOnly);
        ParameterChanges upSampling;
        upSampling.add(kParamUpSampling, up / 3.0);
        host.plugin.run(host.block, 4, &upSampling);
        const std::vector<float> minimum = impulseResponse(host, 16);
        const auto minimumTold = static_cast<int32>(host.plugin.processor->getLatencySamples());
        EXPECT_NEAR(lagOf(undelayed, minimum, 100), minimumTold, tolerance);

        const size_t told = host.plugin.handler.latencies.size();
        host.choose(kParamSrcPhase, 1);
        host.idle();
        ASSERT_GT(host.plugin.handler.latencies.size(), told);  // told before the next block
        const auto linearTold = static_cast<int32>(host.toldLatency());
        EXPECT_GT(linearTold, minimumTold + 20);
        const std::vector<float> linear = impulseResponse(host, 16);
        EXPECT_NEAR(lagOf(undelayed, linear, 100), linearTold, tolerance);
        EXPECT_EQ(host.plugin.processor->getLatencySamples(), static_cast<uint32>(linearTold));
    }
}

// A latency change that the processor notices in a block (Up Sampling
// chosen on the panel, passed on by the host in its next block) reaches a
// host that makes no further call into the plug-in: the open editor's timer
// on the host's run loop has it told within a few ticks.
TEST_F(EditorSettingsTest, ALatencyChangeNoticedInABlockReachesAnIdleHost) {
    EditorHost host(HostEdits::kPassedOn);
    const uint32 before = host.toldLatency();
    VSTGUI::CFrame* frame = host.editor->getFrame();
    VSTGUI::CControl* upSampling = host.editor->controls[kParamUpSampling];
    ASSERT_NE(upSampling, nullptr);
    const int32 chosen = upSampling->getValue() == 0.f ? 2 : 0;
    frame->platformOnMouseDown(upSampling->frameRect().getCenter(), VSTGUI::kLButton);
    ASSERT_NE(frame->getPopup(), nullptr);
    const CPoint item = frame->getPopup()->itemRect(0, chosen).getCenter();
    frame->platformOnMouseMoved(item, 0);
    frame->platformOnMouseDown(item, VSTGUI::kLButton);
    ASSERT_EQ(host.plugin.handler.edits.back().id, static_cast<ParamID>(kParamUpSampling));

    const std::vector<int32> restarts = host.plugin.handler.restarts;
    host.play(1);
    // The block holds the report back for the user-interface thread.
    EXPECT_EQ(host.plugin.handler.restarts, restarts);
    host.plugFrame.runLoop.advance(3 * Steinberg::Vst::GUIEditor::kReportPollMs);
    ASSERT_EQ(host.plugin.handler.restarts.size(), restarts.size() + 1);
    EXPECT_EQ(host.plugin.handler.restarts.back(), kLatencyChanged);
    EXPECT_NE(host.toldLatency(), before);
    EXPECT_EQ(host.toldLatency(), host.plugin.processor->getLatencySamples());

    // Told once: later ticks tell nothing more.
    host.plugFrame.runLoop.advance(10 * Steinberg::Vst::GUIEditor::kReportPollMs);
    EXPECT_EQ(host.plugin.handler.restarts.size(), restarts.size() + 1);
    // Closed, the editor asks for nothing: a later change waits for the
    // host's next call.
    host.closeEditor();
    EXPECT_TRUE(host.plugFrame.runLoop.timers.empty());
}

TEST_F(EditorSettingsTest, AStateSavedInOneHostReopensInTheOtherWithTheSameZoomAndLanguage) {
    for (HostEdits saving : {HostEdits::kPassedOn, HostEdits::kAutomatableOnly}) {
        for (HostEdits reopening : {HostEdits::kPassedOn, HostEdits::kAutomatableOnly}) {
            SCOPED_TRACE(::testing::Message() << "saved in mode " << static_cast<int>(saving) << ", reopened in mode "
                                              << static_cast<int>(reopening));
            std::vector<uint8_t> saved;
            uint32 latency = 0;
            {
                EditorHost host(saving);
                host.choose(kParamZoom, 2);  // 150 %
                host.choose(kParamLanguage, 1);
                host.choose(kParamSrcPhase, 1);
                host.play(4);
                host.idle();
                saved = host.plugin.state();
                latency = host.toldLatency();
            }
            EXPECT_EQ(stored(saved, kParamZoom), 2.0);
            EXPECT_EQ(stored(saved, kParamLanguage), 1.0);
            EXPECT_EQ(stored(saved, kParamSrcPhase), 1.0);

            EditorHost reopened(reopening, &saved);
            EXPECT_EQ(reopened.plugin.state(), saved);
            EXPECT_EQ(reopened.plugin.processor->getLatencySamples(), latency);
            EXPECT_DOUBLE_EQ(reopened.plugin.controller->getParamNormalized(kParamZoom), 0.5);
            EXPECT_DOUBLE_EQ(reopened.plugin.controller->getParamNormalized(kParamLanguage), 1.0);
            ViewRect size;
            ASSERT_EQ(reopened.editor->getSize(&size), kResultOk);
            EXPECT_EQ(size.getWidth(), 1080);
            EXPECT_DOUBLE_EQ(reopened.editor->getFrame()->getZoom(), 1.5);
            ASSERT_NE(reopened.editor->menu, nullptr);
            EXPECT_EQ(std::string(reopened.editor->menu->getMainMenu()->getEntry(kMenuAbout)->getTitle()),
                      menuTitlesJapanese[kMenuAbout]);
        }
    }
}

// The host modes themselves, and what goes to the processor as "Setting":
// the controller's own edits of the settings, not the values it is given.
TEST_F(EditorSettingsTest, OnlyTheControllersEditsOfSettingsGoToTheProcessorBesideTheHost) {
    for (HostEdits mode : {HostEdits::kPassedOn, HostEdits::kAutomatableOnly}) {
        const bool passesSettings = mode == HostEdits::kPassedOn;
        SCOPED_TRACE(passesSettings ? "passes every edit" : "drops the settings' edits");
        EditorHost host(mode);
        auto& controller = dynamic_cast<Steinberg::Vst::EditController&>(*host.plugin.controller);
        const auto setting = [&] { return host.plugin.toProcessor->count("Setting"); };

        // Values the controller is given: nothing goes back.
        controller.setParamNormalized(kParamKnobMode, 1.0);
        EXPECT_EQ(host.plugin.syncController(), kResultOk);
        EXPECT_EQ(setting(), 0);

        // An edit told to the host alone: a setting reaches the processor
        // only in the host that passes it on; a knob in both.
        host.plugin.handler.performEdit(kParamKnobMode, 1.0);
        host.plugin.handler.performEdit(kParamOutput, 0.25);
        host.play(1);
        std::vector<uint8_t> state = host.plugin.state();
        EXPECT_EQ(stored(state, kParamKnobMode), passesSettings ? 1.0 : 0.0);
        EXPECT_EQ(stored(state, kParamOutput), parameterDefinitions[kParamOutput].minValue + 0.25 * parameterDefinitions[kParamOutput].range);

        // The controller's edits: a setting also as a message, a knob not.
        controller.beginEdit(kParamOutput);
        controller.performEdit(kParamOutput, 0.5);
        controller.endEdit(kParamOutput);
        EXPECT_EQ(setting(), 0);
        controller.beginEdit(kParamCyclicClearCaches);
        controller.setParamNormalized(kParamCyclicClearCaches, 1.0);
        controller.performEdit(kParamCyclicClearCaches, 1.0);
        controller.endEdit(kParamCyclicClearCaches);
        EXPECT_EQ(setting(), 1);
        EXPECT_EQ(stored(host.plugin.state(), kParamCyclicClearCaches), 1.0);  // before any block
        host.play(1);
        state = host.plugin.state();
        EXPECT_EQ(stored(state, kParamCyclicClearCaches), 1.0);
        EXPECT_EQ(stored(state, kParamOutput), parameterDefinitions[kParamOutput].minValue + 0.5 * parameterDefinitions[kParamOutput].range);
    }
}

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int32 kKnobModeMenu = kParamKnobMode - kParamLanguage;

// A press on BASS and a move: straight up from above its centre, or a
// quarter turn clockwise around the centre from the top to the right (as far
// right as down, which a linear drag counts as no travel).
enum class Move { kUp, kQuarterTurn };

// BASS from 0.3 by `move` on the open panel (Shift held when `fine`): the
// change the controller and the host see. The press itself moves nothing,
// and the value box shows the new value as it shows it set from outside.
double dragBass(EditorHost& host, Move move, bool fine) {
    IEditController& controller = *host.plugin.controller;
    controller.setParamNormalized(kParamBass, 0.3);
    VSTGUI::CControl* knob = host.editor->controls[kParamBass];
    VSTGUI::CTextEdit* box = host.editor->valueDisplays[kParamBass];
    EXPECT_TRUE(knob && box);
    if (!knob || !box) return 0.0;
    const std::string before = box->getText();
    const CPoint c = knob->frameRect().getCenter();
    constexpr double kRadius = 20.0;
    std::vector<CPoint> path;
    for (int32 i = 0; i <= 9; ++i) {
        const double a = -kPi / 2 + i * kPi / 18;
        path.push_back(move == Move::kUp ? CPoint(c.x, c.y - kRadius - 5.0 * i)
                                         : CPoint(c.x + kRadius * std::cos(a), c.y + kRadius * std::sin(a)));
    }
    const int32 buttons = VSTGUI::kLButton | (fine ? VSTGUI::kShift : 0);
    VSTGUI::CFrame* frame = host.editor->getFrame();
    const size_t edits = host.plugin.handler.edits.size();
    frame->platformOnMouseDown(path.front(), buttons);
    EXPECT_EQ(controller.getParamNormalized(kParamBass), 0.3) << "the press";
    EXPECT_EQ(host.plugin.handler.edits.size(), edits) << "the press";
    for (const CPoint& p : path) frame->platformOnMouseMoved(p, buttons);
    frame->platformOnMouseUp(path.back(), buttons);
    const double after = controller.getParamNormalized(kParamBass);
    if (host.plugin.handler.edits.size() > edits) {
        EXPECT_EQ(host.plugin.handler.edits.back().id, static_cast<ParamID>(kParamBass));
        EXPECT_EQ(host.plugin.handler.edits.back().value, after);
    }
    const std::string shown = box->getText();
    EXPECT_EQ(shown != before, std::abs(after - 0.3) > 1e-4) << shown;
    controller.setParamNormalized(kParamBass, after);
    EXPECT_EQ(box->getText(), shown);
    return after - 0.3;
}

// The mode's check mark in the editor's menu (0 "Linear", 1 "Circular").
float checkedKnobMode(const EditorHost& host) {
    return host.editor->menu->getSettingMenu(kKnobModeMenu)->getValue();
}

}  // namespace

// "Linear" turns a knob by vertical drag (200 pixels for the whole range, a
// tenth with Shift); "Circular" by the pointer's angle around the centre,
// the knob's 270 degrees for the whole range, from where the press lands
// (a tenth with Shift). Each row chooses its mode in the open editor first.
TEST_F(EditorSettingsTest, KnobsTurnAsTheKnobModeChosenInTheOpenEditorSays) {
    EditorHost host(HostEdits::kPassedOn);
    struct Case {
        int32 mode;
        Move move;
        bool fine;
        double change;
    } cases[] = {
        {0, Move::kUp, false, 45.0 / 200},          {0, Move::kQuarterTurn, false, 0.0},
        {1, Move::kUp, false, 0.0},                 {1, Move::kQuarterTurn, false, 1.0 / 3},
        {0, Move::kUp, true, 0.1 * 45.0 / 200},     {1, Move::kQuarterTurn, true, 0.1 / 3},
        {0, Move::kQuarterTurn, true, 0.0},         {1, Move::kUp, true, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << knobModeNames[static_cast<size_t>(k.mode)]
                                          << (k.move == Move::kUp ? ", up" : ", quarter turn")
                                          << (k.fine ? ", Shift" : ""));
        host.choose(kParamKnobMode, k.mode);
        EXPECT_EQ(checkedKnobMode(host), k.mode);
        EXPECT_NEAR(dragBass(host, k.move, k.fine), k.change, 1e-4);
    }
}

// The mode comes back with a project's state (into a new editor, and into
// an open one), after the editor is reopened, and a host that sets its own
// knob mode changes the same setting: check mark, drag and state agree.
TEST_F(EditorSettingsTest, TheKnobModeComesBackWithAStateAndFollowsTheHostsKnobMode) {
    std::vector<uint8_t> circular, linear;
    {
        EditorHost host(HostEdits::kAutomatableOnly);
        linear = host.plugin.state();
        host.choose(kParamKnobMode, 1);
        circular = host.plugin.state();
    }
    ASSERT_EQ(stored(linear, kParamKnobMode), 0.0);
    ASSERT_EQ(stored(circular, kParamKnobMode), 1.0);

    EditorHost host(HostEdits::kPassedOn, &circular);
    const auto expectMode = [&](int32 mode) {
        EXPECT_EQ(checkedKnobMode(host), mode);
        EXPECT_NEAR(dragBass(host, Move::kQuarterTurn, false), mode == 1 ? 1.0 / 3 : 0.0, 1e-4);
        EXPECT_NEAR(dragBass(host, Move::kUp, false), mode == 1 ? 0.0 : 45.0 / 200, 1e-4);
    };
    {
        SCOPED_TRACE("reopened project");
        expectMode(1);
    }
    {
        SCOPED_TRACE("editor reopened");
        host.closeEditor();
        host.openEditor();
        expectMode(1);
    }
    {
        SCOPED_TRACE("state restored while open");
        ASSERT_EQ(host.plugin.setState(linear), kResultOk);
        ASSERT_EQ(host.plugin.syncController(), kResultOk);
        expectMode(0);
    }

    FUnknownPtr<IEditController2> controller2(host.plugin.controller);
    ASSERT_TRUE(controller2);
    struct HostCase {
        KnobMode hostMode;
        tresult result;
        int32 mode;  // the setting after it
    } cases[] = {
        {kCircularMode, kResultTrue, 1},  {kLinearMode, kResultTrue, 0},  {kRelativCircularMode, kResultTrue, 1},
        {kRelativCircularMode, kResultTrue, 1}, {3, kResultFalse, 1},     {-1, kResultFalse, 1},
        {kLinearMode, kResultTrue, 0},
    };
    for (const HostCase& k : cases) {
        SCOPED_TRACE(::testing::Message() << "host's knob mode " << k.hostMode);
        const size_t edits = host.plugin.handler.edits.size();
        EXPECT_EQ(controller2->setKnobMode(k.hostMode), k.result);
        // The host that asked is sent nothing; the processor's state follows.
        EXPECT_EQ(host.plugin.handler.edits.size(), edits);
        EXPECT_EQ(stored(host.plugin.state(), kParamKnobMode), k.mode);
        expectMode(k.mode);
    }
}
