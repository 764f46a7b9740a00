// The controller as a host sees it: host parameters, units, the program
// list, the component state mirror, presets, reset and views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "params/ParameterDefinitions.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "support/CaseNames.h"
#include "support/TestHost.h"

using namespace TestHost;
using Tolmer::parameterDefinitions;

namespace {

constexpr ParamID kPrst = 0x70727374;
constexpr ParamID kRest = 0x72657374;

std::string ascii(const TChar* s) {
    std::string r;
    for (size_t i = 0; i < 128 && s[i]; ++i) r.push_back(static_cast<char>(s[i]));
    return r;
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin.ok()) << module.error(); }

    std::map<ParamID, ParameterInfo> infos() {
        std::map<ParamID, ParameterInfo> m;
        for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            plugin.controller->getParameterInfo(i, info);
            m[info.id] = info;
        }
        return m;
    }
    std::string text(ParamID id, ParamValue x) {
        String128 s{};
        plugin.controller->getParamStringByValue(id, x, s);
        return ascii(s);
    }
    ParamValue normalized(ParamID id) { return plugin.controller->getParamNormalized(id); }
    // A state with every id at its default except the given plain values.
    static std::vector<uint8_t> stateWith(const std::map<int, double>& values) {
        std::vector<uint8_t> s(704, 0);
        for (int id = 1; id <= 87; ++id) {
            auto it = values.find(id);
            setStateValueAt(s, 8 + 8 * (id - 1),
                            it != values.end() ? it->second : parameterDefinitions[static_cast<size_t>(id)].defaultValue);
        }
        return s;
    }

    Module module;
    Plugin plugin{module};
};

}  // namespace

TEST_F(ControllerTest, HostParametersInTableOrder) {
    std::vector<ParamID> expected = {kPrst, 1, 3, 4, 6, 7, 10, 11};
    for (ParamID id = 12; id <= 87; ++id)
        if (!parameterDefinitions[id].notAvailable) expected.push_back(id);
    ASSERT_EQ(plugin.controller->getParameterCount(), 77);
    ASSERT_EQ(expected.size(), 77u);
    for (int32 i = 0; i < 77; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(plugin.controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, expected[static_cast<size_t>(i)]) << "index " << i;
    }
    ParameterInfo info{};
    EXPECT_NE(plugin.controller->getParameterInfo(77, info), kResultOk);
    EXPECT_NE(plugin.controller->getParameterInfo(-1, info), kResultOk);
}

struct HostParameterCase {
    ParamID id;
    const char* title;
    const char* units;
    int32 stepCount;
    int32 flags;
    double defaultNormalized;
    UnitID unit;
};

class HostParameterTable : public ControllerTest, public ::testing::WithParamInterface<HostParameterCase> {};

