// What the host lists and is told is what plays, whatever the order of the
// host's calls: the cases hosts were seen to make, then a seeded random mix
// of them. At the end, once blocks have run and the host's user-interface
// thread has ticked, the controller holds what the processor plays for every
// id the host handed both sides (or handed back), the host knows the
// latency the chain runs, and the exchange has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "params/ParameterDefinitions.h"
#include "support/CaseNames.h"
#include "support/HostCases.h"
#include "support/TestHost.h"

using namespace TestHost;
using Tolmer::normalizedToPlain;
using Tolmer::parameterDefinitions;

namespace {

constexpr int32 kBlock = 256;
constexpr ParamID kBypass = 1, kUpSampling = 4, kChannelMode = 12, kBass = 15, kMiddle = 16, kSrcPhase = 85,
                  kLatencyNotification = 86;

size_t stateOffset(ParamID id) { return 8 + 8 * (id - 1); }

// A linked plug-in that passes the host's edits on, set up at 48 kHz and
// playing.
class Session {
public:
    Session(const Module& module, const HostKind& kind) : plugin(module, kind) {
        block.fillInput(0.1f);
        ok = plugin.ok() && plugin.syncController() == kResultOk &&
             plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) == kResultTrue;
        if (!ok) return;
        plugin.passEdits(HostEdits::kPassedOn);
        ok = plugin.setup(48000.0) == kResultOk && plugin.start() == kResultOk;
    }
    // The host's user-interface thread between its calls: its run loop
    // turns, its display redraws.
    void hostIdles() {
        plugin.idle();
        plugin.redraw();
    }
    // Blocks run and the host idles, a few rounds.
    void settle(int rounds = 4) {
        for (int r = 0; r < rounds; ++r) {
            plugin.run(block, 4);
            hostIdles();
        }
    }
    double plays(ParamID id) { return stateValueAt(plugin.state(), stateOffset(id)); }
    double listed(ParamID id) { return plugin.controller->getParamNormalized(id); }
    double normalized(ParamID id, double plain) { return plugin.controller->plainParamToNormalized(id, plain); }

    Plugin plugin;
    AudioBlock<float> block{2, 2, kBlock};
    bool ok = false;
};

// The latency a new instance reports once it plays a state.
uint32 latencyThatPlays(const Module& module, const std::vector<uint8_t>& state) {
    Plugin reference(module);
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    if (!reference.ok() || reference.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue ||
        reference.setup(48000.0) != kResultOk || reference.start() != kResultOk || reference.setState(state) != kResultOk)
        return ~0u;
    reference.run(block, 20);
    return reference.processor->getLatencySamples();
}

class HostOrder : public ::testing::TestWithParam<HostCase> {
protected:
    Module module;
};

}  // namespace

// A host out of step hands a value that moves the latency to the controller
// alone. A renderer's read before any block counts it; once a block could
// have brought it, the figure is the one the chain runs, and the host is
// told.
TEST_P(HostOrder, AValueHandedToTheControllerAloneCountsUntilABlock) {
    struct Row {
        const char* name;
        ParamID id;
        ParamValue value;
    };
    for (const Row& row : {Row{"SRC Phase linear", kSrcPhase, 1.0}, Row{"Up Sampling off", kUpSampling, 0.0}}) {
        SCOPED_TRACE(row.name);
        Session s(module, GetParam().kind);
        ASSERT_TRUE(s.ok);
        s.settle();
        const uint32 runs = s.plugin.processor->getLatencySamples();
        ASSERT_EQ(runs, latencyThatPlays(module, s.plugin.state()));
        s.plugin.controller->setParamNormalized(row.id, row.value);
        s.plugin.stop();
        ASSERT_EQ(s.plugin.start(), kResultOk);
        EXPECT_NE(s.plugin.hostLatency(), runs) << "the renderer's read before any block";
        s.settle();
        EXPECT_EQ(s.plugin.processor->getLatencySamples(), runs);
        EXPECT_EQ(s.plugin.hostLatency(), runs);
        EXPECT_TRUE(s.plugin.refusedCalls().empty());
    }
}

