// The plain circuit loop against the one compiled for AVX2 with FMA, in every
// channel mode, with its real coefficients, while ramps run and after they
// land, with the blocks cut differently for the two: a machine without the
// wide loop must hear what this one hears, within rounding (fused
// multiply-adds round once where the plain code rounds twice).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "amp/AmpTestCircuit.h"
#include "amp/AmpUpdaterFixture.h"
#include "dsp/WideVectors.h"

namespace Tolmer {
namespace {

using testing::kAllModes;
using testing::pluck;
using testing::UpdaterFixture;

template <typename T>
class AmpLoopPathsTest : public ::testing::Test {
protected:
    void TearDown() override { allowWideVectors(true); }

    // 0.25 s at 192 kHz of two loud plucks through a circuit built with or
    // without the wide loop, its tone, presence, power-tube bias and master
    // moved twice on the way (each change ramps for 2 ms), in blocks of the
    // given lengths, repeated.
    static std::vector<T> play(bool wide, int mode, const std::vector<int>& lengths) {
        allowWideVectors(wide);
        UpdaterFixture<T> f(48000, 4);
        allowWideVectors(true);
        EXPECT_EQ(f.amp.wideLoop, wide);
        f.set(kParamLoudness1, 6.0);
        f.set(kParamLoudness2, 4.0);
        f.set(kParamChMode, mode);
        for (int d = 0; d < 3; ++d) f.amp.snapRamps(d);
        f.amp.settle();

        const int n = 48000;
        std::vector<T> x = pluck<T>(n, 192000, 0.8);
        const std::vector<T> second = pluck<T>(n / 2, 192000, 0.5, 165.0);
        for (int i = 0; i < n / 2; ++i) x[static_cast<size_t>(n / 2 + i)] += second[static_cast<size_t>(i)];

        struct Change {
            int at;
            int id;
            double value;
        };
        const Change changes[] = {{6000, kParamTreble, 8.0},  {6000, kParamBass, 2.0},   {6100, kParamPresence, 9.0},
                                  {30000, kParamMiddle, 9.0}, {30000, kParamMaster, 3.0}, {30200, kParamPTubeBias, 8.0}};
        int pos = 0;
        size_t b = 0;
        while (pos < n) {
            for (const Change& c : changes)
                if (c.at == pos) f.set(c.id, c.value);
            int len = std::min(lengths[b++ % lengths.size()], n - pos);
            // A change falls on the first sample of a block.
            for (const Change& c : changes)
                if (c.at > pos && c.at < pos + len) len = c.at - pos;
            f.amp.processMain(x.data() + pos, len);
            pos += len;
        }
        EXPECT_FALSE(f.amp.flags & kFxUnstable);
        return x;
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpLoopPathsTest, SampleTypes);

TYPED_TEST(AmpLoopPathsTest, PlainLoopSoundsLikeTheWideLoopInEveryMode) {
    using T = TypeParam;
    if (!wideVectorsAvailable()) GTEST_SKIP() << "no AVX2 and FMA here: the circuit runs the plain loop";
    for (int mode : kAllModes) {
        SCOPED_TRACE(::testing::Message() << "channel mode " << mode);
        const std::vector<T> plain = this->play(false, mode, {256, 37, 1000, 1, 4096});
        const std::vector<T> wide = this->play(true, mode, {1024, 3, 517});
        double signal = 0.0, diff = 0.0;
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_TRUE(std::isfinite(static_cast<double>(plain[i])) && std::isfinite(static_cast<double>(wide[i])));
            const double p = plain[i], d = p - static_cast<double>(wide[i]);
            signal += p * p;
            diff += d * d;
        }
        ASSERT_GT(signal, 1e-4 * static_cast<double>(plain.size()));  // the circuit is heard
        const double ratioDb = 10.0 * std::log10(std::max(diff, 1e-300) / signal);
        // Measured: -86 to -104 dB in float, -262 to -290 dB in double. The
        // float circuit itself lies 66 to 81 dB below the double one, so a
        // fault that float can show at all shows above -80 dB.
        EXPECT_LT(ratioDb, sizeof(T) == 4 ? -80.0 : -200.0);
    }
}

}  // namespace
}  // namespace Tolmer