TEST_P(HostParameterTable, Record) {
    const HostParameterCase& c = GetParam();
    auto all = infos();
    ASSERT_TRUE(all.count(c.id));
    const ParameterInfo& info = all[c.id];
    EXPECT_EQ(ascii(info.title), c.title);
    EXPECT_EQ(ascii(info.units), c.units);
    EXPECT_EQ(info.stepCount, c.stepCount);
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_NEAR(info.defaultNormalizedValue, c.defaultNormalized, 1e-12);
    EXPECT_EQ(info.unitId, c.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, HostParameterTable,
    ::testing::Values(HostParameterCase{kPrst, "Factory Preset", "", 23, 0x8008, 0.0, 0},
                      HostParameterCase{1, "Bypass", "", 1, 0x10001, 0.0, 0},
                      HostParameterCase{3, "Input Source", "", 3, 9, 0.0, 0},
                      HostParameterCase{4, "Up Sampling", "", 3, 9, 2.0 / 3.0, 0},
                      HostParameterCase{6, "Input", "dB", 0, 1, 0.5, 0},
                      HostParameterCase{10, "Gate Threshold", "dB", 0, 1, 0.5, 0},
                      HostParameterCase{11, "Ambience", "", 0, 1, 0.2, 0},
                      HostParameterCase{12, "Ch.Mode", "", 8, 9, 0.5, 1},
                      HostParameterCase{13, "Attenuator", "", 8, 9, 7.0 / 8.0, 1},
                      HostParameterCase{24, "Boost", "dB", 0, 1, 0.0, 1},
                      HostParameterCase{25, "P.Tube Bias", "V", 0, 1, 15.5 / 30.0, 1},
                      HostParameterCase{26, "Presence Type", "", 1, 9, 0.0, 1},
                      HostParameterCase{27, "Bypass Master", "", 1, 1, 1.0, 0},
                      HostParameterCase{47, "R21 (NFB)", "", 0, 1, 0.6, 1},
                      HostParameterCase{79, "C16", "", 0, 1, 0.6, 1},
                      HostParameterCase{80, "Language", "", 1, 8, 0.0, 0},
                      HostParameterCase{81, "Shows Tooltips", "", 1, 0, 1.0, 0},
                      HostParameterCase{82, "Zoom", "", 4, 8, 0.0, 0},
                      HostParameterCase{84, "Knob Mode", "", 1, 8, 0.0, 0},
                      HostParameterCase{85, "SRC Phase", "", 1, 8, 0.0, 0},
                      HostParameterCase{86, "Latency Notification", "", 1, 0, 1.0, 0},
                      HostParameterCase{87, "Cyclic Clear Caches (during no input)", "", 1, 0, 0.0, 0}),
    [](const ::testing::TestParamInfo<HostParameterCase>& info) {
        return caseName("id" + std::to_string(info.param.id) + "_" + info.param.title);
    });

// A fresh instance: every host parameter's default and present value is the
// value the processor runs, so the host's view, a reset to default and a
// saved project agree with what is heard.
TEST_F(ControllerTest, HostDefaultsAreWhatTheProcessorRuns) {
    const std::vector<uint8_t> state = plugin.state();
    for (auto& [id, info] : infos()) {
        if (id == kPrst) continue;
        const double running = stateValueAt(state, 8 + 8 * (static_cast<size_t>(id) - 1));
        EXPECT_NEAR(plugin.controller->normalizedParamToPlain(id, info.defaultNormalizedValue), running, 1e-9) << id;
        EXPECT_NEAR(plugin.controller->getParamNormalized(id), info.defaultNormalizedValue, 1e-12) << id;
    }
    // Named where a generic view shows them.
    String128 text{};
    ASSERT_EQ(plugin.controller->getParamStringByValue(4, plugin.controller->getParamNormalized(4), text), kResultOk);
    EXPECT_EQ(ascii(text), "176.4/192kHz");
    ASSERT_EQ(plugin.controller->getParamStringByValue(12, plugin.controller->getParamNormalized(12), text), kResultOk);
    EXPECT_EQ(ascii(text), "Jump");
    ASSERT_EQ(plugin.controller->getParamStringByValue(13, plugin.controller->getParamNormalized(13), text), kResultOk);
    EXPECT_EQ(ascii(text), "20%");
}

TEST_F(ControllerTest, EveryAmpRangeBelongsToTheAmpUnit) {
    for (auto& [id, info] : infos()) {
        if (id < 12 || id > 79 || id == 27) continue;
        EXPECT_EQ(info.unitId, 1) << id;
        EXPECT_EQ(ascii(info.title), parameterDefinitions[id].name) << id;
    }
}

TEST_F(ControllerTest, UnitsAndProgramList) {
    FUnknownPtr<IUnitInfo> units(plugin.controller);
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getUnitCount(), 2);
    UnitInfo root{}, amp{}, none{};
    ASSERT_EQ(units->getUnitInfo(0, root), kResultOk);
    ASSERT_EQ(units->getUnitInfo(1, amp), kResultOk);
    EXPECT_NE(units->getUnitInfo(2, none), kResultOk);
    EXPECT_EQ(ascii(root.name), "Root");
    EXPECT_EQ(root.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(root.programListId, static_cast<ProgramListID>(kPrst));
    EXPECT_EQ(ascii(amp.name), "Amp");
    EXPECT_EQ(amp.id, 1);
    EXPECT_EQ(amp.parentUnitId, 0);
    EXPECT_EQ(amp.programListId, kNoProgramListId);

    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, static_cast<ProgramListID>(kPrst));
    EXPECT_EQ(list.programCount, 24);
    EXPECT_EQ(ascii(list.name), "Factory Preset");
    const char* names[] = {"No Preset", "1987X", "JMP 1987", "1959SLP", "1959RR", "Bassman Tone Stack", "Custom",
                           "JCM800 2203"};
    for (int32 k = 0; k < 24; ++k) {
        String128 name{};
        ASSERT_EQ(units->getProgramName(kPrst, k, name), kResultOk);
        EXPECT_EQ(ascii(name), k < 8 ? names[k] : "Empty");
        EXPECT_EQ(text(kPrst, k / 23.0), k < 8 ? names[k] : "Empty");
    }
}

