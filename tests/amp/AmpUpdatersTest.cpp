// The parameter updaters through C1987X::updateParam: the dispatch and its
// domain filter, the values the updaters store, the designers each one
// reaches, and the rule that no target that is not finite is ever loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "amp/AmpCurves.h"
#include "amp/AmpUpdaterFixture.h"
#include "amp/ChannelModes.h"
#include "params/KnobTables.h"

namespace Tolmer {
namespace {

using testing::UpdaterFixture;

template <typename T>
class AmpUpdaters : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpUpdaters, SampleTypes);

// What the circuit plays in a channel mode: the targets of the sections and
// the constants of the stages that the mode's row runs. (The stored channel
// gains are steps of the designs, which the sections carry.)
template <typename T>
std::vector<T> targetsOf(const C1987X<T>& a, uint32_t sets) {
    std::vector<T> out = {a.driveEnvelopeScale, a.gridCapFactorA, a.gridCapFactorB, a.driveLimitKneeLow,
                          a.driveLimitKneeHigh, a.driveLimitLevel, a.driveLimitCurve, a.driveLimitWidth};
    a.forEachSet(sets, [&](const auto& owner) {
        if constexpr (requires { owner.cathodeResistance; })
            out.insert(out.end(), {static_cast<T>(owner.cathodeResistance), static_cast<T>(owner.biasGain),
                                   static_cast<T>(owner.negGain), static_cast<T>(owner.negFloor)});
        const auto& ramp = rampOf(owner);
        if constexpr (std::is_array_v<std::remove_cvref_t<decltype(ramp.target)>>)
            out.insert(out.end(), std::begin(ramp.target), std::end(ramp.target));
        else
            out.push_back(ramp.target);  // a ramped value
    });
    for (const CPowerStage<T>* p : {&a.powerStageA, &a.powerStageB})
        out.insert(out.end(), {p->biasGain, p->negGain, p->limitBegin, p->limitEnd, p->limitLevel, p->limitCurve,
                               p->limitWidth});
    return out;
}

template <typename T>
std::vector<T> playedTargets(const C1987X<T>& a, int mode) {
    return targetsOf(a, kSetsEveryMode | kChannelModes[static_cast<size_t>(mode)].sets);
}

// Another value of id inside its range.
double otherValue(int id, double current) {
    const ParameterDefinition& def = parameterDefinitions[static_cast<size_t>(id)];
    return current == def.maxValue ? def.minValue : def.maxValue;
}

bool notAvailable(int id) { return parameterDefinitions[static_cast<size_t>(id)].notAvailable; }

// Where an id acts only in some wiring or setting, the fixture is put there
// first: R8, R46, C26 and C27 in "Ch.High", "VR4 Master" with the master pot
// in circuit, R18 in the "2203/2204" presence network.
template <typename T>
std::unique_ptr<UpdaterFixture<T>> fixtureWhereItActs(int id) {
    auto f = std::make_unique<UpdaterFixture<T>>();
    const bool chHigh = id == kParamR8 || id == kParamR46 || id == kParamC26 || id == kParamC27;
    f->set(kParamChMode, chHigh ? kChModeHigh : kChMode1High);
    if (id == kParamVR4Master) f->set(kParamBypassMaster, 0.0);
    if (id == kParamR18) f->set(kParamPresenceType, 1.0);
    return f;
}

// Each amp id on offer moves the targets of a set or a stage constant
// (OneIdBroughtInAlone... below shows they are the right ones); the ids
// without a parameter, and ids outside the amp's, move none.
TYPED_TEST(AmpUpdaters, EveryAmpIdActsAndTheIdsWithoutAParameterDoNothing) {
    using T = TypeParam;
    for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
        auto f = fixtureWhereItActs<T>(id);
        const auto all = targetsOf(f->amp, kSetsAll);
        f->set(id, otherValue(id, f->values[static_cast<size_t>(id)]));
        if (notAvailable(id))
            EXPECT_EQ(targetsOf(f->amp, kSetsAll), all) << "id " << id;
        else
            EXPECT_NE(targetsOf(f->amp, kSetsAll), all) << "id " << id;
    }
    auto f = std::make_unique<UpdaterFixture<T>>();
    const auto all = targetsOf(f->amp, kSetsAll);
    for (int id : {-1, 0, 11, 80, 87, 1000})
        for (int d : {kDomainHost, kDomainOversampled, kDomainInternal, kDomainAll}) f->amp.updateParam(id, d);
    EXPECT_EQ(targetsOf(f->amp, kSetsAll), all);
}