// JUCE hosts: a program change, then at once the state read and restored on
// both sides, with no block between; the host sends its program change
// again with the next block. The controller, and what the host lists, end on
// the program the processor plays.
TEST_P(HostOrder, AProgramThenAnUnchangedRestoreEndsOnWhatPlays) {
    Session s(module, GetParam().kind);
    ASSERT_TRUE(s.ok);
    s.settle();
    s.plugin.handler.restarts.clear();
    ASSERT_EQ(s.plugin.selectProgram(4), kResultOk);  // "1959RR": Ch.Mode "Cascade"
    ASSERT_EQ(s.plugin.restore(s.plugin.state()), kResultOk);
    s.plugin.process(s.block);
    s.settle();
    EXPECT_EQ(s.listed(kChannelMode), 6.0 / 8.0);
    for (ParamID id = 1; id < 80; ++id) {
        if (parameterDefinitions[id].notAvailable) continue;
        EXPECT_NEAR(normalizedToPlain(parameterDefinitions[id], s.listed(id)), s.plays(id), 1e-6) << id;
    }
    EXPECT_GE(std::count(s.plugin.handler.restarts.begin(), s.plugin.handler.restarts.end(), kParamValuesChanged), 1);
    EXPECT_TRUE(s.plugin.refusedCalls().empty());
}