TEST_F(ControllerTest, ValueTexts) {
    EXPECT_EQ(text(25, 15.5 / 30.0), "-34.50");
    EXPECT_EQ(text(6, 1.0), "25.00");
    EXPECT_EQ(text(4, 1.0), "352.8/384kHz");
    EXPECT_EQ(text(12, 6.0 / 8.0), "Cascade");
    EXPECT_EQ(text(1, 1.0), "On");
    // Values a host should not send still give a text, never a failure.
    EXPECT_EQ(text(4, -3.0), "Off");
    EXPECT_EQ(text(4, std::nan("")), "Off");
    EXPECT_EQ(text(6, 7.0), "25.00");
    String128 s{};
    EXPECT_NE(plugin.controller->getParamStringByValue(2, 0.5, s), kResultOk);  // not available

    ParamValue x = -1;
    String128 input{};
    Steinberg::UString(input, 128).fromAscii("6");
    ASSERT_EQ(plugin.controller->getParamValueByString(6, input, x), kResultOk);
    EXPECT_DOUBLE_EQ(x, 31.0 / 50.0);
    Steinberg::UString(input, 128).fromAscii("Jump");
    ASSERT_EQ(plugin.controller->getParamValueByString(12, input, x), kResultOk);
    EXPECT_DOUBLE_EQ(x, 4.0 / 8.0);
}

TEST_F(ControllerTest, ComponentStateSetsEveryParameter) {
    auto state = stateWith({{4, 3.0}, {6, -6.0}, {12, 6.0}, {25, -20.0}, {82, 4.0}, {86, 0.0}});
    ASSERT_EQ(plugin.controller->setComponentState(streamOf(state)), kResultOk);
    EXPECT_DOUBLE_EQ(normalized(4), 1.0);
    EXPECT_DOUBLE_EQ(normalized(6), 19.0 / 50.0);
    EXPECT_DOUBLE_EQ(normalized(12), 6.0 / 8.0);
    EXPECT_DOUBLE_EQ(normalized(25), 1.0);
    EXPECT_DOUBLE_EQ(normalized(82), 1.0);
    EXPECT_DOUBLE_EQ(normalized(86), 0.0);
    EXPECT_DOUBLE_EQ(normalized(81), 1.0);  // default 1 brought in by the state
}

TEST_F(ControllerTest, ComponentStateReplacesValuesItCannotShow) {
    auto state = stateWith({{6, std::nan("")}, {7, 1e9}, {4, 2.6}, {11, -3.0}, {25, INFINITY}});
    ASSERT_EQ(plugin.controller->setComponentState(streamOf(state)), kResultOk);
    EXPECT_DOUBLE_EQ(normalized(6), 0.5);  // the default
    EXPECT_DOUBLE_EQ(normalized(7), 1.0);
    EXPECT_DOUBLE_EQ(normalized(4), 1.0);  // nearest entry, 3
    EXPECT_DOUBLE_EQ(normalized(11), 0.0);
    EXPECT_DOUBLE_EQ(normalized(25), 15.5 / 30.0);
}

