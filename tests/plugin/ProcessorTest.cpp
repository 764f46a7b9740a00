// The processor through the host's eyes: state, buses, rates, latency and
// tail, the block paths and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "params/ParameterDefinitions.h"
#include "support/TestHost.h"

using namespace TestHost;
using Tolmer::parameterDefinitions;

namespace {

constexpr ParamID kPrst = 0x70727374;
constexpr int32 kBlock = 256;

double offsetOf(int id) { return 8.0 + 8.0 * (id - 1); }
double stored(const std::vector<uint8_t>& s, int id) { return stateValueAt(s, static_cast<size_t>(offsetOf(id))); }

template <typename T>
void sine(AudioBlock<T>& block, double amplitude = 0.3) {
    block.generate([&](int32 c, int32 i) { return static_cast<T>(amplitude * std::sin(0.05 * i + c)); });
}

// A started plug-in at 48 kHz, stereo in and out.
class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.ok()) << module.error();
        ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        ASSERT_EQ(plugin.setup(48000.0, kSample32, kBlock), kResultOk);
        ASSERT_EQ(plugin.start(), kResultOk);
    }
    // Applies one parameter change in a block of silence.
    void change(ParamID id, double normalized) {
        ParameterChanges changes;
        changes.add(id, normalized);
        AudioBlock<float> block(2, 2, kBlock);
        plugin.process(block, &changes);
    }

    Module module;
    Plugin plugin{module};
};

}  // namespace

TEST_F(ProcessorTest, DefaultStateIsTheTableDefaults) {
    auto s = plugin.state();
    ASSERT_EQ(s.size(), 704u);
    for (int id = 1; id <= 87; ++id) {
        if (id == 80) continue;  // follows the user's locale
        EXPECT_EQ(stored(s, id), parameterDefinitions[static_cast<size_t>(id)].defaultValue) << id;
    }
    EXPECT_EQ(stored(s, 2), 1.0);
}

TEST_F(ProcessorTest, StateRoundTripAcrossInstances) {
    ParameterChanges changes;
    changes.add(6, 0.2);
    changes.add(6, 0.4);
    changes.add(6, 0.9);  // only the last point counts
    changes.add(12, 0.3);
    changes.add(25, 1.0);
    changes.add(2, 0.0);  // not available: stays at its default
    changes.add(86, 0.0);
    AudioBlock<float> block(2, 2, kBlock);
    plugin.process(block, &changes);
    auto s = plugin.state();
    EXPECT_DOUBLE_EQ(stored(s, 6), -25.0 + 0.9 * 50.0);
    EXPECT_EQ(stored(s, 12), 2.0);  // ceil(0.3 * 9) - 1
    EXPECT_EQ(stored(s, 25), -20.0);
    EXPECT_EQ(stored(s, 2), 1.0);
    EXPECT_EQ(stored(s, 86), 0.0);

    Plugin other(module);
    ASSERT_EQ(other.setState(s), kResultOk);
    EXPECT_EQ(other.state(), s);
}

TEST_F(ProcessorTest, StateReaderKeepsValuesInRange) {
    auto s = plugin.state();
    setStateValueAt(s, 0, 12345.0);  // reserved bytes are not read
    setStateValueAt(s, static_cast<size_t>(offsetOf(2)), 0.0);
    setStateValueAt(s, static_cast<size_t>(offsetOf(6)), std::nan(""));
    setStateValueAt(s, static_cast<size_t>(offsetOf(7)), 1e300);
    setStateValueAt(s, static_cast<size_t>(offsetOf(4)), 1.6);
    setStateValueAt(s, static_cast<size_t>(offsetOf(12)), -7.0);
    ASSERT_EQ(plugin.setState(s), kResultOk);
    auto back = plugin.state();
    EXPECT_EQ(stored(back, 2), 1.0);
    EXPECT_EQ(stored(back, 6), 0.0);
    EXPECT_EQ(stored(back, 7), 25.0);
    EXPECT_EQ(stored(back, 4), 2.0);
    EXPECT_EQ(stored(back, 12), 0.0);
}

namespace {
// A host's stream over bytes, standing at `offset`, that delivers at most
// `chunk` bytes a read.
class TrickleStream : public IBStream {
public:
    TrickleStream(std::vector<uint8_t> bytes, size_t offset, int32 chunk)
        : bytes(std::move(bytes)), at(offset), chunk(chunk) {}
    tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override {
        const size_t left = bytes.size() - at;
        const size_t take = std::min({static_cast<size_t>(std::max(n, 0)), left, static_cast<size_t>(chunk)});
        if (take > 0) std::memcpy(buffer, bytes.data() + at, take);
        at += take;
        if (got) *got = static_cast<int32>(take);
        return kResultOk;
    }
    tresult PLUGIN_API write(void*, int32, int32* n) override {
        if (n) *n = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(at) : static_cast<int64>(bytes.size());
        if (base + pos < 0 || base + pos > static_cast<int64>(bytes.size())) return kResultFalse;
        at = static_cast<size_t>(base + pos);
        if (result) *result = static_cast<int64>(at);
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos) *pos = static_cast<int64>(at);
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<uint8_t> bytes;
    size_t at;
    int32 chunk;
};

std::vector<ParamValue> controllerValues(Plugin& plugin) {
    std::vector<ParamValue> v;
    for (ParamID id = 1; id <= 87; ++id) v.push_back(plugin.controller->getParamNormalized(id));
    return v;
}
}  // namespace

