// The post stage's Low and High shelves: levels a listener hears.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "amp/design/ShelfDesign.h"
#include "support/SectionResponse.h"

namespace Tolmer::design {
namespace {

using test::cplx;

enum class Shelf { Low, High };

// One sample of a shelf section on complex values; states s0, s1 and, for the
// low shelf, the previous input.
cplx shelfStep(Shelf shelf, const std::array<double, 4>& k, std::array<cplx, 3>& st, cplx x) {
    cplx& s0 = st[0];
    cplx& s1 = st[1];
    cplx& xp = st[2];
    const cplx s1n = s1 + k[0] * s0;
    if (shelf == Shelf::Low) {
        const cplx s0n = s0 + k[0] * (x + xp - s1n - k[1] * s0);
        xp = x;
        s0 = s0n;
        s1 = s1n;
        return x + k[2] * s1n + k[3] * s0n;
    }
    const cplx h = x - s1n - k[1] * s0;
    xp = 0.0;  // the high shelf keeps no previous input
    s0 = s0 + k[0] * h;
    s1 = s1n;
    return x + k[2] * h + k[3] * s0;
}

// H(e^(jθ)) from the state-space matrices that unit probes of the step give.
cplx shelfResponse(Shelf shelf, const std::array<double, 4>& k, double freq, double fs) {
    std::vector<cplx> a(9), b(3), c(3);
    cplx d;
    for (int j = 0; j <= 3; ++j) {
        std::array<cplx, 3> st{};
        cplx x = 0.0;
        if (j < 3) st[static_cast<std::size_t>(j)] = 1.0;
        else x = 1.0;
        const cplx y = shelfStep(shelf, k, st, x);
        if (j < 3) {
            for (int i = 0; i < 3; ++i) a[static_cast<std::size_t>(i * 3 + j)] = st[static_cast<std::size_t>(i)];
            c[static_cast<std::size_t>(j)] = y;
        } else {
            b.assign(st.begin(), st.end());
            d = y;
        }
    }
    const cplx z = std::polar(1.0, 2.0 * M_PI * freq / fs);
    std::vector<cplx> m(9);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[static_cast<std::size_t>(i * 3 + j)] = (i == j ? z : cplx(0.0)) - a[static_cast<std::size_t>(i * 3 + j)];
    test::solveLinear(m, b);
    cplx h = d;
    for (int i = 0; i < 3; ++i) h += c[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>(i)];
    return h;
}

double db(cplx h) { return 20.0 * std::log10(std::abs(h)); }

constexpr double kQ = 0.7071067811865476;
const std::vector<double> kInternalRates{44100.0, 48000.0, 88200.0, 96000.0, 192000.0};

std::array<double, 4> lowShelf(double knob, double fs) { return designLowShelf(400.0, kQ, 2.0 * knob - 7.0, fs).coefs; }
std::array<double, 4> highShelf(double knob, double fs) { return designHighShelf(1000.0, kQ, 2.0 * knob - 20.0, fs).coefs; }

TEST(ShelfDesign, ZeroDecibelsIsFlat) {
    for (const double fs : kInternalRates) {
        const auto low = lowShelf(3.5, fs);    // 2·3.5 − 7 = 0 dB
        const auto high = highShelf(10.0, fs);  // 2·10 − 20 = 0 dB
        EXPECT_EQ(low[2], 0.0);
        EXPECT_EQ(low[3], 0.0);
        EXPECT_EQ(high[2], 0.0);
        EXPECT_EQ(high[3], 0.0);
        for (const double f : {0.0, 50.0, 400.0, 1000.0, 5000.0, 15000.0, fs / 2.0}) {
            EXPECT_NEAR(std::abs(shelfResponse(Shelf::Low, low, f, fs)), 1.0, 1e-12) << f;
            EXPECT_NEAR(std::abs(shelfResponse(Shelf::High, high, f, fs)), 1.0, 1e-12) << f;
        }
    }
}

TEST(ShelfDesign, LowAtKnobTenLiftsTheBass) {
    for (const double fs : kInternalRates) {
        const auto k = lowShelf(10.0, fs);  // +13 dB
        EXPECT_NEAR(db(shelfResponse(Shelf::Low, k, 0.0, fs)), 13.0, 1e-9) << fs;
        EXPECT_NEAR(db(shelfResponse(Shelf::Low, k, 400.0, fs)), 6.50, 0.005) << fs;
        EXPECT_NEAR(db(shelfResponse(Shelf::Low, k, fs / 2.0, fs)), 0.0, 1e-9) << fs;
    }
}

TEST(ShelfDesign, HighAtKnobZeroCutsTheTreble) {
    for (const double fs : kInternalRates) {
        const auto k = highShelf(0.0, fs);  // −20 dB
        EXPECT_NEAR(db(shelfResponse(Shelf::High, k, fs / 2.0, fs)), -20.0, 1e-9) << fs;
        // about −10.01 dB at 44.1 and 48 kHz, closer to −10.00 at higher rates
        EXPECT_NEAR(db(shelfResponse(Shelf::High, k, 1000.0, fs)), -10.02, 0.02) << fs;
        EXPECT_NEAR(db(shelfResponse(Shelf::High, k, 0.0, fs)), 0.0, 1e-9) << fs;
    }
}

// Every knob position gives a shelf whose extremes are the knob's gain, with
// the level changing monotonically between them.
TEST(ShelfDesign, EveryKnobPositionReachesItsGain) {
    for (const double fs : {44100.0, 96000.0}) {
        for (double knob = 0.0; knob <= 10.0; knob += 0.5) {
            const double lowGain = 2.0 * knob - 7.0, highGain = 2.0 * knob - 20.0;
            const auto low = lowShelf(knob, fs);
            const auto high = highShelf(knob, fs);
            EXPECT_NEAR(db(shelfResponse(Shelf::Low, low, 0.0, fs)), lowGain, 1e-9);
            EXPECT_NEAR(db(shelfResponse(Shelf::High, high, fs / 2.0, fs)), highGain, 1e-9);
            double previousLow = lowGain, previousHigh = 0.0;
            for (double f = 20.0; f < fs / 2.0; f *= 1.25) {
                const double l = db(shelfResponse(Shelf::Low, low, f, fs));
                const double h = db(shelfResponse(Shelf::High, high, f, fs));
                EXPECT_LE(std::abs(l), std::abs(previousLow) + 1e-9) << knob << " " << f;
                EXPECT_GE(std::abs(h), std::abs(previousHigh) - 1e-9) << knob << " " << f;
                previousLow = l;
                previousHigh = h;
            }
        }
    }
}

TEST(ShelfDesign, TheTwoShelvesShareTheirFeedbackAtEqualCorners) {
    // Equal corner frequencies: a low shelf of +g dB at f·G^(1/4) and a high
    // shelf of +g dB at f/G^(1/4) both sit at f.
    const double G = std::pow(10.0, 6.0 / 20.0);
    const auto low = designLowShelf(1000.0 * std::sqrt(std::sqrt(G)), kQ, 6.0, 48000.0).coefs;
    const auto high = designHighShelf(1000.0 / std::sqrt(std::sqrt(G)), kQ, 6.0, 48000.0).coefs;
    EXPECT_NEAR(low[0], high[0], 1e-12);
    EXPECT_NEAR(low[1], high[1], 1e-12);
}

TEST(ShelfDesign, CornerAboveTheBandIsCapped) {
    // A corner above 0.48·fs designs at 0.96·π: the same as any higher corner.
    const auto a = designHighShelf(30000.0, kQ, -6.0, 44100.0).coefs;
    const auto b = designHighShelf(40000.0, kQ, -6.0, 44100.0).coefs;
    EXPECT_EQ(a, b);
    for (const double v : a) EXPECT_TRUE(std::isfinite(v));
}

TEST(ShelfDesign, FloatTargetsKeepTheLevels) {
    const auto k = lowShelf(10.0, 192000.0);
    std::array<double, 4> rounded{};
    for (int i = 0; i < 4; ++i) rounded[i] = static_cast<float>(k[i]);
    for (const double f : {0.0, 100.0, 400.0, 2000.0})
        EXPECT_NEAR(db(shelfResponse(Shelf::Low, rounded, f, 192000.0)), db(shelfResponse(Shelf::Low, k, f, 192000.0)),
                    0.01);
}

TEST(ShelfDesign, NonFiniteTargetsAreNotLoadable) {
    EXPECT_FALSE(designLowShelf(400.0, kQ, std::nan(""), 48000.0).loadable());
    EXPECT_FALSE(designHighShelf(1000.0, 0.0, -6.0, 48000.0).loadable());
}

}  // namespace
}  // namespace Tolmer::design