// A stale value handed to the controller alone after a restore is a hand-
// back: the controller ends on what the processor restored. Both ways seen:
// the processor restored alone, then the host hands the controller its old
// value; and the tests' lazy host, whose value went to the processor with a
// block and reaches the controller at its next poll, after a restore of
// both sides.
TEST_P(HostOrder, AValueHandedBackAfterARestoreIsNoNewerValue) {
    for (bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "the lazy host, both sides restored" : "the processor restored alone");
        Session s(module, GetParam().kind);
        ASSERT_TRUE(s.ok);
        s.settle();
        if (lazy) {
            s.plugin.setLazily(kBass, 0.7);
            s.plugin.process(s.block);
        }
        std::vector<uint8_t> restored = s.plugin.state();
        const double old = s.normalized(kBass, stateValueAt(restored, stateOffset(kBass)));
        setStateValueAt(restored, stateOffset(kBass), 4.1);
        if (lazy) {
            ASSERT_EQ(s.plugin.restore(restored), kResultOk);
            s.plugin.poll();
        } else {
            ASSERT_EQ(s.plugin.setState(restored), kResultOk);
            s.plugin.controller->setParamNormalized(kBass, old);
        }
        s.settle();
        s.plugin.poll();
        s.settle();
        EXPECT_NEAR(s.plays(kBass), 4.1, 1e-9);
        EXPECT_EQ(s.listed(kBass), 0.41);
        EXPECT_TRUE(s.plugin.refusedCalls().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostOrder, ::testing::ValuesIn(kHosts), hostName);

namespace {

// The steps of a random sequence of host calls.
enum class Step {
    kBlocks,             // one to three blocks
    kTick,               // the host's run loop turns
    kRedraw,             // the host's display asks every value's text
    kAskForEditor,       // the host asks for a view and releases it
    kRestoreProcessor,   // a changed state restored in the processor alone
    kRestoreBoth,        // the same on both sides
    kProgram,            // a program change from the host's list
    kEditBoth,           // a value handed to the controller, and to the processor with the next block
    kEditController,     // a value handed to the controller alone
    kHandBack,           // what an id held before the last restore or program, to the controller alone,
                         // before the host read the values again
    kLazy,               // a value to the processor with the next block, to the controller at the next poll
    kPoll,               // the lazy host's display looks
    kCount
};

// The ids a sequence moves: the four that move the latency, a list, two knobs.
const ParamID kMoved[] = {kBypass, kUpSampling, kSrcPhase, kLatencyNotification, kChannelMode, kBass, kMiddle};
const int32 kPrograms[] = {2, 4, 5, 7};

// One sequence: its host, its steps, and what a failure names.
class Sequence {
public:
    Sequence(const Module& module, uint32_t seed) : module(module), random(seed) {}

    // Runs `steps` random steps, then the end's checks.
    void run(int steps) {
        const HostCase& host = kHosts[pick(std::size(kHosts))];
        writesBack = pick(4) == 0;
        log << "host " << host.name << (writesBack ? " writing the state back" : "") << ";";
        session = std::make_unique<Session>(module, host.kind);
        ASSERT_TRUE(session->ok);
        if (writesBack) session->plugin.writeStateBackAtRestarts();
        session->settle(1);
        for (int k = 0; k < steps; ++k) step();
        end();
    }

    std::string trail() const { return log.str(); }

private:
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }
    ParamID pickId() { return kMoved[pick(std::size(kMoved))]; }
    // A normalized value the id can take: a list's entries, a knob's steps.
    ParamValue pickValue(ParamID id) {
        ParameterInfo info{};
        for (int32 i = 0; i < session->plugin.controller->getParameterCount(); ++i)
            if (session->plugin.controller->getParameterInfo(i, info) == kResultOk && info.id == id) break;
        const int32 steps = info.stepCount > 0 ? info.stepCount : 10;
        return static_cast<double>(pick(static_cast<size_t>(steps) + 1)) / steps;
    }
    Plugin& plugin() { return session->plugin; }
    size_t valuesRestarts() {
        const auto& restarts = plugin().handler.restarts;
        return static_cast<size_t>(std::count(restarts.begin(), restarts.end(), kParamValuesChanged));
    }

    // Ids handed both sides since the last block (their value is on its way).
    void handedBoth(ParamID id) {
        alone.erase(id);
        queued.insert(id);
        handBacks.erase(id);
        lazyUnpolled.erase(id);  // the host's control holds the new value
    }

    void restore(bool both) {
        std::vector<uint8_t> state = plugin().state();
        const std::vector<uint8_t> before = state;
        const size_t changes = 1 + pick(3);
        for (size_t c = 0; c < changes; ++c) {
            const ParamID id = pickId();
            setStateValueAt(state, stateOffset(id), normalizedToPlain(parameterDefinitions[id], pickValue(id)));
        }
        log << (both ? " restore-both" : " restore-processor");
        handBacks.clear();
        restartsAtHandBacks = valuesRestarts();
        for (ParamID id : kMoved) {
            const double was = stateValueAt(before, stateOffset(id));
            const double now = stateValueAt(state, stateOffset(id));
            if (now != was) log << " " << id << "=" << now;
            // What the host may hand back: the value before, where no value
            // of its own is on its way to the processor and no program waits.
            if (now != was && !queued.count(id) && !lazyPending.count(id) && !programPending)
                handBacks[id] = session->normalized(id, was);
        }
        log << ";";
        if (both) alone.clear();  // the controller takes the state too
        // A value set lazily that the processor has and the controller has
        // not: at the next poll it is a hand-back where the restore changed
        // it from that value, else a value the host hands the controller
        // alone (its control out of step).
        for (ParamID id : lazyUnpolled) {
            if (lazyPending.count(id)) continue;
            const auto back = handBacks.find(id);
            if (back == handBacks.end() || static_cast<float>(back->second) != static_cast<float>(lazyValue[id]))
                alone.insert(id);
        }
        if (both) {
            ASSERT_EQ(plugin().restore(state), kResultOk);
        } else {
            ASSERT_EQ(plugin().setState(state), kResultOk);
        }
    }

    void step() {
        const auto step = static_cast<Step>(pick(static_cast<size_t>(Step::kCount)));
        switch (step) {
            case Step::kBlocks: {
                const size_t blocks = 1 + pick(3);
                log << " blocks " << blocks << ";";
                // A program that lands replaces what a restore left to hand back.
                if (programPending && !handBacksFromProgram) handBacks.clear();
                plugin().run(session->block, static_cast<int32>(blocks));
                queued.clear();
                lazyPending.clear();
                programPending = false;
                return;
            }
            case Step::kTick: log << " tick;"; plugin().idle(); return;
            case Step::kRedraw: log << " redraw;"; plugin().redraw(); return;
            case Step::kAskForEditor: log << " view;"; plugin().askForEditor(); return;
            case Step::kRestoreProcessor: restore(false); handBacksFromProgram = false; return;
            case Step::kRestoreBoth: restore(true); handBacksFromProgram = false; return;
            case Step::kProgram: {
                const int32 program = kPrograms[pick(std::size(kPrograms))];
                log << " program " << program << ";";
                handBacks.clear();
                restartsAtHandBacks = valuesRestarts();
                // What the host may hand back: what it listed before, where
                // that is what played.
                std::map<ParamID, double> before;
                std::set<ParamID> listedPlays;
                for (ParamID id : kMoved) {
                    before[id] = session->listed(id);
                    if (std::abs(normalizedToPlain(parameterDefinitions[id], before[id]) - session->plays(id)) < 1e-6)
                        listedPlays.insert(id);
                }
                ASSERT_EQ(plugin().selectProgram(program), kResultOk);
                // A value set lazily reaches the controller after the program.
                for (ParamID id : lazyUnpolled) alone.insert(id);
                // A block's values come one queue per id: a value handed
                // after the program, of an id handed before it too, lands in
                // that id's queue, ahead of the program's.
                beforeProgram = queued;
                beforeProgram.insert(lazyPending.begin(), lazyPending.end());
                for (ParamID id : kMoved)
                    if (session->listed(id) != before[id] && listedPlays.count(id) && !alone.count(id) &&
                        !lazyPending.count(id))
                        handBacks[id] = before[id];
                programPending = true;
                handBacksFromProgram = true;
                return;
            }
            case Step::kEditBoth: {
                const ParamID id = pickId();
                const ParamValue value = pickValue(id);
                log << " edit-both " << id << "=" << value << ";";
                plugin().setParam(id, value);
                handedBoth(id);
                if (programPending && beforeProgram.count(id)) alone.insert(id);
                return;
            }
            case Step::kEditController: {
                const ParamID id = pickId();
                const ParamValue value = pickValue(id);
                log << " edit-controller " << id << "=" << value << ";";
                plugin().controller->setParamNormalized(id, value);
                alone.insert(id);
                handBacks.erase(id);
                return;
            }
            case Step::kHandBack: {
                // A host that has read the values again since knows them.
                if (valuesRestarts() != restartsAtHandBacks) handBacks.clear();
                if (handBacks.empty()) return;
                auto it = handBacks.begin();
                std::advance(it, static_cast<long>(pick(handBacks.size())));
                log << " hand-back " << it->first << "=" << it->second << ";";
                // At the host's precision (float), as Ardour keeps it.
                plugin().controller->setParamNormalized(it->first, static_cast<float>(it->second));
                alone.erase(it->first);
                return;
            }
            case Step::kLazy: {
                const ParamID id = pickId();
                const ParamValue value = pickValue(id);
                log << " lazy " << id << "=" << value << ";";
                plugin().setLazily(id, value);
                lazyPending.insert(id);
                lazyUnpolled.insert(id);
                lazyValue[id] = value;
                alone.erase(id);
                handBacks.erase(id);
                if (programPending && beforeProgram.count(id)) alone.insert(id);
                return;
            }
            case Step::kPoll:
                log << " poll;";
                plugin().poll();
                lazyUnpolled.clear();
                return;
            case Step::kCount: return;
        }
    }

    // Blocks run and the host idles; the lazy host looks once more.
    void end() {
        log << " end";
        plugin().handler.restarts.clear();
        session->settle();
        plugin().poll();
        session->settle();
        for (ParamID id : kMoved) {
            if (alone.count(id)) continue;
            const double plays = session->plays(id);
            const double listed = normalizedToPlain(parameterDefinitions[id], session->listed(id));
            EXPECT_NEAR(listed, plays, 1e-6) << "id " << id << ": the controller lists what does not play";
        }
        EXPECT_EQ(plugin().hostLatency(), plugin().processor->getLatencySamples());
        EXPECT_EQ(plugin().hostLatency(), latencyThatPlays(module, plugin().state()));
        // A few, then quiet: the latency, one reread, and where the lazy
        // host hands a stale value that moves the latency (it counts until
        // a block could have brought it), that latency told and told back.
        EXPECT_LE(plugin().handler.restarts.size(), 4u);
        EXPECT_TRUE(plugin().refusedCalls().empty());
    }

    const Module& module;
    std::mt19937 random;
    std::ostringstream log;
    std::unique_ptr<Session> session;
    bool writesBack = false;
    std::set<ParamID> alone;        // handed to the controller alone since handed both sides
    std::set<ParamID> queued;       // handed both sides since the last block
    std::set<ParamID> lazyPending;  // set lazily since the last block
    std::set<ParamID> lazyUnpolled;      // set lazily since the last poll
    std::map<ParamID, double> lazyValue;
    std::set<ParamID> beforeProgram;     // handed before the program that waits
    std::map<ParamID, double> handBacks;  // what the host may hand back
    bool programPending = false;          // a program waits for its block
    bool handBacksFromProgram = false;
    size_t restartsAtHandBacks = 0;       // the values restarts when they were made
};

}  // namespace

