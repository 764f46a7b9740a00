// The same input gives the same output: the plug-in starts from the rest of
// its whole chain, every reset returns it there, and silence leaves it there.
// Through the processor's own block handling, as the hosts that render
// offline drive it (a reset before each render: processing off, deactivate,
// activate, processing on), for every factory preset, float and double, at
// 44.1, 48 and 96 kHz, with up-sampling "Off", the default and the highest:
//   - a note, a reset, the note again: the second render is the first one;
//   - a note, and an impulse, after 1000 silent samples, in blocks of 1, 7,
//     64, 1000 and 2048 samples: the same output whatever the blocks (and at
//     44.1 and 48 kHz the note is the fresh render, delayed);
//   - loud noise, a reset, then silence: exact zeros.
// And a change made while the chain rests (in the first block after the
// activation: a ramped knob, a setting that settles, a structural setting, a
// factory preset; or a state restored before it) lands at rest on the new
// settings: whatever the blocks and wherever the sound starts, the render is
// a new instance's with those settings, and every sample before the sound is
// exactly 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/ComponentState.h"
#include "core/FactoryPresets.h"
#include "sdk/ModuleHook.h"
#include "support/CaseNames.h"
#include "support/Signals.h"
#include "support/TestHost.h"

using namespace TestHost;

namespace {

struct RestCase {
    int preset;  // factory preset row, 1..7
    double rate;
    int upSampling;  // "Up Sampling" list index
};

constexpr int32 kLength = 4096;   // samples of one render
constexpr int32 kLeadIn = 1000;   // silent samples before the sound
constexpr int32 kMaxBlock = 2048;
constexpr int32 kBlockSizes[] = {1, 7, 64, 1000, 2048};

// A plucked note at about -6 dBFS peak: two partials that decay.
double note(int32 i, double rate) {
    const double t = static_cast<double>(i) / rate;
    return 0.5 * std::exp(-t / 0.3) * (std::sin(2.0 * M_PI * 110.0 * t + 0.5) + 0.5 * std::sin(2.0 * M_PI * 220.0 * t + 1.0));
}

std::vector<double> noteSignal(double rate, int32 lead = 0, int32 length = kLength) {
    std::vector<double> x(static_cast<size_t>(lead + length), 0.0);
    for (int32 i = 0; i < length; ++i) x[static_cast<size_t>(lead + i)] = note(i, rate);
    return x;
}

std::vector<double> impulseSignal(int32 lead, int32 length = kLength) {
    std::vector<double> x(static_cast<size_t>(lead + length), 0.0);
    x[static_cast<size_t>(lead)] = 0.5;
    return x;
}

// A component state: the preset's row (none for "No Preset") with one plain
// value set (none for an id of -1), the rest at the defaults.
std::vector<uint8_t> stateWith(int preset, int32 id = -1, double value = 0.0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(Tolmer::kStateSize), 0);
    const Tolmer::FactoryPresetRow& row = Tolmer::factoryPresetTable()[static_cast<size_t>(preset)];
    for (int32 i = Tolmer::kFirstStateId; i <= Tolmer::kLastStateId; ++i) {
        double v = Tolmer::parameterDefinitions[static_cast<size_t>(i)].defaultValue;
        if (preset > 0 && i < Tolmer::kNumPresetColumns && Tolmer::isPresetLoadedId(i)) v = row[static_cast<size_t>(i)];
        if (i == id) v = value;
        std::memcpy(bytes.data() + Tolmer::kStateReservedBytes + (i - 1) * Tolmer::kStateValueBytes, &v, sizeof v);
    }
    return bytes;
}

// The component state of the case: the preset's row with the case's
// up-sampling, the rest at the defaults.
std::vector<uint8_t> caseState(const RestCase& c) { return stateWith(c.preset, Tolmer::kParamUpSampling, c.upSampling); }

