// The processor-controller link: "Address" is taken only from a live
// controller of this module, and the link goes when either side goes.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <glib.h>
#endif

#include <algorithm>
#include <memory>
#include <tuple>

#include "core/Controller.h"
#include "core/ModuleFactory.h"
#include "support/CaseNames.h"
#include "support/HostCases.h"
#include "support/TestHost.h"

using namespace TestHost;

namespace {

constexpr int32 kBlock = 256;

class LinkTest : public ::testing::Test {
protected:
    LinkTest() = default;
    explicit LinkTest(const HostKind& kind) : plugin(module, kind) {}

    void SetUp() override {
        ASSERT_TRUE(plugin.ok()) << module.error();
        ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    }
    int32 addressesSent() const { return plugin.toProcessor->count("Address"); }
    // A host's usual start: the controller receives the state, the processor
    // learns the buses.
    void link() {
        ASSERT_EQ(plugin.syncController(), kResultOk);
        ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    }
    // A linked plug-in that passes the host's edits on, set up at 48 kHz
    // and processing; `played` is the block it plays.
    void startPlaying() {
        link();
        plugin.passEdits(HostEdits::kPassedOn);
        ASSERT_EQ(plugin.setup(48000.0), kResultOk);
        ASSERT_EQ(plugin.start(), kResultOk);
        played.fillInput(0.1f);
    }
    // Connects both sides again as a host does, the host's connections
    // first (a host that connects them anew after a disconnect).
    void reconnect() {
        plugin.toProcessor->connect(plugin.processorPoint);
        plugin.toController->connect(plugin.controllerPoint);
        plugin.processorPoint->connect(plugin.toController.get());
        plugin.controllerPoint->connect(plugin.toProcessor.get());
    }
    // Releases the controller as a host does when it closes it first.
    void dropController() {
        plugin.disconnect();
        plugin.controller->terminate();
        plugin.controllerPoint = nullptr;
        plugin.controller = nullptr;
    }

    // The host's user-interface thread between its calls: its run loop
    // turns, its display redraws.
    void hostIdles() {
        plugin.idle();
        plugin.redraw();
    }

    Module module;
    Plugin plugin{module};
    AudioBlock<float> played{2, 2, kBlock};
};

class EveryHost : public LinkTest, public ::testing::WithParamInterface<HostCase> {
protected:
    EveryHost() : LinkTest(GetParam().kind) {}
};


}  // namespace

TEST_F(LinkTest, LinkedControllerStopsAsking) {
    link();
    EXPECT_EQ(addressesSent(), 1);
    plugin.syncController();
    plugin.syncController();
    EXPECT_EQ(addressesSent(), 1);
}