TYPED_TEST(AmpUpdaters, AnIdOutsideTheCallsDomainDoesNothing) {
    using T = TypeParam;
    struct Case {
        int id;
        int ownDomain;
    };
    for (const Case c : {Case{kParamLow, kDomainInternal}, Case{kParamHigh, kDomainInternal},
                         Case{kParamBoost, kDomainHost}, Case{kParamBass, kDomainOversampled},
                         Case{kParamR21, kDomainOversampled}}) {
        auto f = std::make_unique<UpdaterFixture<T>>();
        f->values[static_cast<size_t>(c.id)] = otherValue(c.id, f->values[static_cast<size_t>(c.id)]);
        const auto before = targetsOf(f->amp, kSetsAll);
        for (int d : {kDomainHost, kDomainOversampled, kDomainInternal})
            if (d != c.ownDomain) f->amp.updateParam(c.id, d);
        EXPECT_EQ(targetsOf(f->amp, kSetsAll), before) << "id " << c.id;
        f->amp.updateParam(c.id, c.ownDomain);
        EXPECT_NE(targetsOf(f->amp, kSetsAll), before) << "id " << c.id;
    }
}

template <typename T>
T stageNetwork(const C1987X<T>& a, int stage) {
    const auto* k = a.triodeStages[stage].network.target;
    return static_cast<T>(std::abs(k[0]) + std::abs(k[1]) + std::abs(k[2]));
}

// The sections each id reaches: a probe that must move when the id moves.
TYPED_TEST(AmpUpdaters, EachIdReachesItsSections) {
    using T = TypeParam;
    using Probe = T (*)(const C1987X<T>&);
    struct Case {
        std::vector<int> ids;
        const char* what;
        Probe probe;
    };
    const Case cases[] = {
        {{kParamAttenuator, kParamDumpingFactor}, "attenuator network",
         [](const C1987X<T>& a) { return a.attenuatorNetwork.coefs.target[8]; }},
        {{kParamPresence, kParamPpiVolume, kParamPresenceType, kParamR17, kParamR18, kParamR20, kParamR21, kParamR22,
          kParamR23, kParamR24, kParamR25, kParamVR8, kParamC12, kParamC14, kParamC16},
         "phase inverter",
         [](const C1987X<T>& a) {
             T s = T(0);
             for (T c : a.phaseInverter.coefs.target) s += std::abs(c);
             return s;
         }},
        {{kParamPpiVolume, kParamR17, kParamR18, kParamR20, kParamR21, kParamR22, kParamR23, kParamR24, kParamR25,
          kParamR34, kParamR35, kParamVR8, kParamC14, kParamC15, kParamC16},
         "power networks",
         [](const C1987X<T>& a) {
             T s = T(0);
             for (int k = 0; k < 10; ++k) s += std::abs(a.powerNetworkA.coefs.target[k]) + std::abs(a.powerNetworkB.coefs.target[k]);
             return s;
         }},
        {{kParamBass, kParamMiddle, kParamTreble, kParamMaster, kParamVR4Master, kParamVR5, kParamVR6, kParamVR7,
          kParamC8, kParamC9, kParamC10, kParamR13},
         "tone stack",
         [](const C1987X<T>& a) {
             T s = T(0);
             for (T c : a.toneStack.coefs.target) s += std::abs(c);
             return s;
         }},
        {{kParamMiddle, kParamR12, kParamR13, kParamVR6}, "drive limit",
         [](const C1987X<T>& a) { return a.driveLimitLevel; }},
        {{kParamLoudness1, kParamLoudness2, kParamR9, kParamR10, kParamR44, kParamVR3, kParamVR4, kParamC3, kParamC4,
          kParamC6, kParamR11},
         "channel-1 network",
         [](const C1987X<T>& a) {
             T s = T(0);
             for (T c : a.channelNetwork1.coefs.target) s += std::abs(c);
             return s;
         }},
        {{kParamR1, kParamR7, kParamLoudness1}, "channel-1 input network",
         [](const C1987X<T>& a) { return a.inputNetwork1.coefs.target[1]; }},
        {{kParamLow}, "low shelf", [](const C1987X<T>& a) { return a.postLowShelf.coefs.target[2]; }},
        {{kParamHigh}, "high shelf", [](const C1987X<T>& a) { return a.postHighShelf.coefs.target[2]; }},
        {{kParamBoost}, "input gain", [](const C1987X<T>& a) { return a.inputGain.target; }},
        {{kParamPTubeBias}, "power-tube bias", [](const C1987X<T>& a) { return a.powerTubeCurve.coefs.target[0]; }},
        {{kParamR1, kParamC1}, "stage 1 network", [](const C1987X<T>& a) { return stageNetwork(a, 0); }},
        {{kParamR2, kParamC2}, "stage 2 network", [](const C1987X<T>& a) { return stageNetwork(a, 1); }},
        {{kParamR11, kParamC7}, "stage 3 network", [](const C1987X<T>& a) { return stageNetwork(a, 2); }},
        {{kParamR17, kParamR18, kParamR20, kParamR21, kParamVR8}, "grid of push-pull half A",
         [](const C1987X<T>& a) { return a.powerStageA.biasGain; }},
    };
    for (const Case& c : cases) {
        for (int id : c.ids) {
            auto f = fixtureWhereItActs<T>(id);
            const T before = c.probe(f->amp);
            f->set(id, otherValue(id, f->values[static_cast<size_t>(id)]));
            EXPECT_NE(c.probe(f->amp), before) << c.what << ", id " << id;
        }
    }
}