namespace {

// Runs `count` seeded sequences of `steps` steps from seed 1 (under Wine
// `countUnderWine`: there each tick waits for the controller's timer window;
// the sequences are the same on every platform, and the timer, which is
// what differs there, every sequence meets), or TOLMER_HOST_ORDER_SEED
// alone, or TOLMER_HOST_ORDER_SEQUENCES from it; a failure names its seed
// and its steps.
template <typename SequenceType>
void runSeeded(int steps, uint32_t count, [[maybe_unused]] uint32_t countUnderWine) {
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
#if defined(_WIN32)
    count = countUnderWine;
#endif
    uint32_t first = 1;
    if (const char* seed = std::getenv("TOLMER_HOST_ORDER_SEED")) {
        first = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
        count = 1;
    }
    if (const char* sequences = std::getenv("TOLMER_HOST_ORDER_SEQUENCES"))
        count = static_cast<uint32_t>(std::strtoul(sequences, nullptr, 10));
    for (uint32_t seed = first; seed < first + count; ++seed) {
        SequenceType sequence(module, seed);
        sequence.run(steps);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed << ": " << sequence.trail();
            return;
        }
    }
}

}  // namespace

// Seeded sequences of the host's calls: restores (the processor alone or
// both sides), program changes, edits of both sides or of the controller
// alone, hand-backs, lazy values, blocks or none between calls, ticks,
// display calls and views, in hosts of every kind, some writing the state
// back at each restart. A failure names its seed and its steps;
// TOLMER_HOST_ORDER_SEED=<seed> runs that sequence alone (or the
// TOLMER_HOST_ORDER_SEQUENCES from it: 200 by default, 40 under Wine).
TEST(HostOrderRandom, WhatIsListedAndToldIsWhatPlays) { runSeeded<Sequence>(12, 200, 40); }

