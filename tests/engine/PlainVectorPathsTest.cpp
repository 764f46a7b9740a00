// The plain code of the vectorised blocks (FFT, FIR and partitioned
// convolution, polyphase resamplers, cabinet sections, gate, ambience) against
// their 256-bit paths, through the whole engine: a machine without AVX2 and
// FMA must hear what this one hears, within rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DSPTestHarness.h"
#include "dsp/WideVectors.h"

namespace Tolmer::testing {
namespace {

template <typename T>
class PlainVectorPathsTest : public ::testing::Test {
protected:
    void TearDown() override { allowWideVectors(true); }

    // Two seconds' worth of a picked note with a noisy attack, a pause and a
    // second note, through a fresh stereo-out engine built with or without
    // the wide paths.
    static std::vector<T> play(bool wide, int upSampling, int phase, std::vector<T>* right) {
        allowWideVectors(wide);
        EngineHost<T> host;
        host.preset(kParamUpSampling, upSampling);
        host.preset(kParamSrcPhase, phase);
        host.prepare(48000, 1024);
        allowWideVectors(true);

        const size_t n = 24000;
        std::vector<T> in = noise<T>(n, 7, T(0.05));
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i % 12000) / 48000.0;
            in[i] = static_cast<T>(static_cast<double>(in[i]) * std::exp(-t * 200.0) +
                                   0.25 * std::exp(-t * 6.0) * std::sin(2 * M_PI * 110.0 * t));
            if (i % 12000 > 9000) in[i] = T(0);
        }
        std::vector<T> left(n);
        right->assign(n, T(0));
        const int lengths[] = {256, 37, 1000, 1};
        size_t pos = 0;
        for (size_t b = 0; pos < n; ++b) {
            const int len = static_cast<int>(std::min<size_t>(static_cast<size_t>(lengths[b % 4]), n - pos));
            host.block(in.data() + pos, nullptr, left.data() + pos, right->data() + pos, len);
            pos += static_cast<size_t>(len);
        }
        return left;
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PlainVectorPathsTest, SampleTypes);

TYPED_TEST(PlainVectorPathsTest, PlainCodeSoundsLikeTheWidePaths) {
    using T = TypeParam;
    if (!wideVectorsAvailable()) GTEST_SKIP() << "no AVX2 and FMA here: every test runs the plain code";
    // Up-sampling off, the default and the highest, in both phases.
    for (int up : {0, 2, 3}) {
        for (int phase : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "up-sampling " << up << ", phase " << phase);
            std::vector<T> wideRight, plainRight;
            const std::vector<T> wideLeft = this->play(true, up, phase, &wideRight);
            const std::vector<T> plainLeft = this->play(false, up, phase, &plainRight);
            double signal = 0.0, diff = 0.0;
            for (size_t i = 0; i < wideLeft.size(); ++i) {
                ASSERT_TRUE(std::isfinite(static_cast<double>(plainLeft[i])) &&
                            std::isfinite(static_cast<double>(plainRight[i])));
                const double l = wideLeft[i], r = wideRight[i];
                signal += l * l + r * r;
                const double dl = l - plainLeft[i], dr = r - plainRight[i];
                diff += dl * dl + dr * dr;
            }
            ASSERT_GT(signal, 1e-6 * static_cast<double>(wideLeft.size()));  // the engine is heard
            const double ratioDb = 10.0 * std::log10(std::max(diff, 1e-300) / signal);
            // Measured: about -100 dB in float, -275 dB in double.
            EXPECT_LT(ratioDb, sizeof(T) == 4 ? -80.0 : -200.0);
        }
    }
}

}  // namespace
}  // namespace Tolmer::testing
