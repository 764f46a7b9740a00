// The attenuator network: its level per type and its response.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <string>

#include "amp/design/AttenuatorDesign.h"
#include "support/SectionResponse.h"

namespace Tolmer::design {
namespace {

using test::cplx;

// Reads the nine coefficients as one section of order 4: four feedback coefficients, then five
// taps, so coefs[8] is the last tap.
cplx sectionAt(const std::array<double, 9>& c, double f, double fs) {
    return test::sectionResponse(c.data(), 9, 4, f, fs);
}

// At·Z/(Z + X) with the load impedance Z(s) = (63488 + s·β(s)) / (3968 + s·α(s)).
cplx loadDivider(double at, double x, cplx s) {
    // Both cubics are evaluated in Horner form, highest power innermost; at s = 0 the load
    // impedance is 63488 / 3968 = 16 ohms.
    const cplx beta = ((3.09058633728e-12 * s + 1.104670542247939e-5) * s + 0.11273209652106886) * s + 35.45681454545454;
    const cplx alpha = ((1.9316164608e-13 * s + 1.4161411002932551e-7) * s + 0.00700887735808) * s + 0.08017454545454546;
    const cplx z = (63488.0 + s * beta) / (3968.0 + s * alpha);
    return at * z / (z + x);
}

// Rebuilds s from z the way the design maps it: prewarped at the smaller of 2π·1000 rad/s and a
// cap proportional to fs, with the damped denominator 1.001·z + 0.999 (damping 0.001) keeping z =
// −1 finite.
cplx mappedS(double f, double fs) {
    const double w = std::min(fs * 3.015928947446201, 2.0 * M_PI * 1000.0);
    const double K = w / std::tan(w / (2.0 * fs));
    const cplx z = std::polar(1.0, 2.0 * M_PI * f / fs);
    return K * (z - 1.0) / (1.001 * z + 0.999);
}

// Level and output resistance per unit damping of each type, "Bypass" to "1%/5%".
constexpr double kLevel[9] = {8.06, 7.8, 9.1, 10.92, 1.495, 1.625, 1.625, 1.625, 1.625};
// Index 8 gives one ohm per unit damping, which OnePercentTypeAsStated checks directly.
constexpr double kResistance[9] = {92, 92, 92, 92, 8, 8, 4, 2, 1};

TEST(AttenuatorDesign, DcGainPerType) {
    for (int type = 0; type <= 8; ++type) {
        for (const double damping : {0.0, 0.01, 0.2, 1.0, 2.5, 4.0}) {
            SCOPED_TRACE("type " + std::to_string(type) + " damping " + std::to_string(damping));
            // DC gain is the level times the 16 ohm load over the load plus the output resistance;
            // e.g. type 4, damping 2.5: x = 8·2.5 = 20, want = 16·1.495/36 ≈ 0.664. At damping 0
            // it is the bare level.
            const double x = kResistance[type] * damping;
            const double want = 16.0 * kLevel[type] / (x + 16.0);
            const auto c = designAttenuatorNetwork({type, damping}, 176400.0);
            ASSERT_TRUE(c.loadable());
            EXPECT_NEAR(std::abs(sectionAt(c.coefs, 0.0, 176400.0)), want, 1e-9 * want);
            // The last tap carries the DC gain with its sign negated.
            EXPECT_NEAR(c.coefs[8], -want, 1e-9 * want);
            // The envelope scale follows the output resistance alone, so it is zero whenever
            // damping is zero.
            EXPECT_DOUBLE_EQ(driveEnvelopeScale({type, damping}), 0.63 * x);
        }
    }
}

TEST(AttenuatorDesign, OnePercentTypeAsStated) {
    // "1%/5%": level 1.625, one ohm of output resistance per unit damping.
    const AttenuatorLoad load = attenuatorLoad({8, 4.0});
    EXPECT_EQ(load.level, 1.625);
    EXPECT_EQ(load.outputResistance, 4.0);
    const auto c = designAttenuatorNetwork({8, 4.0}, 96000.0).coefs;
    // Output resistance 4 ohms gives 16·1.625/(16 + 4) = 1.3 at DC.
    EXPECT_NEAR(std::abs(sectionAt(c, 0.0, 96000.0)), 16.0 * 1.625 / 20.0, 1e-12);
}

TEST(AttenuatorDesign, TypeOutsideTheTableIsSilent) {
    for (const int type : {9, 12, -1}) {
        const auto c = designAttenuatorNetwork({type, 1.0}, 192000.0);
        ASSERT_TRUE(c.loadable());
        // Taps 4 to 8 all zero, so nothing reaches the output whatever the feedback coefficients
        // hold.
        for (int i = 4; i < 9; ++i) EXPECT_EQ(c.coefs[i], 0.0) << i;
        EXPECT_EQ(std::abs(sectionAt(c.coefs, 1000.0, 192000.0)), 0.0);
        EXPECT_EQ(driveEnvelopeScale({type, 1.0}), 0.0);
    }
}

TEST(AttenuatorDesign, ResponseIsTheLoadDivider) {
    for (const double fs : {44100.0, 96000.0, 352800.0}) {
        for (int type = 0; type <= 8; ++type) {
            for (const double damping : {0.0, 1.0, 4.0}) {
                SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(fs));
                const auto c = designAttenuatorNetwork({type, damping}, fs).coefs;
                for (const double f : {20.0, 60.0, 200.0, 1000.0, 3000.0, 8000.0, 16000.0}) {
                    const cplx want = loadDivider(kLevel[type], kResistance[type] * damping, mappedS(f, fs));
                    // Relative tolerance, so small responses at high damping are held as tightly
                    // as large ones.
                    EXPECT_LT(std::abs(sectionAt(c, f, fs) - want), 1e-7 * std::abs(want)) << f;
                }
            }
        }
    }
}

TEST(AttenuatorDesign, FloatTargetsKeepTheResponse) {
    for (const double fs : {88200.0, 384000.0}) {
        const auto c = designAttenuatorNetwork({0, 4.0}, fs).coefs;
        std::array<double, 9> rounded{};
        // Each coefficient is rounded through float, as a float engine would load it; the response
        // must stay within 0.1%.
        for (int i = 0; i < 9; ++i) rounded[i] = static_cast<float>(c[i]);
        for (const double f : {30.0, 300.0, 3000.0, 15000.0}) {
            const cplx want = sectionAt(c, f, fs);
            EXPECT_LT(std::abs(sectionAt(rounded, f, fs) - want), 1e-3 * std::abs(want)) << f;
        }
    }
}

TEST(AttenuatorDesign, NonFiniteTargetsAreNotLoadable) {
    // A NaN damping and a zero sample rate must both yield coefficients that loadable() refuses.
    EXPECT_FALSE(designAttenuatorNetwork({0, std::nan("")}, 192000.0).loadable());
    EXPECT_FALSE(designAttenuatorNetwork({0, 1.0}, 0.0).loadable());
}

}  // namespace
}  // namespace Tolmer::design