TYPED_TEST(AmpUpdaters, StoredValues) {
    using T = TypeParam;
    UpdaterFixture<T> f;
    C1987X<T>& a = f.amp;

    f.set(kParamR21, 0.0);
    EXPECT_EQ(a.partR21, T(0));
    f.set(kParamR21, 10.0);
    EXPECT_EQ(a.partR21, T(1e9));
    f.set(kParamR21, 6.0);
    EXPECT_EQ(a.partR21, kResistorE12From1k<T>.lookup(T(6)));

    f.set(kParamLoudness1, 10.0);
    f.set(kParamLoudness2, 10.0);
    f.set(kParamMiddle, 10.0);
    // A taper is one multiply-add of its table, whose last bit the maths
    // library decides (the Windows runtime rounds it otherwise than glibc).
    const T ulps = 4 * std::numeric_limits<T>::epsilon();
    EXPECT_NEAR(a.loudness1Taper, T(0.998), ulps);
    EXPECT_NEAR(a.loudness2Taper, T(1), ulps);
    EXPECT_NEAR(a.middleTaper, T(0.97), ulps);

    f.set(kParamBoost, 0.0);
    EXPECT_NEAR(a.inputGain.target, 1.0, 1e-6);
    f.set(kParamBoost, 20.0);
    EXPECT_NEAR(a.inputGain.target, 10.0, 1e-5);
    EXPECT_TRUE(a.inputGain.running);

    // The tube bias moves at once, the offset that cancels the curve glides.
    f.set(kParamPTubeBias, -20.0);
    a.snapRamps(kDomainOversampled);
    f.set(kParamPTubeBias, -34.5);
    const CRampedCoefs<T, 2>& pt = a.powerTubeCurve.coefs;
    EXPECT_EQ(pt.current[0], T(-34.5 * 0.006002118115912975));
    EXPECT_FALSE(pt.isRunning(0));
    EXPECT_TRUE(pt.isRunning(1));
    EXPECT_EQ(pt.target[1], -a.powerTubeCurve.curve(-pt.current[0]));

    // No capacitor: the stage network is flat.
    f.set(kParamC1, 0.0);
    EXPECT_EQ(a.partC1, T(0));
    const auto& n1 = a.triodeStages[0].network;
    const double rk = static_cast<double>(a.triodeStages[0].cathodeResistance);
    EXPECT_EQ(n1.target[0], T(-1));
    EXPECT_EQ(n1.target[1], T(0));
    EXPECT_NEAR(n1.target[2], 0.67 * rk / (rk + 1300.0), 1e-6);

    // The drive limit at MIDDLE 0, R12 100k, R13 33k.
    f.set(kParamMiddle, 0.0);
    f.set(kParamR12, 6.0);
    f.set(kParamR13, 4.5);
    ASSERT_EQ(a.partR12, T(100000));
    ASSERT_EQ(a.partR13, T(33000));
    EXPECT_NEAR(a.driveLimitLevel, 0.14887218, 1e-7);
    EXPECT_EQ(a.driveLimitCurve, T(50));
    EXPECT_NEAR(a.driveLimitWidth, 0.01, 1e-9);
    EXPECT_NEAR(a.driveLimitKneeHigh - a.driveLimitKneeLow, 0.01, 1e-6);

    // Attenuator and presence type as list values.
    f.set(kParamAttenuator, 8.0);
    EXPECT_EQ(a.attenuatorType, 8);
    f.set(kParamPresenceType, 1.0);
    EXPECT_EQ(a.presenceType, 1);
    EXPECT_EQ(a.partVR8, presencePotTable<T>(1).lookup(T(f.values[kParamVR8])));
}