namespace {

// The hosts as their code keeps the values: each keeps a copy of its own,
// which its controls show.
// - JUCE (6.1 to 8 hosting; pedalboard, DawDreamer): sends the processor
//   only values that differ from its copy, hands the controller every value,
//   updates its copy from each block's output changes, re-reads its copy
//   from the controller when asked (and sends the processor nothing then).
// - Ardour 7.3: its shadow values (floats); a value goes to the processor
//   with the next block and to the controller at its display's next look;
//   output changes update the shadow silently and are pushed to the
//   controller at that look; asked to re-read, it reads the controller and,
//   where a value differs from the shadow, shows it and re-queues it.
// - Qtractor 1.6.2: hands both sides at once, reads no output changes;
//   asked to re-read, reads the controller and queues the values.
enum class Keeper { kJuce, kArdour, kQtractor };

struct ModelCase {
    const char* name;
    Keeper keeper;
    HostKind kind;
};

const ModelCase kModels[] = {
    {"juce8", Keeper::kJuce, {HostLocking::kNone, HostRunLoop::kContext, true}},
    {"juce7", Keeper::kJuce, {HostLocking::kNone, HostRunLoop::kNone, true}},
    {"ardour", Keeper::kArdour, {HostLocking::kLocked, HostRunLoop::kNone, true, "Ardour"}},
    {"ardour_run_loop", Keeper::kArdour, {HostLocking::kLocked, HostRunLoop::kHandler, true, "Ardour"}},
    {"qtractor", Keeper::kQtractor, {HostLocking::kNone, HostRunLoop::kContext, true}},
};

class ModelHost {
public:
    ModelHost(const Module& module, const ModelCase& model) : session(module, model.kind), keeper(model.keeper) {
        if (!session.ok) return;
        Plugin& p = session.plugin;
        for (ParamID id : kMoved) shown[id] = shadow[id] = static_cast<float>(session.listed(id));
        for (ParamID id : kMoved) shown[id] = session.listed(id);
        if (keeper != Keeper::kQtractor)
            p.outputChange = [this](ParamID id, ParamValue value) {
                if (!shown.count(id)) return;
                if (keeper == Keeper::kArdour) {
                    shadow[id] = static_cast<float>(value);
                    session.plugin.handAtNextPoll(id, value);
                    return;
                }
                shown[id] = value;
                juceKeepsFlagged(id);
            };
        if (keeper == Keeper::kJuce)
            p.handler.valuesRestarted = [this] { readShown(); };
        else
            p.handler.valuesRestarted = [this, reread = p.handler.valuesRestarted] {
                reread();
                readShown();
            };
    }