// One plug-in set up for a case as a host loads it: the state, the buses,
// the rate and block size, then activation and processing.
template <typename T>
class CaseHost {
public:
    CaseHost(IPluginFactory* factory, const RestCase& c, int32 maxBlock)
        : CaseHost(factory, caseState(c), c.rate, maxBlock) {}
    CaseHost(IPluginFactory* factory, const std::vector<uint8_t>& state, double rate, int32 maxBlock)
        : plugin(factory), block(2, 2, maxBlock), maxBlock(maxBlock) {
        ok = plugin.ok() && plugin.setState(state) == kResultOk &&
             plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) == kResultTrue &&
             plugin.setup(rate, sizeof(T) == 8 ? kSample64 : kSample32, maxBlock) == kResultOk &&
             plugin.start() == kResultOk;
    }
    ~CaseHost() { plugin.stop(); }

    // The reset of a host before each render.
    void reset() {
        plugin.stop();
        ok = ok && plugin.start() == kResultOk;
    }

    // Both output channels, one after the other, of the input on both input
    // channels (or `right` on the right one) in blocks of `size` samples;
    // the block that holds sample `changeAt` hands `changes`.
    std::vector<double> render(const std::vector<double>& input, int32 size, IParameterChanges* changes = nullptr,
                               size_t changeAt = 0, const std::vector<double>* right = nullptr) {
        std::vector<double> out(2 * input.size());
        for (size_t pos = 0; pos < input.size(); pos += static_cast<size_t>(size)) {
            const int32 n = static_cast<int32>(std::min<size_t>(static_cast<size_t>(size), input.size() - pos));
            for (int32 ch = 0; ch < 2; ++ch) {
                const std::vector<double>& x = ch == 1 && right != nullptr ? *right : input;
                for (int32 i = 0; i < n; ++i) block.in[ch][i] = static_cast<T>(x[pos + static_cast<size_t>(i)]);
            }
            block.data.numSamples = n;
            const bool handsChanges = changeAt >= pos && changeAt < pos + static_cast<size_t>(n);
            ok = ok && plugin.process(block, handsChanges ? changes : nullptr) == kResultOk;
            for (int32 ch = 0; ch < 2; ++ch)
                for (int32 i = 0; i < n; ++i)
                    out[static_cast<size_t>(ch) * input.size() + pos + static_cast<size_t>(i)] = block.out[ch][i];
        }
        block.data.numSamples = maxBlock;
        return out;
    }

    Plugin plugin;
    AudioBlock<T> block;
    int32 maxBlock;
    bool ok = false;
};

// How many samples of a stereo render (its channels one after the other)
// are not exactly zero in the first `lead` of each channel.
size_t soundBefore(const std::vector<double>& render, int32 lead) {
    const size_t frames = render.size() / 2;
    size_t early = 0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < static_cast<size_t>(lead); ++i) early += render[ch * frames + i] != 0.0;
    return early;
}

// The difference of a render from a reference, relative to the reference, in
// dB; `lead` samples of each channel of the render are silence before it.
double differenceDb(const std::vector<double>& render, const std::vector<double>& reference, int32 lead = 0) {
    const size_t n = reference.size() / 2;
    const size_t m = render.size() / 2;
    double error = 0.0, energy = 0.0;
    for (size_t ch = 0; ch < 2; ++ch) {
        for (size_t i = 0; i < static_cast<size_t>(lead); ++i) error += render[ch * m + i] * render[ch * m + i];
        for (size_t i = 0; i < n; ++i) {
            const double d = render[ch * m + static_cast<size_t>(lead) + i] - reference[ch * n + i];
            error += d * d;
            energy += reference[ch * n + i] * reference[ch * n + i];
        }
    }
    if (error == 0.0) return -400.0;
    return energy > 0.0 ? 10.0 * std::log10(error / energy) : 400.0;
}