TEST_F(ControllerTest, ShortOrMissingComponentState) {
    auto state = stateWith({{1, 1.0}, {3, 3.0}, {4, 1.0}, {6, 10.0}});
    state.resize(8 + 40);  // ids 1 to 5: refused whole
    EXPECT_EQ(plugin.controller->setComponentState(streamOf(state)), kResultFalse);
    EXPECT_DOUBLE_EQ(normalized(1), 0.0);
    EXPECT_DOUBLE_EQ(normalized(3), 0.0);
    EXPECT_DOUBLE_EQ(normalized(4), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(normalized(6), 0.5);
    state.resize(5);
    EXPECT_EQ(plugin.controller->setComponentState(streamOf(state)), kResultFalse);
    EXPECT_EQ(plugin.controller->setComponentState(nullptr), kResultFalse);
    // Linked as it was connected: a refused state asks for nothing more.
    EXPECT_EQ(plugin.toProcessor->count("Address"), 1);
}

// A normalized value outside 0..1 is held to it; not a number is refused and
// the parameter keeps its value.
TEST_F(ControllerTest, NormalizedValuesAreHeldToTheRangeAndNaNIsRefused) {
    struct ValueCase {
        const char* name;
        ParamValue value;
        tresult result;
        double held;  // -1: the value before
    };
    const ValueCase cases[] = {
        {"inside", 0.25, kResultOk, 0.25},
        {"below", -1.0, kResultOk, 0.0},
        {"above", 2.0, kResultOk, 1.0},
        {"plus infinity", INFINITY, kResultOk, 1.0},
        {"minus infinity", -INFINITY, kResultOk, 0.0},
        {"not a number", std::nan(""), kResultFalse, -1.0},
    };
    for (ParamID id : {ParamID(1), ParamID(6), ParamID(12), ParamID(85)}) {
        for (const ValueCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", id " + std::to_string(id));
            ASSERT_EQ(plugin.controller->setParamNormalized(id, 1.0), kResultOk);
            const double before = normalized(id);
            EXPECT_EQ(plugin.controller->setParamNormalized(id, c.value), c.result);
            EXPECT_EQ(normalized(id), c.held < 0.0 ? before : c.held);
        }
    }
}

TEST_F(ControllerTest, PresetLoadsRowAndHasTheHostReadIt) {
    ASSERT_EQ(plugin.controller->setParamNormalized(6, 0.9), kResultOk);
    ASSERT_EQ(plugin.controller->setParamNormalized(kPrst, 4.0 / 23.0), kResultOk);
    EXPECT_DOUBLE_EQ(normalized(12), 6.0 / 8.0);  // "Cascade"
    EXPECT_DOUBLE_EQ(normalized(13), 0.0);        // "Bypass"
    EXPECT_DOUBLE_EQ(normalized(26), 1.0);
    EXPECT_DOUBLE_EQ(normalized(6), 0.9);  // "Input" is never loaded
    // A program change is a call of the host's: the host is asked to read
    // the values again from its run loop, once, with no edit or gesture
    // (from a timer of our own, on Windows, once the host has asked for a
    // view or had a block processed since: it may turn its messages inside
    // its operations).
    auto readAgain = [&] {
        return std::count(plugin.handler.restarts.begin(), plugin.handler.restarts.end(), kParamValuesChanged);
    };
    EXPECT_TRUE(plugin.handler.restarts.empty());
    plugin.askForEditor();
    plugin.idle();
    EXPECT_EQ(readAgain(), 1);
    EXPECT_TRUE(plugin.handler.gestures.empty());
    plugin.idle();
    EXPECT_EQ(readAgain(), 1);

    // Two program changes before the timer: asked once, the values of the last.
    plugin.handler.restarts.clear();
    ASSERT_EQ(plugin.controller->setParamNormalized(kPrst, 7.0 / 23.0), kResultOk);
    ASSERT_EQ(plugin.controller->setParamNormalized(kPrst, 1.0 / 23.0), kResultOk);
    EXPECT_DOUBLE_EQ(normalized(12), 0.5);  // back to the default 4
    EXPECT_DOUBLE_EQ(normalized(25), 15.5 / 30.0);
    // No block brings them here: the host is asked at the timer's second
    // tick (a block would have brought them by the first in a host that
    // plays; one that is stopped is asked a tick later).
    plugin.askForEditor();
    plugin.idle();
    plugin.idle();
    EXPECT_EQ(readAgain(), 1);
    EXPECT_DOUBLE_EQ(normalized(12), 0.5);
}

TEST_F(ControllerTest, ProgramEditsNotYetSentGoWithTheController) {
    ASSERT_EQ(plugin.controller->setParamNormalized(kPrst, 4.0 / 23.0), kResultOk);
    plugin.controller->terminate();
    plugin.idle();
    EXPECT_TRUE(plugin.handler.restarts.empty());
}

TEST_F(ControllerTest, ProgramsThatLoadNothing) {
    for (double x : {0.0, 8.0 / 23.0, 1.0}) {
        plugin.controller->setParamNormalized(kPrst, x);
        plugin.idle();
        EXPECT_TRUE(plugin.handler.edits.empty()) << x;
    }
}