TEST_F(LinkTest, AddressThatNamesNoControllerIsIgnored) {
    plugin.disconnect();
    plugin.toProcessor->rewriteAddress = true;
    plugin.toProcessor->rewrittenAddress = 0x1000;  // nothing lives there
    reconnect();
    link();
    ASSERT_EQ(plugin.setup(48000.0), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    // Still unlinked: the controller keeps asking.
    plugin.syncController();
    EXPECT_EQ(addressesSent(), 4);
}

TEST_F(LinkTest, ControllerOfAnotherPluginIsRefusedByNoOne) {
    // The address of a live controller of this module is accepted, whoever
    // forwards it; a second pair is independent of the first.
    Plugin second(module);
    ASSERT_TRUE(second.ok());
    link();
    ASSERT_EQ(second.syncController(), kResultOk);
    ASSERT_EQ(second.arrange(SpeakerArr::kMono, SpeakerArr::kMono), kResultTrue);
    second.syncController();
    EXPECT_EQ(second.toProcessor->count("Address"), 1);
    EXPECT_EQ(addressesSent(), 1);
}

TEST_F(LinkTest, ControllerGoneFirst) {
    link();
    dropController();
    // The processor must not reach the released controller.
    EXPECT_EQ(plugin.arrange(SpeakerArr::kMono, SpeakerArr::kStereo), kResultTrue);
    EXPECT_EQ(plugin.setup(22050.0), kResultFalse);
    EXPECT_EQ(plugin.setup(48000.0), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    AudioBlock<float> block(1, 2, kBlock);
    block.fillInput(0.1f);
    ParameterChanges changes;
    changes.add(4, 0.0);
    plugin.run(block, 10, &changes);
    EXPECT_EQ(plugin.component->getState(owned(new MemoryStream())), kResultOk);
}

TEST_F(LinkTest, ProcessorGoneFirst) {
    link();
    plugin.disconnect();
    plugin.component->terminate();
    plugin.processorPoint = nullptr;
    plugin.processor = nullptr;
    plugin.component = nullptr;
    // The controller asks again (its pointers into the processor are gone) and
    // touches nothing of the old processor.
    EXPECT_EQ(plugin.controller->setComponentState(streamOf(std::vector<uint8_t>(704, 0))), kResultOk);
    EXPECT_EQ(plugin.controller->setParamNormalized(0x72657374, 1.0), kResultOk);
}

TEST_F(LinkTest, DisconnectDropsTheLink) {
    link();
    plugin.disconnect();
    // Connected again, the controller asks again, once.
    reconnect();
    plugin.syncController();
    EXPECT_EQ(addressesSent(), 2);
}

TEST_P(EveryHost, LatencyChangeReachesTheHost) {
    link();
    ASSERT_EQ(plugin.setup(48000.0), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    hostIdles();
    plugin.handler.restarts.clear();
    const uint32 before = plugin.processor->getLatencySamples();
    ParameterChanges changes;
    changes.add(4, before == 0 ? 1.0 : 0.0);
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    plugin.run(block, 10, &changes);  // the change lands at the fade's bottom
    // Noticed on the audio thread, reported from the user-interface thread
    // once the host is idle, once; the value the processor took from the
    // block, which the controller did not hold, reaches the controller, and
    // the host, which sent it, is asked to read nothing.
    hostIdles();
    auto count = [&](int32 flags) {
        return std::count(plugin.handler.restarts.begin(), plugin.handler.restarts.end(), flags);
    };
    ASSERT_EQ(count(kLatencyChanged), 1);
    EXPECT_EQ(count(kParamValuesChanged), 0);
    EXPECT_EQ(plugin.controller->getParamNormalized(4), before == 0 ? 1.0 : 0.0);
    const uint32 after = plugin.processor->getLatencySamples();
    EXPECT_NE(after, before);
    EXPECT_EQ(plugin.handler.latencies.back(), after);
    hostIdles();
    EXPECT_EQ(plugin.handler.restarts.size(), 1u);
}

// What the host's calls under its lock change (a set-up, an activation, a
// state restore, a program change, "Clear") reaches it from its idle time,
// with the latency the processor then runs; the controller's calls into the
// handler never come from inside one of those calls.
TEST_P(EveryHost, ChangesMadeInTheHostsOwnCallsReachItLater) {
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    auto settle = [&] {
        plugin.run(played, 20);
        hostIdles();
        plugin.handler.restarts.clear();
        plugin.handler.latencies.clear();
    };
    auto toldOnce = [&](const char* what) {
        SCOPED_TRACE(what);
        // A host plays on after its call (a host with no run loop is told at
        // its first display call after that).
        plugin.process(played);
        hostIdles();
        ASSERT_EQ(plugin.handler.restarts, std::vector<int32>{kLatencyChanged});
        const uint32 running = plugin.processor->getLatencySamples();
        EXPECT_EQ(plugin.handler.latencies.back(), running);
        plugin.run(played, 20);
        EXPECT_EQ(plugin.processor->getLatencySamples(), running);
    };
    // Up Sampling off (latency 0 at minimum phase), then what raises it.
    plugin.setParam(4, 0.0);
    settle();
    const std::vector<uint8_t> off = plugin.state();
    plugin.setParam(4, 2.0 / 3.0);
    settle();
    const std::vector<uint8_t> x4 = plugin.state();
    ASSERT_NE(plugin.processor->getLatencySamples(), 0u);

    ASSERT_EQ(plugin.restore(off), kResultOk);
    toldOnce("state restore");
    settle();
    ASSERT_EQ(plugin.restore(x4), kResultOk);
    toldOnce("state restore back");
    settle();

    ASSERT_EQ(plugin.setup(96000.0), kResultOk);
    toldOnce("set-up at a new rate");
    settle();

    // "JCM800 2203" brings the default Up Sampling: from Off, the latency moves.
    plugin.setParam(4, 0.0);
    settle();
    ASSERT_EQ(plugin.selectProgram(7), kResultOk);
    EXPECT_TRUE(plugin.handler.restarts.empty());
    plugin.process(played);  // the program change reaches the processor
    hostIdles();
    EXPECT_EQ(std::count(plugin.handler.restarts.begin(), plugin.handler.restarts.end(), kParamValuesChanged), 1);
    ASSERT_FALSE(plugin.handler.latencies.empty());
    EXPECT_EQ(plugin.handler.latencies.back(), plugin.processor->getLatencySamples());
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// Ardour's display hands the controller the values it last knew right after
// its program change, before the program's edits reach it: the program
// still ends on both sides, as in a host that does not.
TEST_P(EveryHost, AProgramChangeWinsOverTheHostsOlderValues) {
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    // What the host hands back: nothing, what it knew, or that kept as a
    // float (Ardour's parameter interface is float).
    enum class HandBack { kNone, kExact, kFloat };
    auto choose = [&](Plugin& p, int32 program, HandBack handBack) {
        std::vector<ParamValue> known;
        for (ParamID id = 0; id < 80; ++id) known.push_back(p.controller->getParamNormalized(id));
        ASSERT_EQ(p.selectProgram(program), kResultOk);
        for (ParamID id = 1; id < 80 && handBack != HandBack::kNone; ++id)
            p.controller->setParamNormalized(
                id, handBack == HandBack::kFloat ? static_cast<float>(known[id]) : known[id]);
        p.process(block);
        p.idle();
        p.redraw();
        p.run(block, 4);
    };
    auto started = [&](Plugin& p) {
        ASSERT_EQ(p.syncController(), kResultOk);
        ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        p.passEdits(HostEdits::kPassedOn);
        ASSERT_EQ(p.setup(48000.0), kResultOk);
        ASSERT_EQ(p.start(), kResultOk);
    };
    started(plugin);
    Plugin floatHost(module, GetParam().kind);
    ASSERT_TRUE(floatHost.ok());
    started(floatHost);
    Plugin reference(module, GetParam().kind);
    ASSERT_TRUE(reference.ok());
    started(reference);
    for (int32 program : {4, 2, 7, 5}) {
        SCOPED_TRACE("program " + std::to_string(program));
        choose(plugin, program, HandBack::kExact);
        choose(floatHost, program, HandBack::kFloat);
        choose(reference, program, HandBack::kNone);
        for (Plugin* p : {&plugin, &floatHost}) {
            EXPECT_EQ(p->state(), reference.state());
            for (ParamID id = 1; id < 80; ++id)
                EXPECT_EQ(p->controller->getParamNormalized(id), reference.controller->getParamNormalized(id)) << id;
        }
    }
}

// A program change the host made: the host is asked to read every value
// again, once, with no edit and no gesture (nothing it would record as the
// user's automation), and every value of the program lands on both sides
// as in a host that hands the processor the program alone.
TEST_P(EveryHost, AHostsProgramChangeHasTheHostReadEveryValue) {
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    plugin.run(played, 4);
    hostIdles();
    for (int32 program : {4, 7, 2}) {
        SCOPED_TRACE("program " + std::to_string(program));
        plugin.handler.restarts.clear();
        ASSERT_EQ(plugin.selectProgram(program), kResultOk);
        plugin.process(played);
        hostIdles();
        plugin.run(played, 4);
        hostIdles();
        EXPECT_EQ(std::count(plugin.handler.restarts.begin(), plugin.handler.restarts.end(), kParamValuesChanged), 1);
        EXPECT_TRUE(plugin.handler.gestures.empty());

        Plugin reference(module, HostKind{HostLocking::kNone, HostRunLoop::kNone, true});
        ASSERT_TRUE(reference.ok());
        ASSERT_EQ(reference.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        ASSERT_EQ(reference.setup(48000.0), kResultOk);
        ASSERT_EQ(reference.start(), kResultOk);
        ParameterChanges programOnly;
        programOnly.add(0x70727374, program / 23.0);
        reference.run(played, 4, &programOnly);
        ASSERT_EQ(reference.syncController(), kResultOk);
        EXPECT_EQ(plugin.state(), reference.state());
        for (ParamID id = 1; id < 80; ++id)
            EXPECT_EQ(plugin.controller->getParamNormalized(id), reference.controller->getParamNormalized(id)) << id;
    }
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A value the host sets after its program change and before it is asked to
// read the program's values is newer than the program's: it stays on both
// sides, and the program's other values land. (The value it hands back right
// after its program change, the one it knew before, does not stay:
// AProgramChangeWinsOverTheHostsOlderValues.)
TEST_P(EveryHost, AHostsEditAfterItsProgramChangeStays) {
    constexpr ParamID kBass = 15, kChannelMode = 12;
    const ParamValue edit = 0.41;  // BASS 4.1
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    plugin.run(played, 4);
    hostIdles();
    plugin.handler.restarts.clear();
    ASSERT_NE(plugin.controller->getParamNormalized(kBass), edit);
    ASSERT_EQ(plugin.selectProgram(4), kResultOk);  // "1959RR": BASS 2, "Cascade"
    ASSERT_NE(plugin.controller->getParamNormalized(kBass), edit);
    plugin.setParam(kBass, edit);
    plugin.process(played);
    hostIdles();
    plugin.run(played, 4);
    hostIdles();
    EXPECT_EQ(plugin.controller->getParamNormalized(kBass), edit);
    EXPECT_NEAR(stateValueAt(plugin.state(), 8 + 8 * (kBass - 1)), 4.1, 1e-9);
    EXPECT_EQ(plugin.controller->getParamNormalized(kChannelMode), 6.0 / 8.0);
    EXPECT_EQ(std::count(plugin.handler.restarts.begin(), plugin.handler.restarts.end(), kParamValuesChanged), 1);
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A host reads the latency again when it reactivates the processor on its
// own (Ardour at the end of each export; a JUCE host's releaseResources and
// prepareToPlay set it up again too): what it read is what it knows, so a
// change back from there, to what it was told before, is told.
TEST_P(EveryHost, AChangeBackAfterTheHostsOwnReadIsTold) {
    constexpr ParamID kBypass = 1;
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    auto bypass = [&](ParamValue on) {
        plugin.setParam(kBypass, on);
        plugin.run(played, 20);
        hostIdles();
    };
    for (bool setsUp : {false, true}) {
        SCOPED_TRACE(setsUp ? "set up again" : "reactivated");
        bypass(1.0);  // told 0, then the running latency
        bypass(0.0);
        const uint32 running = plugin.hostLatency();
        ASSERT_NE(running, 0u);
        // Bypass on, and the host reactivates and reads before it is told.
        plugin.setParam(kBypass, 1.0);
        plugin.process(played);
        plugin.stop();
        if (setsUp) {
            ASSERT_EQ(plugin.setup(48000.0), kResultOk);
        }
        ASSERT_EQ(plugin.start(), kResultOk);
        ASSERT_EQ(plugin.hostLatency(), 0u);
        // Bypass off again before a report went.
        bypass(0.0);
        EXPECT_EQ(plugin.hostLatency(), running);
        EXPECT_EQ(plugin.processor->getLatencySamples(), running);
    }
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A host that restores the processor's state alone and never hands the
// controller one (Carla): the controller takes the restored values, so that
// the host's parameter list and the editor show them, and the host is asked
// once to read every value again. A host that hands the controller the same
// state itself is asked nothing.
TEST_P(EveryHost, AStateTheProcessorAloneRestoredReachesTheController) {
    constexpr ParamID kBass = 15, kUpSampling = 4;
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    plugin.setParam(kBass, 0.41);
    plugin.setParam(kUpSampling, 0.0);
    plugin.run(played, 20);
    const std::vector<uint8_t> saved = plugin.state();
    auto valuesRestarts = [](const Plugin& p) {
        return std::count(p.handler.restarts.begin(), p.handler.restarts.end(), kParamValuesChanged);
    };
    auto reopened = [&](bool controllerToo) {
        auto p = std::make_unique<Plugin>(module, GetParam().kind);
        EXPECT_TRUE(p->ok());
        p->passEdits(HostEdits::kPassedOn);
        EXPECT_EQ(p->arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        EXPECT_EQ(p->setup(48000.0), kResultOk);
        EXPECT_EQ(p->start(), kResultOk);
        p->run(played, 4);
        EXPECT_EQ(controllerToo ? p->restore(saved) : p->setState(saved), kResultOk);
        // The host reads the values for its parameter list, then opens the editor.
        EXPECT_EQ(p->controller->getParamNormalized(kBass), 0.41);
        EXPECT_EQ(p->controller->getParamNormalized(kUpSampling), 0.0);
        p->askForEditor();
        p->run(played, 4);
        p->idle();
        p->redraw();
        p->run(played, 4);
        p->idle();
        EXPECT_EQ(p->state(), saved);
        EXPECT_EQ(p->hostLatency(), p->processor->getLatencySamples());
        EXPECT_TRUE(p->refusedCalls().empty());
        return p;
    };
    {
        SCOPED_TRACE("the processor's state alone");
        EXPECT_EQ(valuesRestarts(*reopened(false)), 1);
    }
    {
        SCOPED_TRACE("both sides' states");
        EXPECT_EQ(valuesRestarts(*reopened(true)), 0);
    }
}

// A processor-only restore, then a value the host sets (on both sides)
// before its next display call, with a block between or not: the host's
// value is the newer, and both sides end on it.
TEST_P(EveryHost, AHostsValueAfterAProcessorOnlyRestoreStays) {
    constexpr ParamID kBass = 15;
    constexpr size_t kBassOffset = 8 + 8 * (kBass - 1);
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    plugin.run(played, 4);
    hostIdles();
    for (bool blockBetween : {false, true}) {
        SCOPED_TRACE(blockBetween ? "a block between" : "no block between");
        plugin.handler.restarts.clear();
        std::vector<uint8_t> saved = plugin.state();
        setStateValueAt(saved, kBassOffset, 4.1);
        ASSERT_EQ(plugin.setState(saved), kResultOk);
        if (blockBetween) plugin.process(played);
        plugin.setParam(kBass, 0.7);
        plugin.process(played);
        hostIdles();
        plugin.run(played, 4);
        hostIdles();
        EXPECT_EQ(plugin.controller->getParamNormalized(kBass), 0.7);
        EXPECT_NEAR(stateValueAt(plugin.state(), kBassOffset), 7.0, 1e-9);
        EXPECT_LE(plugin.handler.restarts.size(), 1u);
        plugin.setParam(kBass, 0.5);
        plugin.run(played, 4);
        hostIdles();
    }
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A program change of the host's, one block, then the processor restores
// its own state (equal values) before any display call: the host is still
// asked, once, to read the program's values.
TEST_P(EveryHost, AnEqualRestoreAfterAProgramNotYetToldStillHasTheHostReadTheValues) {
    constexpr ParamID kChannelMode = 12;
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    plugin.run(played, 4);
    hostIdles();
    plugin.handler.restarts.clear();
    ASSERT_EQ(plugin.selectProgram(4), kResultOk);  // "1959RR": "Cascade"
    plugin.process(played);
    ASSERT_EQ(plugin.setState(plugin.state()), kResultOk);
    plugin.process(played);
    hostIdles();
    plugin.run(played, 4);
    hostIdles();
    EXPECT_EQ(std::count(plugin.handler.restarts.begin(), plugin.handler.restarts.end(), kParamValuesChanged), 1);
    EXPECT_EQ(plugin.controller->getParamNormalized(kChannelMode), 6.0 / 8.0);
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A host that answers every restart by writing the processor's state back,
// its transport stopped so that no block runs (Qtractor): the values the
// host set before (BASS 0.7, Up Sampling "Off") are newer than that unchanged
// state. They stay on both sides, and the exchange ends within 3 restarts.
TEST_P(EveryHost, AHostThatWritesTheStateBackAtEachRestartKeepsItsValues) {
    constexpr ParamID kBass = 15, kUpSampling = 4;
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    plugin.run(played, 20);
    hostIdles();
    plugin.handler.restarts.clear();
    plugin.writeStateBackAtRestarts();
    plugin.setParam(kBass, 0.7);
    plugin.setParam(kUpSampling, 0.0);
    for (int turn = 0; turn < 10; ++turn) hostIdles();
    EXPECT_LE(plugin.handler.restarts.size(), 3u);
    EXPECT_EQ(plugin.controller->getParamNormalized(kBass), 0.7);
    EXPECT_EQ(plugin.controller->getParamNormalized(kUpSampling), 0.0);
    // The transport starts.
    plugin.run(played, 20);
    for (int turn = 0; turn < 4; ++turn) hostIdles();
    EXPECT_LE(plugin.handler.restarts.size(), 3u);
    EXPECT_EQ(plugin.controller->getParamNormalized(kBass), 0.7);
    EXPECT_EQ(plugin.controller->getParamNormalized(kUpSampling), 0.0);
    const std::vector<uint8_t> plays = plugin.state();
    EXPECT_NEAR(stateValueAt(plays, 8 + 8 * (kBass - 1)), 7.0, 1e-9);
    EXPECT_EQ(stateValueAt(plays, 8 + 8 * (kUpSampling - 1)), 0.0);
    EXPECT_EQ(plugin.hostLatency(), plugin.processor->getLatencySamples());
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A host that drops its component handler (Ardour does before it
// terminates the controller) while the timer runs on: nothing is marked as
// told, and a handler set again is told what waits.
TEST_P(EveryHost, WhatNoHandlerHeardGoesToTheNextOne) {
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    plugin.run(played, 20);
    hostIdles();
    plugin.handler.restarts.clear();
    ASSERT_NE(plugin.hostLatency(), 0u);
    plugin.controller->setComponentHandler(nullptr);
    plugin.setParam(4, 0.0);  // Up Sampling "Off": no latency
    plugin.run(played, 20);
    hostIdles();
    EXPECT_TRUE(plugin.handler.restarts.empty());
    plugin.controller->setComponentHandler(&plugin.handler);
    plugin.process(played);
    hostIdles();
    EXPECT_EQ(plugin.handler.restarts, std::vector<int32>{kLatencyChanged});
    EXPECT_EQ(plugin.hostLatency(), 0u);
    EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// Ardour restores a session whose plug-in was set to a program and then
// tweaked: the program recorded with it first (a program change), then the
// state, which holds the tweak. The tweak stays, before the host offers a
// run loop and after (Ardour offers it once a plug-in window was made).
TEST_P(EveryHost, ARestoreAfterItsProgramKeepsTheStatesTweak) {
    constexpr int32 k1959RR = 4;
    constexpr ParamID kBass = 15;
    const ParamValue tweak = 0.41;  // BASS 4.1
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    ASSERT_EQ(plugin.selectProgram(k1959RR), kResultOk);
    plugin.run(played, 4);
    hostIdles();
    ASSERT_NE(plugin.controller->getParamNormalized(kBass), tweak);
    plugin.setParam(kBass, tweak);
    plugin.run(played, 4);
    const std::vector<uint8_t> saved = plugin.state();

    Plugin reopened(module, GetParam().kind);
    ASSERT_TRUE(reopened.ok());
    reopened.passEdits(HostEdits::kPassedOn);
    ASSERT_EQ(reopened.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(reopened.setup(48000.0), kResultOk);
    ASSERT_EQ(reopened.start(), kResultOk);
    ASSERT_EQ(reopened.restore(saved, k1959RR), kResultOk);
    auto keepsTheTweak = [&](const char* when) {
        SCOPED_TRACE(when);
        reopened.run(played, 4);
        reopened.askForEditor();
        reopened.redraw();
        reopened.idle();
        reopened.run(played, 4);
        EXPECT_EQ(reopened.controller->getParamNormalized(kBass), tweak);
        EXPECT_EQ(reopened.state(), saved);
    };
    keepsTheTweak("before a run loop");
#if !defined(_WIN32)
    reopened.handler.runLoop = &reopened.runLoop;
    keepsTheTweak("with the run loop offered");
#endif
    EXPECT_TRUE(reopened.refusedCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(Hosts, EveryHost, ::testing::ValuesIn(kHosts), hostName);

// On Windows the controller's own timer sends (the hosts of EveryHost show
// it): a host without a run loop is a Linux one, so these cases are built for
// Linux alone. (Not skipped at run time: GoogleTest hands a skip's message to
// OutputDebugString, which Wine through qemu-i386 cannot survive.)
#if !defined(_WIN32)
// Ardour (7.3) before any plug-in window was made in its run offers no run
// loop and asks for no value's text. It reads the latency right after each
// activation, which at a session's reopening comes before the plug-in's
// state, and again only when told. It asks for the plug-in's view whenever it
// builds a mixer strip, and its bypass button hands the controller the value
// and converts it for display. Each latency change reaches such a host by
// those calls, never from inside its restore or under its lock, and the
// latency it uses is the one the chain runs.
class ArdourBeforeAnyWindow : public LinkTest {
protected:
    ArdourBeforeAnyWindow() : LinkTest(HostKind{HostLocking::kLocked, HostRunLoop::kNone, true}) {}

    // A new instance as Ardour makes it: the controller handed the
    // processor's state, the buses arranged, set up (activation and state
    // are the test's).
    struct Instance {
        Plugin plugin;
        AudioBlock<float> block{2, 2, kBlock};
        Instance(const Module& module, double rate) : plugin(module, HostKind{HostLocking::kLocked, HostRunLoop::kNone, true}) {
            plugin.passEdits(HostEdits::kPassedOn);
            plugin.syncController();
            plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo);
            plugin.setup(rate);
            block.fillInput(0.1f);
        }
        // Blocks until the change fade is through, with the host's mixer
        // strip built meanwhile.
        void play() {
            plugin.run(block, 10);
            plugin.askForEditor();
            plugin.run(block, 20);
        }
        void expectTheHostUsesTheRunningLatency(const char* what) {
            SCOPED_TRACE(what);
            EXPECT_EQ(plugin.hostLatency(), plugin.processor->getLatencySamples());
            EXPECT_TRUE(plugin.refusedCalls().empty());
        }
        // Bypass set from the host's button: the value reaches the processor
        // with the next block, the controller at the display's look.
        void bypassFromTheButton(ParamValue bypass) {
            const uint32 before = plugin.processor->getLatencySamples();
            plugin.setLazily(1, bypass);
            plugin.poll();
            plugin.run(block, 30);
            EXPECT_NE(plugin.processor->getLatencySamples(), before);
            expectTheHostUsesTheRunningLatency(bypass == 1.0 ? "bypassed" : "bypass off");
        }
    };

    // States of a default instance with one setting changed.
    std::vector<uint8_t> stateWith(ParamID id, ParamValue value) {
        Instance source(module, 48000.0);
        source.plugin.start();
        source.plugin.setParam(id, value);
        source.play();
        return source.plugin.state();
    }
};

TEST_F(ArdourBeforeAnyWindow, GetsEveryLatencyChangeAtItsNextRead) {
    const std::vector<uint8_t> upSamplingOff = stateWith(4, 0.0);
    const std::vector<uint8_t> linearPhase = stateWith(85, 1.0);
    for (const auto* state : {&upSamplingOff, &linearPhase}) {
        // A session reopened: activation, then the state.
        Instance reopened(module, 48000.0);
        ASSERT_EQ(reopened.plugin.start(), kResultOk);
        const uint32 atActivation = reopened.plugin.hostLatency();
        ASSERT_EQ(reopened.plugin.restore(*state), kResultOk);
        reopened.play();
        EXPECT_NE(reopened.plugin.processor->getLatencySamples(), atActivation);
        reopened.expectTheHostUsesTheRunningLatency("state restored after the activation");

        // The same state before the activation, and a new rate: the host's
        // read at the activation is right.
        Instance early(module, 48000.0);
        ASSERT_EQ(early.plugin.restore(*state), kResultOk);
        ASSERT_EQ(early.plugin.setup(96000.0), kResultOk);
        ASSERT_EQ(early.plugin.start(), kResultOk);
        early.plugin.run(early.block, 30);
        early.expectTheHostUsesTheRunningLatency("state and rate before the activation");
    }

    // Bypass and back from the host's button.
    Instance fresh(module, 48000.0);
    ASSERT_EQ(fresh.plugin.start(), kResultOk);
    fresh.play();
    for (ParamValue bypass : {1.0, 0.0, 1.0}) fresh.bypassFromTheButton(bypass);
}

// Headless (no display, so no view request) a restored instance is told a
// bypass at the value's conversion once the host has processed a block
// after the restore (it processes none while it holds the lock of a
// restore), never inside the restore, which converts values too.
TEST_F(ArdourBeforeAnyWindow, HeadlessIsToldABypassOnceABlockRanAfterARestore) {
    const std::vector<uint8_t> defaults = stateWith(4, 2.0 / 3.0);
    Instance restored(module, 48000.0);
    ASSERT_EQ(restored.plugin.start(), kResultOk);
    ASSERT_EQ(restored.plugin.restore(defaults), kResultOk);
    restored.plugin.run(restored.block, 30);
    for (ParamValue bypass : {1.0, 0.0}) restored.bypassFromTheButton(bypass);
}

// A host is asked for its run loop once: one that offers none is not asked
// again at each of its display calls.
TEST_F(ArdourBeforeAnyWindow, IsAskedForItsRunLoopOnce) {
    Instance instance(module, 48000.0);
    ASSERT_EQ(instance.plugin.start(), kResultOk);
    instance.play();
    for (ParamValue bypass : {1.0, 0.0}) {
        instance.bypassFromTheButton(bypass);
        instance.plugin.redraw();
        instance.plugin.askForEditor();
    }
    EXPECT_EQ(instance.plugin.handler.runLoopQueries, 1);
}

// A GTK host (Ardour before any plug-in window was made in its run) offers
// no run loop and makes no call of ours after a program chosen from its own
// list until something reads a value; it runs GLib's main loop on its
// user-interface thread, inside which it makes its calls.
class GtkHostWithoutARunLoop : public ::testing::Test {
protected:
    static constexpr HostKind kGtkHost{HostLocking::kLocked, HostRunLoop::kGlibMainContext, true};

    // GLib numbers its sources in the order they are attached.
    static guint nextSourceId() {
        const guint id = g_idle_add([](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
        g_source_remove(id);
        return id;
    }
    // Sources attached to the main context since `firstId` was numbered
    // and still there.
    static int sourcesLeftSince(guint firstId) {
        int left = 0;
        const guint lastId = nextSourceId();
        for (guint id = firstId + 1; id < lastId; ++id)
            if (g_main_context_find_source_by_id(nullptr, id)) ++left;
        return left;
    }
    static void startPlaying(Plugin& plugin) {
        ASSERT_TRUE(plugin.ok());
        plugin.passEdits(HostEdits::kPassedOn);
        ASSERT_EQ(plugin.startLinked(48000.0), kResultOk);
    }
    static int told(const Plugin& plugin, int32 flag) {
        const std::vector<int32>& restarts = plugin.handler.restarts;
        return static_cast<int>(std::count_if(restarts.begin(), restarts.end(), [flag](int32 flags) { return (flags & flag) != 0; }));
    }

    AudioBlock<float> block = [] {
        AudioBlock<float> b(2, 2, kBlock);
        b.fillInput(0.1f);
        return b;
    }();
};

// It is told of the program, its values and its latency, from its main
// loop, never inside its program change; nothing of ours stays on its main
// context once the controller has gone.
TEST_F(GtkHostWithoutARunLoop, IsToldOfAProgramFromItsListByItsMainLoop) {
    Module module;
    const guint firstId = nextSourceId();
    {
        Plugin plugin(module, kGtkHost);
        ASSERT_NO_FATAL_FAILURE(startPlaying(plugin));

        // Up Sampling "Off" from its generic control: latency 0.
        ASSERT_EQ(plugin.setParam(4, 0.0), kResultOk);
        plugin.run(block, 10);
        ASSERT_TRUE(plugin.iterateMainContextUntil([&] { return told(plugin, kLatencyChanged) > 0; }));
        ASSERT_EQ(plugin.hostLatency(), 0u);

        // "1959RR" from its list, under its lock; the engine plays on.
        plugin.handler.restarts.clear();
        ASSERT_EQ(plugin.selectProgram(4), kResultOk);
        plugin.process(block);
        EXPECT_TRUE(plugin.iterateMainContextUntil(
            [&] { return told(plugin, kParamValuesChanged) > 0 && told(plugin, kLatencyChanged) > 0; }));
        plugin.run(block, 20);
        EXPECT_EQ(told(plugin, kParamValuesChanged), 1);
        EXPECT_EQ(told(plugin, kLatencyChanged), 1);
        EXPECT_NE(plugin.hostLatency(), 0u);
        EXPECT_EQ(plugin.hostLatency(), plugin.processor->getLatencySamples());
        EXPECT_TRUE(plugin.refusedCalls().empty());
    }
    EXPECT_EQ(sourcesLeftSince(firstId), 0);
}

// Ardour offers its run loop from its first plug-in window on: once an
// editor of ours has closed, the host's run loop takes our source's place.
TEST_F(GtkHostWithoutARunLoop, ARunLoopOfferedAfterAnEditorTakesTheSourcesPlace) {
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
    const guint firstId = nextSourceId();
    Plugin plugin(factory, kGtkHost);
    ASSERT_NO_FATAL_FAILURE(startPlaying(plugin));
    auto* controller = dynamic_cast<Steinberg::Vst::Controller*>(plugin.controller.get());
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(sourcesLeftSince(firstId), 1);
    ASSERT_EQ(plugin.handler.runLoopQueries, 1);

    controller->editorTimerRuns(true);
    plugin.handler.runLoop = &plugin.runLoop;
    controller->editorTimerRuns(false);
    ASSERT_TRUE(plugin.iterateMainContextUntil([&] { return plugin.handler.runLoopQueries == 2; }));
    EXPECT_EQ(sourcesLeftSince(firstId), 0);

    plugin.handler.restarts.clear();
    ASSERT_EQ(plugin.selectProgram(4), kResultOk);
    plugin.process(block);
    plugin.idle();
    EXPECT_EQ(told(plugin, kParamValuesChanged), 1);
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A host that goes on calling a controller it has terminated (for its
// display, a view, a handler) inside its main loop: nothing of ours is
// attached to its main context, where the source would tick into a
// controller that has nothing to send.
TEST_F(GtkHostWithoutARunLoop, ATerminatedControllerAttachesNothing) {
    Module module;
    Plugin plugin(module, kGtkHost);
    ASSERT_NO_FATAL_FAILURE(startPlaying(plugin));
    ASSERT_EQ(plugin.controller->terminate(), kResultOk);
    const guint firstId = nextSourceId();
    String128 text{};
    plugin.controller->getParamStringByValue(Tolmer::kParamBass, 0.5, text);
    plugin.controller->normalizedParamToPlain(Tolmer::kParamBass, 0.5);
    EXPECT_EQ(plugin.controller->createView(ViewType::kEditor), nullptr);
    plugin.controller->setComponentHandler(&plugin.handler);
    plugin.redraw();
    EXPECT_EQ(sourcesLeftSince(firstId), 0);
}
#endif

// An automated setting as a host plays it: the controller's
// setParamNormalized on the user-interface thread, then the change in a
// block, then more blocks. "Up Sampling", "Bypass" and "SRC Phase" are told
// at the controller's call: the host hands the processor the same value with
// its next block, and the latency it reads is what the chain runs once its
// change fade is through.
struct AutomatedLatencyCase {
    ParamID id;
    double from, to;       // normalized values of the setting
    double srcPhase;       // "SRC Phase" (normalized) while "Up Sampling" moves
    double upSampling;     // "Up Sampling" (normalized) while "SRC Phase" or "Bypass" moves
};

class AutomatedLatency : public LinkTest,
                         public ::testing::WithParamInterface<std::tuple<AutomatedLatencyCase, HostCase>> {
protected:
    AutomatedLatency() : LinkTest(std::get<1>(GetParam()).kind) {}
};

TEST_P(AutomatedLatency, ReachesTheHostOnceTheProcessorHasTheSetting) {
    const AutomatedLatencyCase& c = std::get<0>(GetParam());
    link();
    ASSERT_EQ(plugin.setup(48000.0), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    // The starting point, set as a host would and settled.
    const ParamID other = c.id == 4 ? 85 : 4;
    for (auto [id, x] : {std::pair{c.id, c.from}, std::pair{other, c.id == 4 ? c.srcPhase : c.upSampling}})
        plugin.setParam(id, x);
    plugin.run(block, 20);
    hostIdles();  // any reports of the start are out
    const uint32 before = plugin.processor->getLatencySamples();
    plugin.handler.restarts.clear();
    plugin.handler.latencies.clear();

    // The host hands the controller the value, and the processor the same
    // with its next block: it is told before that block.
    plugin.setParam(c.id, c.to);
    hostIdles();
    EXPECT_FALSE(plugin.handler.restarts.empty());

    plugin.process(block);
    hostIdles();
    ASSERT_FALSE(plugin.handler.restarts.empty());
    EXPECT_EQ(plugin.handler.restarts.back(), kLatencyChanged);
    const uint32 announced = plugin.handler.latencies.back();
    EXPECT_NE(announced, before);
    plugin.run(block, 20);
    hostIdles();
    // What the engine runs once the change is applied is what was announced.
    EXPECT_EQ(plugin.processor->getLatencySamples(), announced);
    EXPECT_EQ(plugin.handler.latencies.back(), announced);

    // A fresh instance set up with the new settings reports the same.
    Plugin fresh(module);
    ASSERT_EQ(fresh.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(fresh.setup(48000.0), kResultOk);
    ASSERT_EQ(fresh.start(), kResultOk);
    ParameterChanges settings;
    settings.add(c.id, c.to);
    settings.add(other, c.id == 4 ? c.srcPhase : c.upSampling);
    fresh.run(block, 20, &settings);
    EXPECT_EQ(fresh.processor->getLatencySamples(), announced);
}

INSTANTIATE_TEST_SUITE_P(BothSettingsBothPhases, AutomatedLatency,
                         ::testing::Combine(::testing::Values(AutomatedLatencyCase{4, 2.0 / 3.0, 0.0, 0.0, 0.0},
                                           AutomatedLatencyCase{4, 0.0, 2.0 / 3.0, 0.0, 0.0},
                                           AutomatedLatencyCase{4, 2.0 / 3.0, 0.0, 1.0, 0.0},
                                           AutomatedLatencyCase{4, 1.0 / 3.0, 1.0, 1.0, 0.0},
                                           AutomatedLatencyCase{85, 0.0, 1.0, 0.0, 2.0 / 3.0},
                                           AutomatedLatencyCase{85, 1.0, 0.0, 0.0, 2.0 / 3.0},
                                           AutomatedLatencyCase{85, 0.0, 1.0, 0.0, 1.0},
                                           AutomatedLatencyCase{1, 0.0, 1.0, 0.0, 2.0 / 3.0},
                                           AutomatedLatencyCase{1, 1.0, 0.0, 0.0, 1.0}),
                                            ::testing::ValuesIn(kHosts)),
                         [](const ::testing::TestParamInfo<std::tuple<AutomatedLatencyCase, HostCase>>& info) {
                             const AutomatedLatencyCase& c = std::get<0>(info.param);
                             return indexedName(info.index, "id" + std::to_string(c.id) + "_from_" +
                                                                numberName(c.from) + "_to_" + numberName(c.to) + "_" +
                                                                std::get<1>(info.param).name);
                         });

// A host that keeps the controller in step lazily, with the editor closed:
// an "Up Sampling" or "SRC Phase" value reaches the processor with a block,
// and the controller only when the host's display next looks. Whether the
// display hands the controller the value then, or the host handed it to the
// controller before the block and the display only reads, the host is told
// by that look, and reads the latency the chain runs once the change is
// through (the one a fresh instance at the new settings reports).
struct LazyCase {
    double rate;
    ParamID id;
    double from, to;  // normalized values of the setting that moves
    double other;     // the other setting, held
    bool controllerFirst;
};

class LazyHost : public LinkTest, public ::testing::WithParamInterface<std::tuple<LazyCase, HostCase>> {
protected:
    LazyHost() : LinkTest(std::get<1>(GetParam()).kind) {}
};

TEST_P(LazyHost, IsToldAtItsNextLook) {
    const LazyCase& c = std::get<0>(GetParam());
    link();
    ASSERT_EQ(plugin.setup(c.rate), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    const ParamID other = c.id == 4 ? 85 : 4;
    plugin.setLazily(c.id, c.from);
    plugin.setLazily(other, c.other);
    plugin.run(block, 20);
    plugin.poll();
    hostIdles();
    const uint32 before = plugin.processor->getLatencySamples();
    plugin.handler.restarts.clear();
    plugin.handler.latencies.clear();

    if (c.controllerFirst) {
        plugin.setParam(c.id, c.to);
        plugin.process(block);
    } else {
        plugin.setLazily(c.id, c.to);
        plugin.process(block);
    }
    plugin.poll();
    hostIdles();
    ASSERT_FALSE(plugin.handler.latencies.empty()) << "not told after the look";
    EXPECT_EQ(plugin.handler.restarts.back(), kLatencyChanged);
    const uint32 told = plugin.handler.latencies.back();
    EXPECT_NE(told, before);
    plugin.run(block, 20);
    plugin.poll();
    hostIdles();
    EXPECT_EQ(plugin.processor->getLatencySamples(), told);
    EXPECT_EQ(plugin.handler.latencies.back(), told);

    Plugin fresh(module);
    ASSERT_EQ(fresh.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(fresh.setup(c.rate), kResultOk);
    ASSERT_EQ(fresh.start(), kResultOk);
    ParameterChanges settings;
    settings.add(c.id, c.to);
    settings.add(other, c.other);
    fresh.run(block, 20, &settings);
    EXPECT_EQ(fresh.processor->getLatencySamples(), told);
}

std::vector<LazyCase> lazyCases() {
    std::vector<LazyCase> cases;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (bool controllerFirst : {false, true}) {
            cases.push_back({rate, 4, 0.0, 2.0 / 3.0, 1.0, controllerFirst});        // Off to x4, linear
            cases.push_back({rate, 4, 1.0, 1.0 / 3.0, 1.0, controllerFirst});        // x8 to x2, linear
            cases.push_back({rate, 85, 0.0, 1.0, 2.0 / 3.0, controllerFirst});       // to linear at x4
            cases.push_back({rate, 85, 1.0, 0.0, 1.0, controllerFirst});             // to minimum at x8
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Settings, LazyHost, ::testing::Combine(::testing::ValuesIn(lazyCases()), ::testing::ValuesIn(kHosts)),
                         [](const ::testing::TestParamInfo<std::tuple<LazyCase, HostCase>>& info) {
                             const LazyCase& c = std::get<0>(info.param);
                             return indexedName(info.index, numberName(c.rate) + "_id" + std::to_string(c.id) + "_to_" +
                                                                numberName(c.to) +
                                                                (c.controllerFirst ? "_controller_first" : "_processor_first") +
                                                                "_" + std::get<1>(info.param).name);
                         });

// A renderer sets a value, reactivates and reads the latency before any
// block (pedalboard, DawDreamer do): what it reads counts every value the
// controller was given that moves the latency, as the chain runs it once a
// block has brought the value.
struct RendererCase {
    const char* name;
    ParamID id;
    ParamValue value;
};

const RendererCase kRendererCases[] = {
    {"src_phase_linear", 85, 1.0},
    {"latency_notification_off", 86, 0.0},
    {"up_sampling_off", 4, 0.0},
    {"bypass_on", 1, 1.0},
};

class Renderer : public LinkTest, public ::testing::WithParamInterface<RendererCase> {};

TEST_P(Renderer, ReadsTheLatencyTheChainRunsBeforeAnyBlock) {
    const RendererCase& c = GetParam();
    ASSERT_EQ(plugin.setup(48000.0), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    const uint32 atStart = plugin.hostLatency();
    ASSERT_EQ(plugin.setParam(c.id, c.value), kResultOk);
    plugin.stop();
    ASSERT_EQ(plugin.start(), kResultOk);
    const uint32 read = plugin.hostLatency();

    Plugin reference(module);
    ASSERT_TRUE(reference.ok());
    ASSERT_EQ(reference.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(reference.setup(48000.0), kResultOk);
    ASSERT_EQ(reference.start(), kResultOk);
    ParameterChanges value;
    value.add(c.id, c.value);
    reference.run(played, 20, &value);
    const uint32 runs = reference.processor->getLatencySamples();
    ASSERT_NE(runs, atStart);
    EXPECT_EQ(read, runs);
    plugin.run(played, 20);  // the value reaches the processor
    EXPECT_EQ(plugin.processor->getLatencySamples(), runs);
}

INSTANTIATE_TEST_SUITE_P(Values, Renderer, ::testing::ValuesIn(kRendererCases),
                         [](const ::testing::TestParamInfo<RendererCase>& info) { return caseName(info.param.name); });

TEST_F(LinkTest, UnlinkedProcessorReportsToNoOne) {
    ASSERT_EQ(plugin.setup(48000.0), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    ParameterChanges changes;
    changes.add(85, 1.0);
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    plugin.run(block, 10, &changes);
    plugin.component->getState(owned(new MemoryStream()));
    EXPECT_TRUE(plugin.handler.restarts.empty());
}

// A controller linked to another processor (a host that moves it to a new
// instance of the processor) follows that one: a state the new processor
// restores alone reaches the controller and the host at the next tick.
TEST(Relink, TheControllerFollowsTheProcessorItIsLinkedToNow) {
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
    const HostKind kind{HostLocking::kLocked, HostRunLoop::kContext, true};
    Plugin first(factory, kind), second(factory, kind);
    ASSERT_TRUE(first.ok() && second.ok());
    AudioBlock<float> block(2, 2, kBlock);
    for (Plugin* p : {&first, &second}) {
        ASSERT_EQ(p->startLinked(), kResultOk);
        p->run(block, 4);
        p->idle();
    }
    // The first processor restores BASS 2.0 -> 6.0 and plays it; the
    // controller follows it.
    std::vector<uint8_t> state = first.state();
    setStateValueAt(state, 8 + 8 * 14, 6.0);
    ASSERT_EQ(first.setState(state), kResultOk);
    first.run(block, 2);
    first.idle();
    ASSERT_EQ(first.controller->getParamNormalized(15), 0.6);
    // The second processor takes the first controller.
    auto* controller = dynamic_cast<Controller*>(first.controller.get());
    ASSERT_NE(controller, nullptr);
    first.disconnect();
    IPtr<IMessage> address = second.createMessage("Address");
    ASSERT_TRUE(address);
    address->getAttributes()->setInt("Controller", static_cast<int64>(reinterpret_cast<std::uintptr_t>(controller)));
    ASSERT_EQ(second.processorPoint->notify(address), kResultOk);
    // It restores BASS 7.3 alone and plays it.
    state = second.state();
    setStateValueAt(state, 8 + 8 * 14, 7.3);
    ASSERT_EQ(second.setState(state), kResultOk);
    const size_t restarts = first.handler.restarts.size();
    second.run(block, 2);
    first.idle();
    EXPECT_EQ(first.controller->getParamNormalized(15), 0.73);
    EXPECT_GT(first.handler.restarts.size(), restarts) << "the host is asked to read the values";
}