class RestState : public ::testing::TestWithParam<RestCase> {
protected:
    template <typename T>
    void check(double limitDb) {
        const RestCase& c = GetParam();
        IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
        struct BlockRender {
            int32 size;
            std::vector<double> note, impulse;
        };
        std::vector<BlockRender> renders;
        const std::vector<double> noteIn = noteSignal(c.rate);

        CaseHost<T> host(factory.get(), c, kMaxBlock);
        ASSERT_TRUE(host.ok);
        const std::vector<double> fresh = host.render(noteIn, kMaxBlock);
        host.reset();
        const std::vector<double> again = host.render(noteIn, kMaxBlock);
        EXPECT_LT(differenceDb(again, fresh), limitDb) << "a note after a reset";

        host.render(Tolmer::test::noise<double>(kMaxBlock, 7u, 0.9), kMaxBlock);
        host.reset();
        const std::vector<double> after = host.render(std::vector<double>(kMaxBlock, 0.0), kMaxBlock);
        size_t nonZero = 0;
        for (double v : after) nonZero += v != 0.0;
        EXPECT_EQ(nonZero, 0u) << "silence after loud noise and a reset";
        ASSERT_TRUE(host.ok);

        // The silence before the sound: in blocks of 2048 it runs through
        // the chain with the sound, in shorter ones it is skipped; the same
        // output either way.
        std::vector<double> noteAfter, impulseAfter;
        for (const int32 size : kBlockSizes) {
            CaseHost<T> blocks(factory.get(), c, size);
            ASSERT_TRUE(blocks.ok);
            const std::vector<double> n = blocks.render(noteSignal(c.rate, kLeadIn), size);
            blocks.reset();
            const std::vector<double> i = blocks.render(impulseSignal(kLeadIn), size);
            ASSERT_TRUE(blocks.ok);
            if (size == kMaxBlock) {
                noteAfter = n;
                impulseAfter = i;
            }
            renders.push_back({size, n, i});
        }
        for (const BlockRender& r : renders) {
            EXPECT_LT(differenceDb(r.note, noteAfter), limitDb) << "a note after silence, blocks of " << r.size;
            EXPECT_LT(differenceDb(r.impulse, impulseAfter), limitDb) << "an impulse after silence, blocks of " << r.size;
        }
        // At the rates whose resampling grids and cabinet cycle the lead
        // fills whole, the note after the silence is the fresh one, delayed.
        if (c.rate < 96000.0) {
            EXPECT_LT(differenceDb(noteAfter, fresh, kLeadIn), limitDb) << "a note after silence";
        }
    }
};

TEST_P(RestState, Float) { check<float>(-100.0); }
TEST_P(RestState, Double) { check<double>(-120.0); }

std::vector<RestCase> cases() {
    std::vector<RestCase> out;
    for (int preset = 1; preset < Tolmer::kNumFactoryPresets; ++preset)
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const int up : {0, 2, 3}) out.push_back({preset, rate, up});
    return out;
}

INSTANTIATE_TEST_SUITE_P(PresetsRatesUpSampling, RestState, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<RestCase>& info) {
                             return caseName(std::string(Tolmer::factoryPresetNames[static_cast<size_t>(info.param.preset)]) +
                                             "_" + std::to_string(static_cast<int>(info.param.rate)) + "_up" +
                                             std::to_string(info.param.upSampling));
                         });

// --- A change while the chain rests -------------------------------------------

// What the first block hands: a parameter's normalized value (kParamFactoryPreset
// for a factory preset, by its index), and the plain value a new instance
// is given instead; or, for kRestoredState, the state of a factory preset
// restored just before the first block.
constexpr int32 kRestoredState = -1;
struct RestChange {
    const char* name;
    int32 id;
    double plain;  // the preset's index for kParamFactoryPreset and kRestoredState
};

constexpr RestChange kRestChanges[] = {
    {"Input_plus10dB", Tolmer::kParamInput, 10.0},  // a ramped knob (0 dB before)
    {"R21_5", Tolmer::kParamR21, 5.0},              // a setting that settles (6 before)
    {"UpSamplingOff", Tolmer::kParamUpSampling, 0.0},  // a structural setting
    {"Preset_1959SLP", Tolmer::kParamFactoryPreset, 3.0},
    {"RestoredState_JCM800_2203", kRestoredState, 7.0},
};

struct ChangeCase {
    RestChange change;
    int32 lead;  // silent samples before the sound
    bool impulse;
    double rate;
    std::vector<int32> blocks;
};