TYPED_TEST(AmpUpdaters, ChannelModeWiresTheStagesAndAsksForASettle) {
    using T = TypeParam;
    using S = typename C1987X<T>::TriodeStage::Sample;
    UpdaterFixture<T> f;
    C1987X<T>& a = f.amp;
    f.set(kParamChMode, kChMode1High);
    EXPECT_EQ(a.triodeStages[0].curvePos.bound[0], S(0.036));
    a.fadeInPending = false;
    f.set(kParamChMode, kChModeJump);
    EXPECT_EQ(a.channelMode, kChModeJump);
    EXPECT_EQ(a.triodeStages[0].curvePos.bound[0], S(0.0144));
    EXPECT_TRUE(a.fadeInPending);
    a.fadeInPending = false;
    f.set(kParamChMode, kChMode1High);
    EXPECT_EQ(a.triodeStages[0].curvePos.bound[0], S(0.036));
    EXPECT_TRUE(a.fadeInPending);

    // A mode beyond the list is the nearest one: stage 3 keeps a source.
    for (double mode : {12.0, -3.0, std::nan("")}) {
        f.set(kParamChMode, mode);
        EXPECT_GE(a.channelMode, 0);
        EXPECT_LT(a.channelMode, kNumChannelModes);
        EXPECT_GT(a.triodeStages[2].negGain, T(0)) << mode;
    }

    // R1 sets stage 4 only in Cascade; R7 redesigns the channel networks only there.
    f.set(kParamChMode, kChMode1High);
    const T stage4 = a.triodeStages[3].cathodeResistance;
    f.set(kParamR1, 5.0);
    EXPECT_EQ(a.triodeStages[3].cathodeResistance, stage4);
    auto coupling = [&a] {
        T s = T(0);
        for (T c : a.cascadeCoupling.coefs.target) s += std::abs(c);
        return s;
    };
    const T cascade = coupling();
    f.set(kParamR7, 4.0);
    EXPECT_EQ(coupling(), cascade);
    f.set(kParamChMode, kChModeCascade);
    f.set(kParamLoudness2, 5.0);  // the coupling passes nothing with its pot at 0
    f.set(kParamR1, 6.0);
    EXPECT_EQ(a.triodeStages[3].cathodeResistance, a.partR1);
    const T before = coupling();
    f.set(kParamR7, 8.0);
    EXPECT_NE(coupling(), before);
}

// R17 and R20 also enter the phase inverter and its grid factors.
TYPED_TEST(AmpUpdaters, R17AndR20RedesignThePhaseInverterAndGridFactors) {
    using T = TypeParam;
    for (int id : {kParamR17, kParamR20}) {
        UpdaterFixture<T> f;
        C1987X<T>& a = f.amp;
        const T pi = a.phaseInverter.coefs.target[6];
        const T fa = a.gridCapFactorA;
        a.fadeInPending = false;
        f.set(id, 9.0);
        EXPECT_NE(a.phaseInverter.coefs.target[6], pi) << id;
        EXPECT_NE(a.gridCapFactorA, fa) << id;
        EXPECT_TRUE(a.fadeInPending) << id;
    }
}

