// The circuit object as constructed: members, records, curves, the output
// curves' offset and the parameter domains.
#include "amp/Amp1987X.h"

#include <gtest/gtest.h>

#include <cmath>

#include "amp/AmpParamTable.h"
#include "amp/AmpTestCircuit.h"
#include "params/KnobTables.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {
namespace {

template <typename T>
class Amp1987XTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Amp1987XTest, SampleTypes);

// A new amp is the circuit of the parameters' defaults: each component part
// holds its table's value at the default knob, within the rounding of a
// table read between knots (C7 excepted, which the
// design starts at 680 nF), no attenuator load
// until the first update, every stage resting where it last was, and stage
// 4 with the curves of stage 3 (stages 1 and 2 get theirs from the mode).
TYPED_TEST(Amp1987XTest, ConstructionValues) {
    using T = TypeParam;
    int32_t rates[3] = {0, 0, 0};
    C1987X<T> amp({&rates[0], &rates[1], &rates[2]}, {});
    EXPECT_EQ(amp.flags, kFxHasPre | kFxHasPost);
    EXPECT_EQ(amp.channelMode, 0);
    EXPECT_EQ(amp.attenuatorType, kAttenuatorNone);
    EXPECT_EQ(amp.presenceType, kPresenceTypeA);
    EXPECT_EQ(amp.sagLevel, amp.sagRest);
    EXPECT_FALSE(amp.inputGain.running);
    EXPECT_FALSE(amp.outputFade.running);
    EXPECT_FALSE(amp.fadeInPending);

    for (const AmpParamRow<T>& r : kAmpParamTable<T>) {
        if (r.part == nullptr || !isComponentTable(knobTableOf(r.id))) continue;
        const double knob = parameterDefinitions[static_cast<size_t>(r.id)].defaultValue;
        const double expected = knobTableValue<double>(knobTableOf(r.id), knob, kPresenceTypeA);
        EXPECT_NEAR(double(amp.*r.part), expected, expected * 1e-6) << r.id;
    }
    for (const auto& [part, id] : {std::pair{&C1987X<T>::partR1, kParamR1}, {&C1987X<T>::partR2, kParamR2},
                                   {&C1987X<T>::partR7, kParamR7}, {&C1987X<T>::partR8, kParamR8},
                                   {&C1987X<T>::partR11, kParamR11}, {&C1987X<T>::partVR3, kParamVR3},
                                   {&C1987X<T>::partVR4, kParamVR4}, {&C1987X<T>::partC1, kParamC1},
                                   {&C1987X<T>::partC2, kParamC2}}) {
        const double knob = parameterDefinitions[static_cast<size_t>(id)].defaultValue;
        const double expected = knobTableValue<double>(knobTableOf(id), knob, kPresenceTypeA);
        EXPECT_NEAR(double(amp.*part), expected, expected * 1e-6) << id;
    }
    EXPECT_EQ(amp.partVR3Squared, amp.partVR3 * amp.partVR3);
    EXPECT_EQ(amp.partVR4Squared, amp.partVR4 * amp.partVR4);

    // The triode stages work in their own sample type (C1987X::TriodeStage).
    using S = typename C1987X<T>::TriodeStage::Sample;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(amp.triodeStages[i].prevBias, amp.triodeStages[i].bias) << i;
    const auto& s3 = amp.triodeStages[2];
    const auto& s4 = amp.triodeStages[3];
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s3.curvePos.bound[k], s4.curvePos.bound[k]);
        EXPECT_EQ(s3.curveNeg.quad[k], s4.curveNeg.quad[k]);
        EXPECT_EQ(s3.curvePos.vertexValue[k], s4.curvePos.vertexValue[k]);
        EXPECT_EQ(amp.triodeStages[0].curvePos.bound[k], S(0));
    }
}