constexpr int32 kChangeLength = 2048;  // samples of sound after the lead

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.change.name << " at " << c.rate << " Hz, " << (c.impulse ? "an impulse" : "a note") << " after " << c.lead
        << " samples";
}

class ChangeAtRest : public ::testing::TestWithParam<ChangeCase> {
protected:
    template <typename T>
    void check(double limitDb) {
        const ChangeCase& c = GetParam();
        IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
        const std::vector<double> input =
            c.impulse ? impulseSignal(c.lead, kChangeLength) : noteSignal(c.rate, c.lead, kChangeLength);

        const bool preset = c.change.id == Tolmer::kParamFactoryPreset || c.change.id == kRestoredState;
        ParameterChanges changes;
        if (c.change.id == Tolmer::kParamFactoryPreset) {
            changes.add(Tolmer::kFactoryPresetListId, (c.change.plain + 0.5) / Tolmer::kNumPrograms);
        } else if (!preset) {
            const Tolmer::ParameterDefinition& def = Tolmer::parameterDefinitions[static_cast<size_t>(c.change.id)];
            changes.add(static_cast<ParamID>(c.change.id), (c.change.plain - def.minValue) / def.range);
        }
        const std::vector<uint8_t> changed =
            preset ? stateWith(static_cast<int>(c.change.plain)) : stateWith(0, c.change.id, c.change.plain);
        CaseHost<T> fresh(factory.get(), changed, c.rate, kMaxBlock);
        const std::vector<double> reference = fresh.render(input, kMaxBlock);
        ASSERT_TRUE(fresh.ok);
        ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 1e-3) << "the new instance is heard";

        for (const int32 size : c.blocks) {
            CaseHost<T> host(factory.get(), stateWith(0), c.rate, size);
            if (c.change.id == kRestoredState) host.ok = host.ok && host.plugin.setState(changed) == kResultOk;
            const std::vector<double> out = host.render(input, size, &changes);
            ASSERT_TRUE(host.ok);
            EXPECT_LT(differenceDb(out, reference), limitDb) << "blocks of " << size;
            EXPECT_EQ(soundBefore(out, c.lead), 0u) << "samples before the sound, blocks of " << size;
        }
    }
};

TEST_P(ChangeAtRest, Float) { check<float>(-100.0); }
TEST_P(ChangeAtRest, Double) { check<double>(-120.0); }

std::vector<ChangeCase> changeCases() {
    std::vector<ChangeCase> out;
    for (const RestChange& change : kRestChanges)
        for (const int32 lead : {0, 1000, 2040})
            for (const bool impulse : {false, true}) out.push_back({change, lead, impulse, 48000.0, {1, 7, 64, 512, 2048}});
    // Each factory preset at 96 kHz, where a change is staged over short blocks.
    for (int32 preset = 1; preset < Tolmer::kNumFactoryPresets; ++preset)
        out.push_back({{Tolmer::factoryPresetNames[static_cast<size_t>(preset)].data(), Tolmer::kParamFactoryPreset,
                        static_cast<double>(preset)},
                       kLeadIn, false, 96000.0, {1, 7, 1000, 2048}});
    return out;
}

INSTANTIATE_TEST_SUITE_P(KindsLeadsSignals, ChangeAtRest, ::testing::ValuesIn(changeCases()),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                             const ChangeCase& c = info.param;
                             return caseName(std::string(c.change.name) + "_" + std::to_string(static_cast<int>(c.rate)) +
                                             "_lead" + std::to_string(c.lead) + (c.impulse ? "_impulse" : "_note"));
                         });


// --- The input source, with sound on one channel ------------------------------

// "Input Source" changes at offset 0 of the first block, from a source that
// hears nothing to one that hears the sound, on one channel only: the block
// that brings it is judged by the new source, so the render is a new
// instance's and nothing comes out before the sound.
struct SourceCase {
    int32 source;  // the new "Input Source" list index
    int32 lead;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << Tolmer::inputSourceNames[static_cast<size_t>(c.source)] << ", the sound after " << c.lead << " samples";
}