// Both sides read a state from where the host's stream stands, in reads of
// any size, and take it whole or not at all: a shorter one changes nothing.
TEST_F(ProcessorTest, StatesAreTakenWholeFromWhereTheStreamStandsOrNotAtAll) {
    const auto before = plugin.state();
    ASSERT_EQ(plugin.syncController(), kResultOk);
    const auto controllerBefore = controllerValues(plugin);
    auto changed = before;
    for (int id : {1, 3, 12, 86, 87}) setStateValueAt(changed, static_cast<size_t>(offsetOf(id)), 1.0);
    for (size_t length = 0; length < changed.size(); ++length) {
        const std::vector<uint8_t> cut(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(plugin.setState(cut), kResultFalse) << length;
        ASSERT_EQ(plugin.controller->setComponentState(streamOf(cut)), kResultFalse) << length;
    }
    EXPECT_EQ(plugin.state(), before);
    EXPECT_EQ(controllerValues(plugin), controllerBefore);
    EXPECT_EQ(plugin.component->setState(nullptr), kResultFalse);
    EXPECT_EQ(plugin.component->getState(nullptr), kResultFalse);

    Plugin reference(module);
    ASSERT_EQ(reference.controller->setComponentState(streamOf(changed)), kResultOk);
    struct Delivery {
        const char* name;
        size_t offset;  // bytes of the host's own before the state
        int32 chunk;    // at most this many bytes a read
    };
    for (const Delivery& d : {Delivery{"at the start, whole", 0, 1 << 20}, Delivery{"after 16 bytes", 16, 1 << 20},
                              Delivery{"3 bytes a read", 0, 3}, Delivery{"after 16 bytes, 3 a read", 16, 3}}) {
        SCOPED_TRACE(d.name);
        ASSERT_EQ(plugin.setState(before), kResultOk);
        ASSERT_EQ(plugin.syncController(), kResultOk);
        std::vector<uint8_t> bytes(d.offset, 0x7F);
        bytes.insert(bytes.end(), changed.begin(), changed.end());
        TrickleStream toProcessor(bytes, d.offset, d.chunk), toController(bytes, d.offset, d.chunk);
        EXPECT_EQ(plugin.component->setState(&toProcessor), kResultOk);
        EXPECT_EQ(plugin.controller->setComponentState(&toController), kResultOk);
        EXPECT_EQ(plugin.state(), changed);
        EXPECT_EQ(controllerValues(plugin), controllerValues(reference));
    }
}

namespace {
// A stream that takes at most `room` bytes.
class FullStream : public IBStream {
public:
    explicit FullStream(int32 room) : room(room) {}
    tresult PLUGIN_API read(void*, int32, int32* n) override {
        if (n) *n = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void*, int32 bytes, int32* n) override {
        const int32 put = bytes < room ? bytes : room;
        room -= put;
        if (n) *n = put;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 room;
};
}  // namespace

TEST_F(ProcessorTest, FailedWritesAndReadsAreReported) {
    FullStream full(100);
    EXPECT_EQ(plugin.component->getState(&full), kResultFalse);
    FullStream unreadable(0);
    EXPECT_EQ(plugin.component->setState(&unreadable), kResultFalse);
    EXPECT_EQ(plugin.controller->setComponentState(&unreadable), kResultFalse);
}

// The nearest arrangement the plug-in runs (mono or stereo) is taken; the
// answer is true only when it is the one asked for.
TEST_F(ProcessorTest, BusArrangementsAnswerWhetherWhatWasAskedIsInForce) {
    plugin.stop();
    auto name = [&](BusDirection dir) {
        BusInfo info{};
        plugin.component->getBusInfo(kAudio, dir, 0, info);
        std::string s;
        for (size_t i = 0; info.name[i]; ++i) s.push_back(static_cast<char>(info.name[i]));
        return s + "/" + std::to_string(info.channelCount);
    };
    struct ArrangementCase {
        const char* name;
        SpeakerArrangement in, out;
        tresult result;
        const char *inBus, *outBus;  // in force afterwards
    };
    const ArrangementCase cases[] = {
        {"mono", SpeakerArr::kMono, SpeakerArr::kMono, kResultTrue, "Mono In/1", "Mono Out/1"},
        {"stereo", SpeakerArr::kStereo, SpeakerArr::kStereo, kResultTrue, "Stereo In/2", "Stereo Out/2"},
        {"mono to stereo", SpeakerArr::kMono, SpeakerArr::kStereo, kResultTrue, "Mono In/1", "Stereo Out/2"},
        {"5.1 in", SpeakerArr::k51, SpeakerArr::kStereo, kResultFalse, "Stereo In/2", "Stereo Out/2"},
        {"7.1", SpeakerArr::k71Cine, SpeakerArr::k71Cine, kResultFalse, "Stereo In/2", "Stereo Out/2"},
        {"empty in", SpeakerArr::kEmpty, SpeakerArr::kMono, kResultFalse, "Stereo In/2", "Mono Out/1"},
        {"every bit", ~SpeakerArrangement(0), SpeakerArr::kStereo, kResultFalse, "Stereo In/2", "Stereo Out/2"},
    };
    for (const ArrangementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plugin.arrange(c.in, c.out), c.result);
        EXPECT_EQ(name(kInput), c.inBus);
        EXPECT_EQ(name(kOutput), c.outBus);
        SpeakerArrangement in = 0, out = 0;
        ASSERT_EQ(plugin.processor->getBusArrangement(kInput, 0, in), kResultOk);
        ASSERT_EQ(plugin.processor->getBusArrangement(kOutput, 0, out), kResultOk);
        EXPECT_EQ(in == c.in && out == c.out, c.result == kResultTrue);
    }
    SpeakerArrangement ins[2] = {SpeakerArr::kMono, SpeakerArr::kStereo};
    SpeakerArrangement outs[1] = {SpeakerArr::kMono};
    EXPECT_EQ(plugin.processor->setBusArrangements(ins, 2, outs, 1), kResultFalse);
    EXPECT_EQ(name(kInput), "Mono In/1");  // the first one was taken
    EXPECT_EQ(name(kOutput), "Mono Out/1");
    EXPECT_EQ(plugin.processor->setBusArrangements(ins, 0, outs, 1), kResultFalse);
    EXPECT_EQ(plugin.processor->setBusArrangements(nullptr, 1, outs, 1), kResultFalse);
}

// A set-up the plug-in cannot run is refused; a refused rate gives silence
// (and no latency, as silence has none), a refused block size or sample size
// changes nothing.
TEST_F(ProcessorTest, SetUpsItCannotRunAreRefused) {
    struct SetupCase {
        const char* name;
        double rate;
        int32 sampleSize, maxBlock;
        tresult result;
        bool plays;  // afterwards
    };
    const SetupCase cases[] = {
        {"48 kHz", 48000.0, kSample32, kBlock, kResultOk, true},
        {"no sample a block", 48000.0, kSample32, 0, kResultFalse, true},
        {"a negative block", 48000.0, kSample32, -64, kResultFalse, true},
        {"an unknown sample size", 48000.0, 7, kBlock, kResultFalse, true},
        {"22.05 kHz", 22050.0, kSample32, kBlock, kResultFalse, false},
        {"not a number", std::nan(""), kSample32, kBlock, kResultFalse, false},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        plugin.stop();
        ASSERT_EQ(plugin.setup(48000.0, kSample32, kBlock), kResultOk);
        EXPECT_EQ(plugin.setup(c.rate, c.sampleSize, c.maxBlock), c.result);
        ASSERT_EQ(plugin.start(), kResultOk);
        AudioBlock<float> block(2, 2, kBlock);
        sine(block);
        EXPECT_EQ(plugin.process(block), kResultOk);
        EXPECT_EQ(block.outputPeak() > 0.0f, c.plays);
        EXPECT_EQ(plugin.processor->getLatencySamples() > 0, c.plays);
    }
}

// A block that cannot be served gives silence where it can be written, and
// says why; one that can be served, even on fewer channels, says so.
TEST_F(ProcessorTest, BlocksThatCannotBeServedAreSilentAndSayWhy) {
    struct BlockCase {
        const char* name;
        void (*spoil)(AudioBlock<float>&);
        tresult result;
    };
    const BlockCase cases[] = {
        {"a whole block", [](AudioBlock<float>&) {}, kResultOk},
        {"no samples", [](AudioBlock<float>& b) { b.data.numSamples = 0; }, kResultOk},
        {"a second channel missing",
         [](AudioBlock<float>& b) {
             b.inPtr[1] = nullptr;
             b.outPtr[1] = nullptr;
         },
         kResultOk},
        {"one channel each",
         [](AudioBlock<float>& b) {
             b.inBus.numChannels = 1;
             b.outBus.numChannels = 1;
         },
         kResultOk},
        {"a negative count", [](AudioBlock<float>& b) { b.data.numSamples = -5; }, kInvalidArgument},
        {"an unknown sample size", [](AudioBlock<float>& b) { b.data.symbolicSampleSize = 5; }, kInvalidArgument},
        {"no first input channel", [](AudioBlock<float>& b) { b.inPtr[0] = nullptr; }, kInvalidArgument},
        {"no input bus",
         [](AudioBlock<float>& b) {
             b.data.numInputs = 0;
             b.data.inputs = nullptr;
         },
         kInvalidArgument},
        {"no output bus",
         [](AudioBlock<float>& b) {
             b.data.numOutputs = 0;
             b.data.outputs = nullptr;
         },
         kInvalidArgument},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioBlock<float> block(2, 2, kBlock);
        sine(block);
        block.out[0][0] = 5.0f;
        c.spoil(block);
        EXPECT_EQ(plugin.process(block), c.result);
        EXPECT_TRUE(block.outputIsFinite());
        // What cannot be served is silent, where the samples' type is known.
        if (c.result != kResultOk && block.data.outputs && block.data.numSamples > 0 &&
            block.data.symbolicSampleSize == kSample32) {
            EXPECT_EQ(block.outputPeak(), 0.0f);
        }
    }
    AudioBlock<double> doubles(2, 2, kBlock);  // after a float set-up
    doubles.out[0][0] = 1.0;
    EXPECT_EQ(plugin.process(doubles), kInvalidArgument);
    EXPECT_EQ(doubles.outputPeak(), 0.0);
    plugin.stop();
    AudioBlock<float> block(2, 2, kBlock);
    sine(block);
    block.out[0][0] = 5.0f;
    EXPECT_EQ(plugin.process(block), kNotInitialized);  // not active
    EXPECT_EQ(block.outputPeak(), 0.0f);
}

TEST_F(ProcessorTest, SampleSizesRatesAndTail) {
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(plugin.processor->getTailSamples(), 8192u);
    FUnknownPtr<IProcessContextRequirements> requirements(plugin.processor);
    ASSERT_TRUE(requirements);
    EXPECT_EQ(requirements->getProcessContextRequirements(), IProcessContextRequirements::kNeedSystemTime);
    plugin.stop();
    EXPECT_EQ(plugin.setup(44100.7), kResultOk);
    EXPECT_EQ(plugin.setup(22050.0), kResultFalse);
    EXPECT_EQ(plugin.setup(std::nan("")), kResultFalse);
    EXPECT_EQ(plugin.setup(1e300), kResultFalse);
    ASSERT_EQ(plugin.start(), kResultOk);
    AudioBlock<float> block(2, 2, kBlock);
    sine(block);
    block.out[0][0] = block.out[1][7] = 99.0f;
    EXPECT_EQ(plugin.process(block), kResultOk);
    EXPECT_EQ(block.outputPeak(), 0.0f);
    EXPECT_EQ(block.outBus.silenceFlags, 3u);
    EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);  // silence has none
    EXPECT_EQ(plugin.processor->getTailSamples(), 8192u);
    plugin.stop();
    EXPECT_EQ(plugin.setup(48000.0), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    plugin.process(block);
    EXPECT_GT(block.outputPeak(), 0.0f);
}

TEST_F(ProcessorTest, LatencyFollowsSettings) {
    std::vector<uint32> latency;
    for (int u = 0; u < 4; ++u) {
        change(4, u / 3.0);
        latency.push_back(plugin.processor->getLatencySamples());
    }
    change(85, 1.0);  // linear phase
    const uint32 linear = plugin.processor->getLatencySamples();
    EXPECT_GE(linear, latency[3]);
    EXPECT_GT(linear, 0u);
    change(86, 0.0);  // no latency notification
    EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);
    change(86, 1.0);
    EXPECT_EQ(plugin.processor->getLatencySamples(), linear);
    change(1, 1.0);  // bypass
    EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);
    EXPECT_EQ(plugin.processor->getTailSamples(), 8192u);
}