// Every coefficient target of every set (walked through the amp's one list
// of sets), the gains and the stage constants.
template <typename T>
bool everythingFinite(const C1987X<T>& a, std::string* which) {
    const T scalars[] = {a.channelGain, a.channel1Gain, a.channel2Gain, a.gridCapFactorA, a.gridCapFactorB,
                         a.driveEnvelopeScale, a.driveLimitLevel, a.driveLimitCurve,
                         a.powerStageA.biasGain, a.powerStageB.biasGain};
    for (size_t i = 0; i < std::size(scalars); ++i)
        if (!std::isfinite(scalars[i])) {
            *which = "scalar " + std::to_string(i);
            return false;
        }
    for (int bit = 0; (1u << bit) & kSetsAll; ++bit) {
        const std::vector<T> targets = targetsOf(a, 1u << bit);
        for (size_t i = 0; i < targets.size(); ++i)
            if (!std::isfinite(targets[i])) {
                *which = "set bit " + std::to_string(bit) + " [" + std::to_string(i) + "]";
                return false;
            }
    }
    return true;
}

// Every part at its minimum, then at its maximum, in every channel mode, at
// the lowest and the highest oversampled rate: products of the netlists
// reach 1e40 there, beyond float, yet no target that is not finite is
// loaded.
TYPED_TEST(AmpUpdaters, PartsAtTheirExtremesLoadOnlyFiniteTargets) {
    using T = TypeParam;
    for (auto [rate, factor] : {std::pair{44100, 1}, std::pair{48000, 8}}) {
        for (int mode = 0; mode < kNumChannelModes; ++mode) {
            for (bool maximum : {false, true}) {
                UpdaterFixture<T> f(rate, factor);
                f.set(kParamChMode, mode);
                for (int id = kParamR1; id <= kLastAmpParam; ++id) {
                    if (notAvailable(id)) continue;
                    const ParameterDefinition& def = parameterDefinitions[static_cast<size_t>(id)];
                    f.set(id, maximum ? def.maxValue : def.minValue);
                }
                for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) f.amp.updateParam(id, kDomainAll);
                std::string which;
                EXPECT_TRUE(everythingFinite(f.amp, &which))
                    << which << ", mode " << mode << (maximum ? " max" : " min") << " at " << rate * factor;
            }
        }
    }
}

// The updaters keep no state of their own: running all of them again
// changes nothing.
TYPED_TEST(AmpUpdaters, RunningTheUpdatersTwiceIsRunningThemOnce) {
    using T = TypeParam;
    UpdaterFixture<T> f;
    for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) f.amp.updateParam(id, kDomainAll);
    for (int d = 0; d < 3; ++d) f.amp.snapRamps(d);
    const auto once = targetsOf(f.amp, kSetsAll);
    for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) f.amp.updateParam(id, kDomainAll);
    for (int d = 0; d < 3; ++d) f.amp.snapRamps(d);
    EXPECT_EQ(targetsOf(f.amp, kSetsAll), once);
}

// Each updater redesigns everything its value reaches: in every channel mode
// and both presence types, one id brought in alone with another value leaves
// what the mode plays where bringing in every id with that value does.
TYPED_TEST(AmpUpdaters, OneIdBroughtInAloneLeavesTheCircuitAsAllBroughtIn) {
    using T = TypeParam;
    for (int mode = 0; mode < kNumChannelModes; ++mode) {
        for (double presenceType : {0.0, 1.0}) {
            for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
                if (notAvailable(id) || id == kParamChMode) continue;
                SCOPED_TRACE(::testing::Message() << "mode " << mode << " presence type " << presenceType << " id "
                                                  << id);
                const double value = otherValue(id, parameterDefinitions[static_cast<size_t>(id)].defaultValue);
                UpdaterFixture<T> alone, all;
                for (UpdaterFixture<T>* f : {&alone, &all}) {
                    f->set(kParamChMode, mode);
                    f->set(kParamPresenceType, presenceType);
                    // Both volumes open, so that both sides of the mixer pass.
                    f->set(kParamLoudness1, 5.0);
                    f->set(kParamLoudness2, 5.0);
                }
                alone.set(id, value);
                all.values[static_cast<size_t>(id)] = value;
                for (int k = kFirstAmpParam; k <= kLastAmpParam; ++k) all.amp.updateParam(k, kDomainAll);
                const std::vector<T> a = playedTargets(alone.amp, mode), b = playedTargets(all.amp, mode);
                ASSERT_EQ(a.size(), b.size());
                EXPECT_EQ(a, b);
            }
        }
    }
}

}  // namespace
}  // namespace Tolmer