class InputSourceAtRest : public ::testing::TestWithParam<SourceCase> {
protected:
    template <typename T>
    void check(double limitDb) {
        const SourceCase& c = GetParam();
        IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
        // "Left" hears the left channel; every other source the right one,
        // changed to from "Left", which hears nothing.
        const bool soundLeft = c.source == Tolmer::kInputLeft;
        const double before = soundLeft ? Tolmer::kInputRight : Tolmer::kInputLeft;
        const std::vector<double> sound = noteSignal(48000.0, c.lead, kChangeLength);
        const std::vector<double> silence(sound.size(), 0.0);
        const std::vector<double>& left = soundLeft ? sound : silence;
        const std::vector<double>& right = soundLeft ? silence : sound;

        CaseHost<T> fresh(factory.get(), stateWith(0, Tolmer::kParamInputSource, c.source), 48000.0, kMaxBlock);
        const std::vector<double> reference = fresh.render(left, kMaxBlock, nullptr, 0, &right);
        ASSERT_TRUE(fresh.ok);
        ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 1e-3) << "the new instance is heard";

        const Tolmer::ParameterDefinition& def = Tolmer::parameterDefinitions[Tolmer::kParamInputSource];
        ParameterChanges changes;
        changes.add(Tolmer::kParamInputSource, (c.source - def.minValue) / def.range);
        for (const int32 size : {1, 7, 64, 2048}) {
            CaseHost<T> host(factory.get(), stateWith(0, Tolmer::kParamInputSource, before), 48000.0, size);
            const std::vector<double> out = host.render(left, size, &changes, 0, &right);
            ASSERT_TRUE(host.ok);
            EXPECT_LT(differenceDb(out, reference), limitDb) << "blocks of " << size;
            EXPECT_EQ(soundBefore(out, c.lead), 0u) << "samples before the sound, blocks of " << size;
        }
    }
};

TEST_P(InputSourceAtRest, Float) { check<float>(-100.0); }
TEST_P(InputSourceAtRest, Double) { check<double>(-120.0); }

INSTANTIATE_TEST_SUITE_P(SourcesLeads, InputSourceAtRest,
                         ::testing::ValuesIn([] {
                             std::vector<SourceCase> out;
                             for (const int32 source : {Tolmer::kInputLeft, Tolmer::kInputRight, Tolmer::kInputAverage,
                                                        Tolmer::kInputSum})
                                 for (const int32 lead : {0, 1, 1000}) out.push_back({source, lead});
                             return out;
                         }()),
                         [](const ::testing::TestParamInfo<SourceCase>& info) {
                             return caseName(std::string(Tolmer::inputSourceNames[static_cast<size_t>(info.param.source)]) +
                                             "_lead" + std::to_string(info.param.lead));
                         });

// --- Tails, whatever the blocks -----------------------------------------------

// A note and an impulse, then silence until the whole chain has gone idle, in
// blocks of 1 to 8192 samples: where the blocks fall moves nothing of the
// tail by more than the limit, relative to the render's peak.
constexpr int32 kTailBlock = 8192;
constexpr int32 kTailLength = 48000 * 5 / 2;  // the chain rests well before its end
constexpr int32 kNoteLength = 48000 / 4;

// The largest difference of a render from a reference, relative to the
// reference's peak, in dB.
double peakDifferenceDb(const std::vector<double>& render, const std::vector<double>& reference) {
    double difference = 0.0, peak = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        difference = std::max(difference, std::abs(render[i] - reference[i]));
        peak = std::max(peak, std::abs(reference[i]));
    }
    if (difference == 0.0) return -400.0;
    return peak > 0.0 ? 20.0 * std::log10(difference / peak) : 400.0;
}

struct TailCase {
    int preset;
    int32 attenuator;  // "Attenuator" list index; -1: the preset's own
};

void PrintTo(const TailCase& c, std::ostream* os) {
    *os << Tolmer::factoryPresetNames[static_cast<size_t>(c.preset)];
    if (c.attenuator >= 0) *os << ", Attenuator " << Tolmer::attenuatorNames[static_cast<size_t>(c.attenuator)];
}