TEST_F(ProcessorTest, SilentInputWithIdleChainGivesFlaggedSilence) {
    AudioBlock<float> block(2, 2, kBlock);
    block.out[0][3] = 1.0f;
    plugin.process(block);
    EXPECT_EQ(block.outputPeak(), 0.0f);
    EXPECT_EQ(block.outBus.silenceFlags, 3u);
    // Input source "Left": a loud right channel does not count.
    change(3, 0.0);
    block.generate([](int32 c, int32) { return c == 1 ? 0.5f : 0.0f; });
    plugin.process(block);
    EXPECT_EQ(block.outputPeak(), 0.0f);
    EXPECT_EQ(block.outBus.silenceFlags, 3u);
}

TEST_F(ProcessorTest, SoundRunsTheChain) {
    AudioBlock<float> block(2, 2, kBlock);
    sine(block);
    for (int i = 0; i < 20; ++i) plugin.process(block);
    EXPECT_GT(block.outputPeak(), 0.0f);
    EXPECT_TRUE(block.outputIsFinite());
    EXPECT_EQ(block.outBus.silenceFlags, 0u);
}

TEST_F(ProcessorTest, BypassPassesTheInputThrough) {
    plugin.stop();
    ASSERT_EQ(plugin.arrange(SpeakerArr::kMono, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(plugin.start(), kResultOk);
    ParameterChanges changes;
    changes.add(1, 1.0);
    AudioBlock<float> block(1, 2, kBlock);
    sine(block);
    plugin.run(block, 20, &changes);  // well past the change fade
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_NEAR(block.out[0][static_cast<size_t>(i)], block.in[0][static_cast<size_t>(i)], 1e-6) << i;
        ASSERT_NEAR(block.out[1][static_cast<size_t>(i)], block.in[0][static_cast<size_t>(i)], 1e-6) << i;
    }
    EXPECT_EQ(block.outBus.silenceFlags, 0u);
    block.fillInput(0.0f);
    plugin.process(block);
    EXPECT_EQ(block.outBus.silenceFlags, 3u);  // what was written is silent
}

// Bypassed, and while the bypass fades in, a sample that is not a finite
// number comes out as 0 and every other sample comes out bit for bit.
TEST_F(ProcessorTest, BypassMapsNonFiniteSamplesToZero) {
    ParameterChanges changes;
    changes.add(1, 1.0);
    AudioBlock<float> block(2, 2, kBlock);
    sine(block);
    auto spoil = [&](AudioBlock<float>& b) {
        b.in[0][3] = std::nanf("");
        b.in[0][100] = INFINITY;
        b.in[1][7] = -INFINITY;
        b.in[1][200] = -std::nanf("");
    };
    spoil(block);
    plugin.process(block, &changes);  // the fade towards the bypass begins
    EXPECT_TRUE(block.outputIsFinite());
    for (int i = 0; i < 20; ++i) {
        sine(block);
        spoil(block);
        plugin.process(block);
        ASSERT_TRUE(block.outputIsFinite()) << i;
    }
    // Past the fade: the input itself, the bad samples as 0.
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < static_cast<size_t>(kBlock); ++i) {
            const float x = block.in[c][i];
            const float want = std::isfinite(x) ? x : 0.0f;
            ASSERT_EQ(block.out[c][i], want) << c << " " << i;
        }
    }
}