TEST_F(ControllerTest, ResetSendsClearAndSetsNothing) {
    const int32 count = plugin.controller->getParameterCount();
    EXPECT_EQ(plugin.controller->setParamNormalized(kRest, 1.0), kResultOk);
    EXPECT_EQ(plugin.toProcessor->count("Clear"), 1);
    EXPECT_EQ(plugin.controller->getParameterCount(), count);
    EXPECT_NE(plugin.controller->setParamNormalized(2, 0.0), kResultOk);  // no host parameter
}

TEST_F(ControllerTest, EditorViewOnlyForTheNameEditor) {
#if defined(_WIN32)
    const FIDString nativeWindow = kPlatformTypeHWND;
#else
    const FIDString nativeWindow = kPlatformTypeX11EmbedWindowID;
#endif
    IPlugView* view = plugin.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(nativeWindow), kResultTrue);
    view->release();
    EXPECT_EQ(plugin.controller->createView("other"), nullptr);
    EXPECT_EQ(plugin.controller->createView(nullptr), nullptr);
}

TEST(ControllerWithoutMessages, StaysUnlinkedAndKeepsWorking) {
    Module module;
    Plugin plugin(module, false);
    ASSERT_TRUE(plugin.ok());
    EXPECT_EQ(plugin.controller->setComponentState(streamOf(plugin.state())), kResultOk);
    EXPECT_EQ(plugin.controller->setParamNormalized(kRest, 1.0), kResultOk);
    // The host's knob mode still sets the setting; nothing goes to the processor.
    FUnknownPtr<IEditController2> controller2(plugin.controller);
    ASSERT_TRUE(controller2);
    EXPECT_EQ(controller2->setKnobMode(kCircularMode), kResultTrue);
    EXPECT_EQ(plugin.controller->getParamNormalized(Tolmer::kParamKnobMode), 1.0);
    EXPECT_TRUE(plugin.toProcessor->messages.empty());
}

// A project saved after a factory preset was chosen and then tweaked, and
// reopened as Ardour does it: its stored values ("Port" values) to both
// sides, then the component state, then the controller's. Neither side
// puts the preset back: the tweaks stay. What puts it back is the host's
// program change to its recorded preset afterwards, which loads it, as a
// program change does.
TEST_F(ControllerTest, AReopenedProjectKeepsItsTweaksUntilTheHostChangesTheProgram) {
    ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(plugin.setup(48000.0), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    AudioBlock<float> block(2, 2, 256);
    ParameterChanges choose;
    choose.add(kPrst, 7.0 / 23.0);  // "JCM800 2203": BASS 2, TREBLE 7
    plugin.run(block, 2, &choose);
    const double bass = 3.07 / 10.0, treble = 5.67 / 10.0;
    ParameterChanges tweak;
    tweak.add(15, bass);
    tweak.add(17, treble);
    plugin.run(block, 2, &tweak);
    const std::vector<uint8_t> saved = plugin.state();

    Plugin reopened(module);
    ASSERT_EQ(reopened.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(reopened.setup(48000.0), kResultOk);
    ASSERT_EQ(reopened.start(), kResultOk);
    ParameterChanges ports;
    ports.add(15, bass);
    ports.add(17, treble);
    for (auto [id, x] : {std::pair{ParamID(15), bass}, std::pair{ParamID(17), treble}})
        reopened.controller->setParamNormalized(id, x);
    reopened.run(block, 2, &ports);
    ASSERT_EQ(reopened.setState(saved), kResultOk);
    ASSERT_EQ(reopened.syncController(), kResultOk);
    reopened.run(block, 2);
    auto storedPlain = [&](int id) { return stateValueAt(reopened.state(), 8 + 8 * (static_cast<size_t>(id) - 1)); };
    EXPECT_NEAR(storedPlain(15), 3.07, 1e-9);
    EXPECT_NEAR(storedPlain(17), 5.67, 1e-9);
    EXPECT_NEAR(reopened.controller->getParamNormalized(15), bass, 1e-9);

    // The host's preset record, applied as a program change.
    ParameterChanges program;
    program.add(kPrst, 7.0 / 23.0);
    reopened.controller->setParamNormalized(kPrst, 7.0 / 23.0);
    reopened.run(block, 2, &program);
    EXPECT_DOUBLE_EQ(storedPlain(15), 2.0);
    EXPECT_DOUBLE_EQ(storedPlain(17), 7.0);
}