class TailBlocks : public ::testing::TestWithParam<TailCase> {
protected:
    template <typename T>
    void check(double limitDb) {
        const TailCase& c = GetParam();
        IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
        const std::vector<uint8_t> state =
            stateWith(c.preset, c.attenuator >= 0 ? Tolmer::kParamAttenuator : -1, c.attenuator);
        std::vector<double> noteIn = noteSignal(48000.0, 0, kNoteLength);
        noteIn.resize(kTailLength, 0.0);
        const std::vector<double> impulseIn = impulseSignal(0, kTailLength);
        for (const bool impulse : {false, true}) {
            const std::vector<double>& input = impulse ? impulseIn : noteIn;
            CaseHost<T> whole(factory.get(), state, 48000.0, kTailBlock);
            const std::vector<double> reference = whole.render(input, kTailBlock);
            ASSERT_TRUE(whole.ok);
            for (const int32 size : {1, 7, 64, 512, 2048}) {
                CaseHost<T> host(factory.get(), state, 48000.0, size);
                const std::vector<double> out = host.render(input, size);
                ASSERT_TRUE(host.ok);
                EXPECT_LT(peakDifferenceDb(out, reference), limitDb)
                    << (impulse ? "an impulse" : "a note") << ", blocks of " << size << " against " << kTailBlock;
            }
        }
    }
};

// Measured: -140 dB at worst (an impulse at blocks of 1 and 7), in float and
// double alike: what differs is what a ringing stage still holds where it
// is cleared, not rounding.
TEST_P(TailBlocks, Float) { check<float>(-125.0); }
TEST_P(TailBlocks, Double) { check<double>(-130.0); }

INSTANTIATE_TEST_SUITE_P(Presets, TailBlocks,
                         ::testing::ValuesIn([] {
                             std::vector<TailCase> out;
                             for (int preset = 1; preset < Tolmer::kNumFactoryPresets; ++preset) out.push_back({preset, -1});
                             out.push_back({4, 0});  // "1959RR" with the attenuator bypassed: the longest ring
                             return out;
                         }()),
                         [](const ::testing::TestParamInfo<TailCase>& info) {
                             std::string name(Tolmer::factoryPresetNames[static_cast<size_t>(info.param.preset)]);
                             if (info.param.attenuator >= 0)
                                 name += std::string("_Attenuator_") +
                                         std::string(Tolmer::attenuatorNames[static_cast<size_t>(info.param.attenuator)]);
                             return caseName(name);
                         });

// --- A change in the pause after a note ---------------------------------------

// A note, a pause in which the chain falls idle, and the next note: a change
// made anywhere in the pause (long after the note, or in the next note's own
// block) and at any block size leaves the next note the same. The amp still
// recovers from the first note through the pause, change or none. With the
// room off the chain rests from early in the pause at every block size;
// with it on, the room still rings where the amp's circuit is idle.
constexpr int32 kPauseRate = 48000;
constexpr size_t kNextNoteAt = kPauseRate * 3;
constexpr size_t kPauseLength = kNextNoteAt + kPauseRate / 10;

void PrintTo(const RestChange& c, std::ostream* os) { *os << c.name; }