// Settings restored, or changed in the first block, while nothing has been
// heard since activation take effect at once: the output is that of an
// instance that held those settings before it was activated, with no dip of
// the change fade.
TEST_F(ProcessorTest, SettingsBeforeTheFirstBlockApplyWithoutTheFade) {
    std::vector<uint8_t> restored = plugin.state();
    setStateValueAt(restored, static_cast<size_t>(offsetOf(4)), 0.0);   // "Up Sampling" "Off"
    setStateValueAt(restored, static_cast<size_t>(offsetOf(85)), 1.0);  // linear phase
    setStateValueAt(restored, static_cast<size_t>(offsetOf(3)), 1.0);   // input source Right

    // The reference: the settings are there before activation.
    Plugin reference(module);
    ASSERT_EQ(reference.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(reference.setState(restored), kResultOk);
    ASSERT_EQ(reference.setup(48000.0, kSample32, kBlock), kResultOk);
    ASSERT_EQ(reference.start(), kResultOk);

    // Restored after activation, before the first block.
    ASSERT_EQ(plugin.setState(restored), kResultOk);
    // Changed in the first block of another activated instance.
    Plugin changed(module);
    ASSERT_EQ(changed.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(changed.setup(48000.0, kSample32, kBlock), kResultOk);
    ASSERT_EQ(changed.start(), kResultOk);
    ParameterChanges first;
    first.add(4, 0.0);
    first.add(85, 1.0);
    first.add(3, 1.0 / 3.0);

    AudioBlock<float> want(2, 2, kBlock), got(2, 2, kBlock), gotChanged(2, 2, kBlock);
    for (int b = 0; b < 8; ++b) {
        for (auto* block : {&want, &got, &gotChanged}) sine(*block);
        reference.process(want);
        plugin.process(got);
        changed.process(gotChanged, b == 0 ? &first : nullptr);
        ASSERT_GT(want.outputPeak(), 0.0f);
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = 0; i < static_cast<size_t>(kBlock); ++i) {
                ASSERT_EQ(got.out[c][i], want.out[c][i]) << "block " << b << ", " << c << " " << i;
                ASSERT_EQ(gotChanged.out[c][i], want.out[c][i]) << "block " << b << ", " << c << " " << i;
            }
        }
    }
    // Once audio runs, a change goes under the fade again: the output dips.
    ParameterChanges later;
    later.add(4, 2.0 / 3.0);
    sine(got);
    plugin.process(got, &later);
    float tailPeak = 0.0f;
    for (size_t i = kBlock - 16; i < static_cast<size_t>(kBlock); ++i) tailPeak = std::max(tailPeak, std::fabs(got.out[0][i]));
    EXPECT_LT(tailPeak, 0.5f * want.outputPeak());
}