    // The user sets a value in the host's own controls; false where the
    // host sends the processor nothing (its copy holds the value already).
    bool userSets(ParamID id, ParamValue value) {
        Plugin& p = session.plugin;
        bool sent = true;
        switch (keeper) {
            case Keeper::kJuce:
                // Its cache flags a value that differs; a flagged one goes
                // with the next block at the cache's value then.
                sent = static_cast<float>(shown[id]) != static_cast<float>(value) || p.queued(id);
                if (sent) p.queue(id, value);
                p.controller->setParamNormalized(id, value);
                break;
            case Keeper::kArdour: p.setLazily(id, value); break;
            case Keeper::kQtractor: p.setParam(id, value); break;
        }
        shown[id] = value;
        shadow[id] = static_cast<float>(value);
        return sent;
    }
    // The host's own user-interface thread between calls: its run loop, then
    // its display (JUCE's generic editor asks for texts, Ardour's display
    // looks at each control).
    void idles() {
        tick();
        // Ardour's display hands what it set lazily, then reads its controls.
        if (keeper == Keeper::kArdour) session.plugin.poll();
        session.plugin.redraw();
    }
    // The host's run loop turns. Ardour's engine processes all the time,
    // its transport stopped too: a block runs between two turns.
    void tick() {
        if (keeper == Keeper::kArdour) session.plugin.run(session.block, 1);
        session.plugin.idle();
    }
    void readShown() {
        for (ParamID id : kMoved) {
            const double value = session.plugin.controller->getParamNormalized(id);
            // Ardour shows what differs from its shadow alone.
            if (keeper == Keeper::kArdour) {
                if (static_cast<double>(shadow[id]) == value) continue;
                shadow[id] = static_cast<float>(value);
            }
            shown[id] = value;
            juceKeepsFlagged(id);
        }
    }
    // JUCE's cache sends a flagged value as the cache holds it at the block.
    void juceKeepsFlagged(ParamID id) {
        if (keeper == Keeper::kJuce && session.plugin.queued(id)) session.plugin.queue(id, shown[id]);
    }

    Session session;
    Keeper keeper;
    std::map<ParamID, double> shown;
    std::map<ParamID, float> shadow;  // Ardour's
};

// The value plays, the host shows it and the controller lists it; nothing
// was called from inside the host's calls.
void expectPlaysAndShows(ModelHost& host, ParamID id, double value) {
    EXPECT_NEAR(host.session.plays(id), normalizedToPlain(parameterDefinitions[id], value), 1e-9);
    EXPECT_NEAR(host.shown[id], value, 1e-7);
    EXPECT_NEAR(host.session.listed(id), value, 1e-7);
    EXPECT_TRUE(host.session.plugin.refusedCalls().empty());
}

class HostModels : public ::testing::TestWithParam<ModelCase> {
protected:
    Module module;
};

}  // namespace

// A program chosen, rendered, then MIDDLE set back to its value before the
// program and rendered again (pedalboard and DawDreamer did so): the second
// render plays what was set, and the host shows it.
TEST_P(HostModels, AValueSetBackAfterAProgramPlays) {
    ModelHost host(module, GetParam());
    ASSERT_TRUE(host.session.ok);
    host.session.settle();
    const double before = host.session.listed(kMiddle);
    ASSERT_EQ(host.session.plugin.selectProgram(4), kResultOk);  // "1959RR": MIDDLE 5.5
    host.session.plugin.run(host.session.block, 2);
    host.idles();
    ASSERT_NE(host.session.plays(kMiddle), normalizedToPlain(parameterDefinitions[kMiddle], before));
    EXPECT_EQ(host.shown[kMiddle], host.session.listed(kMiddle)) << "the host shows the program's value";
    EXPECT_TRUE(host.userSets(kMiddle, before));
    host.session.plugin.run(host.session.block, 2);
    host.idles();
    host.session.settle();
    expectPlaysAndShows(host, kMiddle, before);
}

