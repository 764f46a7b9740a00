// The circuit object as constructed: members, records, curves, the output
// curves' offset and the parameter domains.
#include "amp/Amp1987X.h"

#include <gtest/gtest.h>

#include <cmath>

#include "amp/AmpParamTable.h"
#include "amp/AmpTestCircuit.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {
namespace {

template <typename T>
class Amp1987XTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Amp1987XTest, SampleTypes);

TYPED_TEST(Amp1987XTest, ConstructionValues) {
    using T = TypeParam;
    int32_t rates[3] = {0, 0, 0};
    C1987X<T> amp({&rates[0], &rates[1], &rates[2]}, {});
    EXPECT_EQ(amp.flags, kFxHasPre | kFxHasPost);
    EXPECT_EQ(amp.channelMode, 0);
    EXPECT_EQ(amp.attenuatorType, 9);
    EXPECT_EQ(amp.presenceType, 0);
    EXPECT_EQ(amp.sagLevel, T(1));
    EXPECT_EQ(amp.sagRest, T(1));
    EXPECT_EQ(amp.driveEnvelope, T(0));
    EXPECT_EQ(amp.inputGain.current, T(0));
    EXPECT_EQ(amp.inputGain.length, 1);
    EXPECT_FALSE(amp.inputGain.running);
    EXPECT_EQ(amp.outputFade.current, T(0));
    EXPECT_FALSE(amp.outputFade.running);
    EXPECT_EQ(amp.driveLimitCurve, T(1));
    EXPECT_FALSE(amp.fadeInPending);

    const struct {
        const char* name;
        T value;
        double expected;
    } parts[] = {
        {"R21", amp.partR21, 100000}, {"R9", amp.partR9, 470000},   {"R10", amp.partR10, 470000},
        {"R13", amp.partR13, 33000},  {"VR6", amp.partVR6, 25000},  {"VR8", amp.partVR8, 5000},
        {"C1", amp.partC1, 6.8e-07},  {"C2", amp.partC2, 0.00033},  {"C7", amp.partC7, 6.8e-07},
        {"R1", amp.partR1, 820},      {"R2", amp.partR2, 820},      {"R7", amp.partR7, 100000},
        {"R8", amp.partR8, 100000},   {"R11", amp.partR11, 820},    {"R12", amp.partR12, 100000},
        {"R17", amp.partR17, 470},    {"R18", amp.partR18, 4700},   {"R20", amp.partR20, 10000},
        {"R22", amp.partR22, 82000},  {"R23", amp.partR23, 220000}, {"R24", amp.partR24, 220000},
        {"R25", amp.partR25, 100000}, {"VR3", amp.partVR3, 1e6},    {"VR4", amp.partVR4, 1e6},
        {"VR3^2", amp.partVR3Squared, 1e12}, {"VR4^2", amp.partVR4Squared, 1e12},
        {"C14", amp.partC14, 2.2e-08}, {"C16", amp.partC16, 2.2e-08},
    };
    for (const auto& p : parts) EXPECT_EQ(p.value, T(p.expected)) << p.name;

    // Stage records.
    const double stageBias[4] = {-0.22347051447553665, -0.2631097822908449, -0.1438720416985292, -0.1438720416985292};
    // The triode stages work in their own sample type (C1987X::TriodeStage).
    using S = typename C1987X<T>::TriodeStage::Sample;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(amp.triodeStages[i].resistanceA, S(1300)) << i;
        EXPECT_EQ(amp.triodeStages[i].bias, S(stageBias[i])) << i;
        EXPECT_EQ(amp.triodeStages[i].prevBias, S(stageBias[i])) << i;
        EXPECT_EQ(amp.triodeStages[i].rate, S(0)) << i;
    }
    EXPECT_EQ(amp.powerStageA.bias, T(-0.004469372207354189));
    EXPECT_EQ(amp.powerStageB.prevBias, T(-0.0043606591143704135));
    EXPECT_EQ(amp.powerStageA.limitCurve, T(1));
    EXPECT_EQ(amp.storedStageBias[0], S(-0.22347051447553665));
    EXPECT_EQ(amp.storedStageBias[1], S(-0.22347051447553665));
    EXPECT_EQ(amp.storedStageBias[2], S(-0.27941654286842543));
    EXPECT_EQ(amp.storedStageBias[3], S(-0.2631097822908449));

    // Triode stage 4 has exactly the curves of stage 3; stages 1 and 2 none
    // until the channel mode selects them.
    const auto& s3 = amp.triodeStages[2];
    const auto& s4 = amp.triodeStages[3];
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s3.curvePos.bound[k], s4.curvePos.bound[k]);
        EXPECT_EQ(s3.curveNeg.quad[k], s4.curveNeg.quad[k]);
        EXPECT_EQ(s3.curvePos.vertexValue[k], s4.curvePos.vertexValue[k]);
        EXPECT_EQ(amp.triodeStages[0].curvePos.bound[k], S(0));
    }
    EXPECT_EQ(s3.curvePos.bound[2], S(16.05));
    EXPECT_EQ(s3.curveNeg.centre[0], S(0.3763440860215053));
    EXPECT_EQ(amp.powerStageB.curveNeg.quad[1], T(-261.3888888888889));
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