TEST_F(ProcessorTest, FloatAndDoubleAgree) {
    Plugin wide(module);
    ASSERT_EQ(wide.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(wide.setup(48000.0, kSample64, kBlock), kResultOk);
    ASSERT_EQ(wide.start(), kResultOk);
    AudioBlock<float> narrow(2, 2, kBlock);
    AudioBlock<double> precise(2, 2, kBlock);
    sine(narrow);
    sine(precise);
    for (int b = 0; b < 12; ++b) {
        plugin.process(narrow);
        wide.process(precise);
    }
    const double peak = precise.outputPeak();
    ASSERT_GT(peak, 0.0);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < static_cast<size_t>(kBlock); ++i)
            ASSERT_NEAR(narrow.out[c][i], precise.out[c][i], 2e-3 * peak) << c << " " << i;
}

TEST_F(ProcessorTest, BadBlocksNeverCrash) {
    AudioBlock<float> block(2, 2, kBlock);
    sine(block);
    // Not-a-number and huge samples.
    block.in[0][10] = std::nanf("");
    block.in[1][20] = 1e30f;
    block.in[0][30] = INFINITY;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(plugin.process(block), kResultOk);
    EXPECT_TRUE(block.outputIsFinite());

    // A block of no samples, and one larger than the set-up promised.
    block.data.numSamples = 0;
    EXPECT_EQ(plugin.process(block), kResultOk);
    AudioBlock<float> big(2, 2, 3 * kBlock + 17);
    sine(big);
    EXPECT_EQ(plugin.process(big), kResultOk);
    EXPECT_TRUE(big.outputIsFinite());
    EXPECT_GT(big.outputPeak(), 0.0f);

    // More output channels than arranged carry silence.
    AudioBlock<float> extra(2, 3, kBlock);
    sine(extra);
    extra.out[2][5] = 3.0f;
    EXPECT_EQ(plugin.process(extra), kResultOk);
    EXPECT_EQ(extra.out[2][5], 0.0f);
    EXPECT_TRUE((extra.outBus.silenceFlags & 4u) != 0);
}