class ChangeInPause : public ::testing::TestWithParam<RestChange> {
protected:
    template <typename T>
    void check(double limitDb) {
        const RestChange& change = GetParam();
        IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
        std::vector<double> input(kPauseLength, 0.0);
        for (int32 i = 0; i < kNoteLength; ++i) input[static_cast<size_t>(i)] = note(i, kPauseRate);
        for (size_t i = kNextNoteAt; i < kPauseLength; ++i) input[i] = note(static_cast<int32>(i - kNextNoteAt), kPauseRate);
        const Tolmer::ParameterDefinition& def = Tolmer::parameterDefinitions[static_cast<size_t>(change.id)];
        ParameterChanges changes;
        changes.add(static_cast<ParamID>(change.id), (change.plain - def.minValue) / def.range);

        for (const double ambience : {0.0, 2.0}) {
            std::vector<double> reference;
            for (const int32 size : {64, 8192}) {
                for (const size_t at : {kPauseRate * size_t(3) / 2, kPauseRate * size_t(5) / 2, kNextNoteAt}) {
                    CaseHost<T> host(factory.get(), stateWith(0, Tolmer::kParamAmbience, ambience), kPauseRate, size);
                    const std::vector<double> out = host.render(input, size, &changes, at);
                    ASSERT_TRUE(host.ok);
                    std::vector<double> next;
                    for (size_t ch = 0; ch < 2; ++ch)
                        next.insert(next.end(), out.begin() + static_cast<long>(ch * kPauseLength + kNextNoteAt),
                                    out.begin() + static_cast<long>((ch + 1) * kPauseLength));
                    if (reference.empty()) {
                        reference = next;
                        ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 1e-3) << "the next note is heard";
                        continue;
                    }
                    EXPECT_LT(differenceDb(next, reference), limitDb)
                        << "Ambience " << ambience << ", the change at sample " << at << ", blocks of " << size;
                }
            }
        }
    }
};

TEST_P(ChangeInPause, Float) { check<float>(-100.0); }
TEST_P(ChangeInPause, Double) { check<double>(-120.0); }

constexpr RestChange kPauseChanges[] = {
    {"Input_plus10dB", Tolmer::kParamInput, 10.0},
    {"BASS_8", Tolmer::kParamBass, 8.0},
    {"R21_5", Tolmer::kParamR21, 5.0},
    {"VR8_1", Tolmer::kParamVR8, 1.0},
    {"InputSource_Sum", Tolmer::kParamInputSource, Tolmer::kInputSum},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ChangeInPause, ::testing::ValuesIn(kPauseChanges),
                         [](const ::testing::TestParamInfo<RestChange>& info) { return caseName(info.param.name); });

// Loud noise, and a setting that settles changed a second after it: with
// the room off the chain rests by then at any block size and the change
// lands at rest; with the room on the chain still rings, the amp's circuit
// alone is idle, and the change lands on it. Either way nothing comes out
// before the next note that would not without the change.
template <typename T>
void checkSettleAfterNoise() {
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
    std::vector<double> input = Tolmer::test::noise<double>(kNextNoteAt, 11u, 0.9);
    std::fill(input.begin() + kPauseRate, input.end(), 0.0);
    input.resize(kPauseLength, 0.0);
    for (size_t i = kNextNoteAt; i < kPauseLength; ++i) input[i] = note(static_cast<int32>(i - kNextNoteAt), kPauseRate);
    const Tolmer::ParameterDefinition& def = Tolmer::parameterDefinitions[Tolmer::kParamVR8];
    ParameterChanges changes;
    changes.add(Tolmer::kParamVR8, (1.0 - def.minValue) / def.range);
    for (const double ambience : {0.0, 2.0}) {
        for (const int32 size : {512, kTailBlock}) {
            double peaks[2] = {};
            for (const bool changed : {false, true}) {
                CaseHost<T> host(factory.get(), stateWith(0, Tolmer::kParamAmbience, ambience), kPauseRate, size);
                const std::vector<double> out = host.render(input, size, changed ? &changes : nullptr, 2 * kPauseRate);
                ASSERT_TRUE(host.ok);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 2 * kPauseRate - static_cast<size_t>(size); i < kNextNoteAt; ++i)
                        peaks[changed] = std::max(peaks[changed], std::abs(out[ch * kPauseLength + i]));
            }
            EXPECT_LE(peaks[1], peaks[0]) << "Ambience " << ambience << ", blocks of " << size << ": "
                                           << 20.0 * std::log10(peaks[1]) << " dBFS before the next note with the change, "
                                           << 20.0 * std::log10(peaks[0]) << " dBFS without";
        }
    }
}

TEST(SettleAfterNoise, Float) { checkSettleAfterNoise<float>(); }
TEST(SettleAfterNoise, Double) { checkSettleAfterNoise<double>(); }

}  // namespace