// A restore of the processor's state moves BASS; the user sets BASS back to
// its earlier value in the host's controls, a tick falls before the block
// that brings it (a host that re-reads and re-queues, as Ardour does): the
// user's value plays and is shown. The same with Bypass.
TEST_P(HostModels, TheUsersEditAfterARestoreWinsOverATick) {
    for (ParamID id : {kBass, kBypass}) {
        SCOPED_TRACE(id);
        ModelHost host(module, GetParam());
        ASSERT_TRUE(host.session.ok);
        host.session.settle();
        const double before = host.session.listed(id);
        std::vector<uint8_t> restored = host.session.plugin.state();
        setStateValueAt(restored, stateOffset(id), id == kBass ? 7.3 : 1.0);
        ASSERT_EQ(host.session.plugin.restore(restored), kResultOk);
        host.session.plugin.run(host.session.block, 1);
        host.idles();
        host.userSets(id, before);
        host.session.plugin.idle();
        host.session.settle();
        host.idles();
        host.session.settle();
        expectPlaysAndShows(host, id, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostModels, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// DawDreamer after load_graph (JUCE 7: a set-up and an activation, no block),
// then SRC Phase "Linear Phase" set, a value's text asked, and the render:
// the host is told the latency the chain will run before the first block.
// JUCE 7 after prepareToPlay with no block is told at its next text request
// so too.
TEST(HostModelsJuce7, ToldAtATextRequestBeforeAnyBlock) {
    Module module;
    ModelHost host(module, kModels[1]);
    ASSERT_TRUE(host.session.ok);
    for (const auto& [id, value] : {std::pair{kSrcPhase, 1.0}, std::pair{kUpSampling, 0.0}}) {
        SCOPED_TRACE(id);
        host.session.plugin.stop();
        ASSERT_EQ(host.session.plugin.setup(48000.0), kResultOk);
        ASSERT_EQ(host.session.plugin.start(), kResultOk);
        host.userSets(id, value);
        host.session.plugin.redraw();
        host.session.plugin.run(host.session.block, 4);
        EXPECT_EQ(host.session.plugin.hostLatency(), host.session.plugin.processor->getLatencySamples());
        EXPECT_EQ(host.session.plugin.hostLatency(), latencyThatPlays(module, host.session.plugin.state()));
    }
}

#if !defined(_WIN32)
// Qtractor 1.6.2, its transport stopped (no blocks), no editor: a program
// chosen from its list reaches its form at the next tick of the timer of
// ours on its GLib loop, also after it wrote the processor's state back at
// the restart before.
TEST(HostModelsQtractor, StoppedItFollowsEachProgramAtTheNextTick) {
    Module module;
    ModelHost host(module, {"qtractor_glib", Keeper::kQtractor, {HostLocking::kNone, HostRunLoop::kGlibMainContext, true}});
    ASSERT_TRUE(host.session.ok);
    host.session.plugin.writeStateBackAtRestarts();
    host.session.settle();
    for (int32 program : {4, 7, 2}) {
        SCOPED_TRACE(program);
        const size_t restarts = host.session.plugin.handler.restarts.size();
        ASSERT_EQ(host.session.plugin.selectProgram(program), kResultOk);
        const double programsBass = host.session.plugin.controller->getParamNormalized(kBass);
        EXPECT_TRUE(host.session.plugin.iterateMainContextUntil(
            [&] { return host.session.plugin.handler.restarts.size() > restarts; }));
        EXPECT_EQ(host.shown[kBass], programsBass);
    }
    EXPECT_TRUE(host.session.plugin.refusedCalls().empty());
}
#endif

namespace {

// One random sequence in a host model: the user's edits of any value (the
// one held before the last program or restore among them), programs,
// restores of both sides, blocks, ticks and the host's display.
class ModelSequence {
public:
    ModelSequence(const Module& module, uint32_t seed) : module(module), random(seed) {}

    void run(int steps) {
        const ModelCase& model = kModels[pick(std::size(kModels))];
        log << "host " << model.name << ";";
        host = std::make_unique<ModelHost>(module, model);
        ASSERT_TRUE(host->session.ok);
        host->session.settle(1);
        for (int k = 0; k < steps; ++k) step();
        end();
    }
    std::string trail() const { return log.str(); }

private:
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }
    ParamValue pickValue(ParamID id) {
        ParameterInfo info{};
        for (int32 i = 0; i < plugin().controller->getParameterCount(); ++i)
            if (plugin().controller->getParameterInfo(i, info) == kResultOk && info.id == id) break;
        const int32 steps = info.stepCount > 0 ? info.stepCount : 10;
        return static_cast<double>(pick(static_cast<size_t>(steps) + 1)) / steps;
    }
    Plugin& plugin() { return host->session.plugin; }
    // What the host shows now, as what it held before the next program or restore.
    void remember() {
        heldBefore = host->shown;
        userLast.clear();
    }
    // Ardour's turns run a block.
    void ranBlock() {
        if (host->keeper == Keeper::kArdour) programWaits = false;
    }

    void step() {
        switch (pick(7)) {
            case 0: {
                const size_t blocks = 1 + pick(3);
                log << " blocks " << blocks << ";";
                plugin().run(host->session.block, static_cast<int32>(blocks));
                programWaits = false;
                return;
            }
            case 1: log << " tick;"; host->tick(); ranBlock(); return;
            case 2: log << " display;"; host->idles(); ranBlock(); return;
            case 3: {
                const int32 program = kPrograms[pick(std::size(kPrograms))];
                log << " program " << program << ";";
                remember();
                ASSERT_EQ(plugin().selectProgram(program), kResultOk);
                programWaits = true;
                return;
            }
            case 4: {
                std::vector<uint8_t> state = plugin().state();
                for (size_t c = 0, n = 1 + pick(3); c < n; ++c) {
                    const ParamID id = kMoved[pick(std::size(kMoved))];
                    setStateValueAt(state, stateOffset(id), normalizedToPlain(parameterDefinitions[id], pickValue(id)));
                }
                log << " restore;";
                remember();
                ASSERT_EQ(plugin().restore(state), kResultOk);
                // The host reads the values of what it restored, as it does
                // when asked to (Ardour's shadow values and their queue too).
                plugin().handler.valuesRestarted();
                return;
            }
            default: {
                const ParamID id = kMoved[pick(std::size(kMoved))];
                // Half the time the value it held before the last program or restore.
                const auto held = heldBefore.find(id);
                const ParamValue value = held != heldBefore.end() && pick(2) == 0 ? held->second : pickValue(id);
                log << " user " << id << "=" << value << ";";
                // An edit made while a program waits for its block is the
                // host's to keep: JUCE sends the processor nothing where its
                // stale copy holds the value, and Ardour may re-read its
                // controls over a value it has not yet handed the
                // controller. What plays is shown all the same.
                host->userSets(id, value);
                if (!programWaits) userLast[id] = value;
                else userLast.erase(id);
                return;
            }
        }
    }

    void end() {
        log << " end";
        for (int r = 0; r < 3; ++r) {
            host->session.settle(2);
            host->idles();
        }
        host->session.settle(2);
        for (ParamID id : kMoved) {
            const double plays = host->session.plays(id);
            EXPECT_NEAR(normalizedToPlain(parameterDefinitions[id], host->shown[id]), plays, 1e-6)
                << "id " << id << ": the host shows what does not play";
            EXPECT_NEAR(normalizedToPlain(parameterDefinitions[id], host->session.listed(id)), plays, 1e-6)
                << "id " << id << ": the controller lists what does not play";
            if (const auto last = userLast.find(id); last != userLast.end()) {
                EXPECT_NEAR(normalizedToPlain(parameterDefinitions[id], last->second), plays, 1e-6)
                    << "id " << id << ": the user's last value does not play";
            }
        }
        EXPECT_EQ(plugin().hostLatency(), plugin().processor->getLatencySamples());
        EXPECT_EQ(plugin().hostLatency(), latencyThatPlays(module, plugin().state()));
        EXPECT_TRUE(plugin().refusedCalls().empty());
    }

    const Module& module;
    std::mt19937 random;
    std::ostringstream log;
    std::unique_ptr<ModelHost> host;
    std::map<ParamID, double> heldBefore;  // what the host showed before the last program or restore
    std::map<ParamID, double> userLast;    // the user's last value of each id since then
    bool programWaits = false;
};

}  // namespace

// Seeded sequences in the host models (TOLMER_HOST_ORDER_SEED and
// TOLMER_HOST_ORDER_SEQUENCES as above): the user's last value plays and is
// shown, what the host shows plays, the latency it knows is the one run
// (200 sequences, 20 under Wine).
TEST(HostModelsRandom, TheUsersLastValuePlaysAndIsShown) { runSeeded<ModelSequence>(14, 200, 20); }