TEST_F(ProcessorTest, UnknownIdsAndValuesOutsideTheRange) {
    ParameterChanges changes;
    changes.add(0x72657374, 1.0);  // 'rest'
    changes.add(9999, 1.0);
    changes.add(3, 7.0);
    changes.add(6, std::nan(""));
    changes.add(kPrst, 8.0 / 23.0);  // an "Empty" program
    AudioBlock<float> block(2, 2, kBlock);
    const auto before = plugin.state();
    plugin.process(block, &changes);
    auto s = plugin.state();
    EXPECT_EQ(stored(s, 3), 3.0);
    EXPECT_EQ(stored(s, 6), stored(before, 6));
    for (int id = 1; id <= 87; ++id) {
        if (id == 3) continue;
        EXPECT_EQ(stored(s, id), stored(before, id)) << id;
    }
}

TEST_F(ProcessorTest, PresetProgramLoadsTheRowOnTheProcessorSide) {
    change(6, 0.8);
    change(86, 0.0);
    change(kPrst, 4.0 / 23.0);
    auto s = plugin.state();
    EXPECT_EQ(stored(s, 12), 6.0);
    EXPECT_EQ(stored(s, 13), 0.0);
    EXPECT_EQ(stored(s, 17), 6.5);
    EXPECT_DOUBLE_EQ(stored(s, 6), 15.0);  // "Input" untouched
    EXPECT_EQ(stored(s, 86), 0.0);         // settings untouched
    change(kPrst, 1.0 / 23.0);
    s = plugin.state();
    for (int id = 1; id < 80; ++id) {
        if (id == 6) continue;
        EXPECT_EQ(stored(s, id), parameterDefinitions[static_cast<size_t>(id)].defaultValue) << id;
    }
}

TEST_F(ProcessorTest, ClearBeforeAnySetUp) {
    Plugin fresh(module);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh.controller->setParamNormalized(0x72657374, 1.0), kResultOk);
    EXPECT_EQ(fresh.toProcessor->count("Clear"), 1);
    AudioBlock<float> block(2, 2, kBlock);
    block.out[0][0] = 1.0f;
    EXPECT_EQ(fresh.process(block), kNotInitialized);  // not set up: silence
    EXPECT_EQ(block.outputPeak(), 0.0f);
}

namespace {
// Plays sound, then one silent block; returns that block's output peak.
// Blocks of `samples` at 48 kHz, the host clock stepping by their length.
float tailAfterSound(Plugin& plugin, bool clear, int64 jumpAtSilence, int32 samples = kBlock) {
    AudioBlock<float> block(2, 2, samples);
    sine(block);
    ProcessContext context{};
    int64 time = 5000000000000;  // nanoseconds
    const int64 step = int64(samples) * 1000000000 / 48000;
    for (int i = 0; i < 20; ++i) {
        context.systemTime = time += step;
        plugin.process(block, nullptr, &context);
    }
    if (clear) plugin.controller->setParamNormalized(0x72657374, 1.0);
    block.fillInput(0.0f);
    context.systemTime = time += step + jumpAtSilence;
    plugin.process(block, nullptr, &context);
    return block.outputPeak();
}
}  // namespace

TEST_F(ProcessorTest, TheChainRingsOnUnlessCleared) {
    change(11, 1.0);  // plenty of ambience
    EXPECT_GT(tailAfterSound(plugin, false, 0), 0.0f);
    EXPECT_EQ(tailAfterSound(plugin, true, 0), 0.0f);
}

// Hosts send blocks without samples to hand over parameter changes; such a
// block applies them and leaves the chain ringing.
TEST_F(ProcessorTest, ABlockWithoutSamplesKeepsTheChainRinging) {
    change(11, 1.0);
    AudioBlock<float> block(2, 2, kBlock);
    sine(block);
    for (int i = 0; i < 20; ++i) plugin.process(block);
    AudioBlock<float> empty(2, 2, 0);
    ParameterChanges changes;
    changes.add(7, 0.5 + 6.0 / 50.0);  // output +6 dB
    EXPECT_EQ(plugin.process(empty, &changes), kResultOk);
    EXPECT_DOUBLE_EQ(stored(plugin.state(), 7), 6.0);
    block.fillInput(0.0f);
    plugin.process(block);
    EXPECT_GT(block.outputPeak(), 0.0f);
}