TYPED_TEST(Amp1987XTest, CurvesAreContinuousFlatAtTheTopAndPassTheOriginWithSlopeOne) {
    using T = TypeParam;
    int32_t rates[3] = {0, 0, 0};
    C1987X<T> amp({&rates[0], &rates[1], &rates[2]}, {});
    amp.channelMode = kChModeJump;
    amp.selectTriodeCurves();
    C1987X<T> other({&rates[0], &rates[1], &rates[2]}, {});
    other.selectTriodeCurves();

    using S = typename C1987X<T>::TriodeStage::Sample;
    const double tol = sizeof(S) == 4 ? 1e-4 : 1e-9;
    auto check3 = [&](const QuadCurve<S, 3>& c, const char* name) {
        SCOPED_TRACE(name);
        const double h = 1e-3;
        EXPECT_NEAR(double(c(S(0))), 0.0, tol);
        // Central difference: exact for a parabola.
        EXPECT_NEAR(double(c(S(h)) - c(S(-h))) / (2 * h), 1.0, tol);
        // The segments join: no step across a bound.
        for (int k = 0; k < 3; ++k) {
            const S b = c.bound[k];
            EXPECT_NEAR(double(c(b)), double(c(std::nextafter(b, S(1e9)))), tol) << k;
        }
        EXPECT_EQ(c(S(1e6)), c.vertexValue[2]);
        EXPECT_EQ(c(c.bound[2]), c.vertexValue[2]);
    };
    for (const auto* a : {&amp, &other}) {
        check3(a->triodeStages[0].curvePos, "stage 1 pos");
        check3(a->triodeStages[0].curveNeg, "stage 1 neg");
        check3(a->triodeStages[1].curvePos, "stage 2 pos");
        check3(a->triodeStages[1].curveNeg, "stage 2 neg");
    }
    check3(amp.triodeStages[2].curvePos, "stage 3 pos");
    check3(amp.triodeStages[2].curveNeg, "stage 3 neg");

    // Stage 3/4 transfer at the extremes, as a zero-bias stage gives it.
    auto s = amp.triodeStages[2];
    s.network.setTargets(S(0), S(0), S(0));
    s.network.finishAll();
    s.bias = S(0);
    s.biasGain = S(0);
    EXPECT_EQ(s.processRaw(S(16.05)), S(-0.2666394736842108));
    EXPECT_EQ(s.processRaw(S(100)), S(-0.2666394736842108));
    EXPECT_EQ(s.processRaw(S(-0.536)), S(0.1908584672897196));
    EXPECT_EQ(s.processRaw(S(-5)), S(0.1908584672897196));
    // A grid voltage of exactly 0 takes the negative side: 0.
    EXPECT_EQ(s.processRaw(S(0)), S(0));
}

TYPED_TEST(Amp1987XTest, OutputCurvesCancelTheBias) {
    using T = TypeParam;
    int32_t rates[3] = {0, 0, 0};
    C1987X<T> amp({&rates[0], &rates[1], &rates[2]}, {});
    // Bias 0 (construction): the curve passes the origin, no offset.
    EXPECT_NEAR(double(amp.powerTubeCurve.coefs.target[1]), 0.0, sizeof(T) == 4 ? 1e-7 : 1e-15);
    EXPECT_EQ(amp.powerTubeCurve.coefs.running, 0u);
    EXPECT_EQ(amp.outputClipPositive.vertexValue[1], T(0.03485));
    EXPECT_EQ(amp.outputClipNegative.vertexValue[1], T(0.039049999999999994));

    // A bias of -0.5 lies beyond the top: offset -0.11995, at once.
    amp.powerTubeCurve.coefs.target[0] = T(-0.5);
    amp.initOutputCurves();
    EXPECT_EQ(amp.powerTubeCurve.coefs.target[1], T(-0.11995000000000003));
    EXPECT_EQ(amp.powerTubeCurve.coefs.current[1], T(-0.11995000000000003));
    EXPECT_EQ(amp.powerTubeCurve.coefs.current[0], T(-0.5));
    // No drive, no output, at any bias.
    for (double b : {-0.5, -0.3, -0.2, 0.0}) {
        amp.powerTubeCurve.coefs.target[0] = T(b);
        amp.initOutputCurves();
        EXPECT_NEAR(double(amp.powerTubeCurve.evaluate(T(0))), 0.0, 1e-7) << b;
    }
}

TYPED_TEST(Amp1987XTest, ParameterDomains) {
    using T = TypeParam;
    int32_t rates[3] = {0, 0, 0};
    C1987X<T> amp({&rates[0], &rates[1], &rates[2]}, {});
    CFX<T>& fx = amp;
    EXPECT_EQ(fx.getParamDomain(kParamLow), kDomainInternal);
    EXPECT_EQ(fx.getParamDomain(kParamHigh), kDomainInternal);
    EXPECT_EQ(fx.getParamDomain(kParamBoost), kDomainHost);
    for (int id : {5, 12, 14, 25, 79, 100}) EXPECT_EQ(fx.getParamDomain(id), kDomainOversampled) << id;
}

// The amp's table gives a pointer position and an updater to every id that
// the parameter table offers in 12..79, and neither to the ids it marks not
// available; a row that names a part or asks for the fade also names the
// redesign step that reads it, and a part has a knob table to be read through.
TEST(AmpParamTable, PositionsFollowTheParametersOnOffer) {
    for (const AmpParamRow<double>& r : kAmpParamTable<double>) {
        const bool offered = !parameterDefinitions[static_cast<size_t>(r.id)].notAvailable;
        EXPECT_EQ(r.position >= 0, offered) << r.id;
        EXPECT_EQ(r.update != nullptr || r.redesign != nullptr, offered) << r.id;
        EXPECT_TRUE((r.part == nullptr && !r.fadeIn) || r.redesign != nullptr) << r.id;
        EXPECT_TRUE(r.part == nullptr || knobTableOf(r.id) != KnobTable::kNone) << r.id;
    }
}

}  // namespace
}  // namespace Tolmer