TEST_F(ProcessorTest, HostClockGapClearsWhenAsked) {
    change(11, 1.0);
    EXPECT_GT(tailAfterSound(plugin, false, 150000000), 0.0f);  // the setting is off
    change(87, 1.0);
    const float paused = tailAfterSound(plugin, false, 50000000);  // a short pause
    EXPECT_GT(paused, 0.0f);
    // After a gap the chain's memories (cabinet, ambience) are cleared; what
    // is left is the amp's own decay over the first samples of the block.
    EXPECT_LT(tailAfterSound(plugin, false, 150000000), 0.1f * paused);
    // Blocks of 125 ms, larger than the set-up promised: their steady steps
    // are no gap.
    EXPECT_GT(tailAfterSound(plugin, false, 0, 6000), 0.0f);
}

TEST_F(ProcessorTest, WithoutArrangementTheBusesAreStereo) {
    Plugin fresh(module);
    ASSERT_TRUE(fresh.ok());
    ASSERT_EQ(fresh.setup(48000.0, kSample32, kBlock), kResultOk);
    ASSERT_EQ(fresh.start(), kResultOk);
    ParameterChanges changes;
    changes.add(3, 1.0 / 3.0);  // "Right"
    AudioBlock<float> block(2, 2, kBlock);
    block.generate([](int32 c, int32 i) { return c == 1 ? 0.3f * std::sin(0.05f * static_cast<float>(i)) : 0.0f; });
    fresh.run(block, 10, &changes);
    for (size_t c = 0; c < 2; ++c) {
        float peak = 0.0f;
        for (float v : block.out[c]) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.01f) << c;
    }
}

TEST_F(ProcessorTest, MonoInputIsTheSourceWhateverTheSetting) {
    plugin.stop();
    ASSERT_EQ(plugin.arrange(SpeakerArr::kMono, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(plugin.start(), kResultOk);
    change(3, 1.0 / 3.0);  // "Right"
    AudioBlock<float> block(1, 2, kBlock);
    plugin.process(block);
    EXPECT_EQ(block.outBus.silenceFlags, 3u);
    sine(block);
    for (int i = 0; i < 10; ++i) plugin.process(block);
    EXPECT_GT(block.outputPeak(), 0.01f);
    EXPECT_EQ(block.outBus.silenceFlags, 0u);
}

namespace {

// The message "Setting" as a host forwards it; an attribute left out when empty.
IPtr<IMessage> settingMessage(Plugin& plugin, std::optional<int64> id, std::optional<double> value) {
    IPtr<IMessage> message = plugin.createMessage("Setting");
    if (!message) return message;
    if (id) message->getAttributes()->setInt("Id", *id);
    if (value) message->getAttributes()->setFloat("Value", *value);
    return message;
}

}  // namespace

// A setting the controller sends beside its edit: taken at once, on the
// user-interface thread; anything but a setting's own entry is refused and
// changes nothing.
TEST_F(ProcessorTest, SettingMessagesTakeTheSettingsEntriesOnly) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<int64> id;
        std::optional<double> value;
    } refused[] = {
        {79, 1.0},  {88, 0.0},   {-1, 0.0},  {0, 0.0},   {0x72657374, 1.0}, {int64(1) << 40 | 82, 2.0},
        {82, 5.0},  {82, -1.0},  {82, 1.5},  {81, 0.25}, {85, 2.0},         {81, nan},
        {81, inf},  {81, -inf},  {std::nullopt, 1.0},    {85, std::nullopt},
    };
    const auto before = plugin.state();
    for (const auto& m : refused) {
        IPtr<IMessage> message = settingMessage(plugin, m.id, m.value);
        ASSERT_TRUE(message);
        EXPECT_EQ(plugin.processorPoint->notify(message), kInvalidArgument)
            << (m.id ? *m.id : -999) << " = " << (m.value ? *m.value : -999.0);
    }
    EXPECT_EQ(plugin.state(), before);

    for (int64 id = 80; id <= 87; ++id) {
        const double entry = parameterDefinitions[static_cast<size_t>(id)].maxValue - stored(before, static_cast<int>(id));
        EXPECT_EQ(plugin.processorPoint->notify(settingMessage(plugin, id, entry)), kResultOk) << id;
        EXPECT_EQ(stored(plugin.state(), static_cast<int>(id)), entry) << id;
    }
    EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);  // notification turned off
}

// The same setting by message and by the host's edit, in either order, acts
// as once: the same state, latency and sound as the message alone.
TEST_F(ProcessorTest, SettingByMessageAndByTheHostActsOnce) {
    struct Run {
        std::vector<uint8_t> state;
        uint32 latency;
        std::vector<float> out;
    };
    auto play = [this](int order) {
        Plugin p(module);
        EXPECT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        EXPECT_EQ(p.setup(48000.0, kSample32, kBlock), kResultOk);
        EXPECT_EQ(p.start(), kResultOk);
        AudioBlock<float> block(2, 2, kBlock);
        sine(block);
        Run r;
        for (int b = 0; b < 24; ++b) {
            ParameterChanges changes;
            if (b == 8) {
                if (order != 2) p.processorPoint->notify(settingMessage(p, 85, 1.0));  // linear phase
                if (order != 0) changes.add(85, 1.0);
            }
            p.process(block, &changes);
            if (b == 8 && order == 2) p.processorPoint->notify(settingMessage(p, 85, 1.0));
            r.out.insert(r.out.end(), block.out[0].begin(), block.out[0].end());
        }
        r.state = p.state();
        r.latency = p.processor->getLatencySamples();
        return r;
    };
    const Run message = play(0), messageThenHost = play(1), hostThenMessage = play(2);
    EXPECT_EQ(stored(message.state, 85), 1.0);
    EXPECT_GT(message.latency, 20u);
    for (const Run* r : {&messageThenHost, &hostThenMessage}) {
        EXPECT_EQ(r->state, message.state);
        EXPECT_EQ(r->latency, message.latency);
        EXPECT_EQ(r->out, message.out);
    }
}

// What the processor applies on its own goes out in a block's output
// parameter changes, as the controller would give the value (the same
// double): a program's values (all of them, changed or not, in the block
// that applies it), a restored state's changed values and a setting's
// message (in the next block); what the block's own input changes brought,
// and a restore that changes nothing, do not.
TEST_F(ProcessorTest, WhatItAppliesOnItsOwnGoesOutInTheBlock) {
    AudioBlock<float> block(2, 2, kBlock);
    ParameterChanges out;
    auto run = [&](IParameterChanges* in) {
        out.clear();
        block.data.inputParameterChanges = in;
        block.data.outputParameterChanges = &out;
        EXPECT_EQ(plugin.processor->process(block.data), kResultOk);
        block.data.outputParameterChanges = nullptr;
        std::map<ParamID, ParamValue> sent;
        for (int32 q = 0; q < out.getParameterCount(); ++q) {
            IParamValueQueue* queue = out.getParameterData(q);
            int32 offset = -1;
            ParamValue value = -1.0;
            EXPECT_EQ(queue->getPoint(queue->getPointCount() - 1, offset, value), kResultOk);
            EXPECT_EQ(offset, 0);
            sent[queue->getParameterId()] = value;
        }
        return sent;
    };
    auto normalized = [&](int id) {
        return plugin.controller->plainParamToNormalized(static_cast<ParamID>(id), stored(plugin.state(), id));
    };
    EXPECT_TRUE(run(nullptr).empty());

    // A program with BASS in the same block: the program first, BASS the host's.
    ParameterChanges in;
    in.add(15, 0.9);
    in.add(kPrst, 4.0 / 23.0);  // "1959RR"
    std::map<ParamID, ParamValue> sent = run(&in);
    EXPECT_EQ(stored(plugin.state(), 15), 9.0);
    EXPECT_EQ(sent.count(15), 0u);
    EXPECT_EQ(sent.count(kPrst), 0u);
    size_t programValues = 0;
    for (int id = 1; id < 80; ++id) {
        if (parameterDefinitions[static_cast<size_t>(id)].notAvailable || id == 6 || id == 15) {
            EXPECT_EQ(sent.count(static_cast<ParamID>(id)), 0u) << id;
            continue;
        }
        ASSERT_EQ(sent.count(static_cast<ParamID>(id)), 1u) << id;
        EXPECT_EQ(sent[static_cast<ParamID>(id)], normalized(id)) << id;
        ++programValues;
    }
    EXPECT_GT(programValues, 50u);
    EXPECT_TRUE(run(nullptr).empty()) << "told once";

    // A restore: its changed values, in the next block; the same state again: none.
    std::vector<uint8_t> restored = plugin.state();
    setStateValueAt(restored, static_cast<size_t>(offsetOf(16)), 7.5);
    setStateValueAt(restored, static_cast<size_t>(offsetOf(85)), 1.0);
    ASSERT_EQ(plugin.setState(restored), kResultOk);
    sent = run(nullptr);
    EXPECT_EQ(sent, (std::map<ParamID, ParamValue>{{16, 0.75}, {85, 1.0}}));
    ASSERT_EQ(plugin.setState(restored), kResultOk);
    EXPECT_TRUE(run(nullptr).empty());

    // A setting's message; the host then sends the same value itself: once.
    ASSERT_EQ(plugin.processorPoint->notify(settingMessage(plugin, 82, 3.0)), kResultOk);
    ParameterChanges zoom;
    zoom.add(82, 0.75);
    EXPECT_TRUE(run(&zoom).empty()) << "the host sent it: it knows it";
    ASSERT_EQ(plugin.processorPoint->notify(settingMessage(plugin, 82, 1.0)), kResultOk);
    EXPECT_EQ(run(nullptr), (std::map<ParamID, ParamValue>{{82, 0.25}}));

    // A host that passes no place for them: nothing goes out, and nothing
    // waits for a later block.
    ASSERT_EQ(plugin.processorPoint->notify(settingMessage(plugin, 82, 2.0)), kResultOk);
    block.data.inputParameterChanges = nullptr;
    EXPECT_EQ(plugin.processor->process(block.data), kResultOk);
    EXPECT_TRUE(run(nullptr).empty());
}
