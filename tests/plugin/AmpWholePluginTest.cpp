// The amp slot through the whole plug-in, as a host drives it: every channel
// mode at every up-sampling setting, 32-bit and 64-bit samples, with a plucked
// string, silence and the loudest input the engine lets through.
#include <gtest/gtest.h>

#include <cmath>

#include "params/ListValues.h"
#include "support/TestHost.h"

using namespace TestHost;

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 256;

template <typename T>
void everyModeAtEveryUpSampling() {
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    for (int up = 0; up < 4; ++up) {
        Plugin plugin(module);
        ASSERT_TRUE(plugin.ok());
        ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        ASSERT_EQ(plugin.setup(kRate, sizeof(T) == 8 ? kSample64 : kSample32, kBlock), kResultOk);
        ASSERT_EQ(plugin.start(), kResultOk);
        AudioBlock<T> block(2, 2, kBlock);
        ParameterChanges changes;
        changes.add(4, up / 3.0);
        block.fillInput(T(0));
        plugin.process(block, &changes);
        for (int mode = 0; mode < Tolmer::kNumChannelModes; ++mode) {
            SCOPED_TRACE(::testing::Message() << "up-sampling " << up << " mode " << mode);
            changes.clear();
            changes.add(12, mode / 8.0);
            int32 t = 0;
            // A plucked string: a bright, decaying tone with a sharp attack.
            for (int b = 0; b < 12; ++b) {
                block.generate([&](int32, int32 i) {
                    const double s = (t + i) / kRate;
                    double v = 0.0;
                    for (int h = 1; h <= 6; ++h) v += std::sin(2 * M_PI * 110.0 * h * s) / h;
                    return static_cast<T>(0.8 * std::exp(-4.0 * s) * v);
                });
                t += kBlock;
                plugin.process(block, b == 0 ? &changes : nullptr);
                ASSERT_TRUE(block.outputIsFinite()) << b;
            }
            block.fillInput(T(0));
            for (int b = 0; b < 4; ++b) {
                plugin.process(block);
                ASSERT_TRUE(block.outputIsFinite());
            }
            block.fillInput(T(1e30));
            for (int b = 0; b < 4; ++b) {
                plugin.process(block);
                ASSERT_TRUE(block.outputIsFinite());
            }
        }
        plugin.stop();
    }
}

TEST(AmpWholePlugin, EveryModeAtEveryUpSamplingFloat) { everyModeAtEveryUpSampling<float>(); }
TEST(AmpWholePlugin, EveryModeAtEveryUpSamplingDouble) { everyModeAtEveryUpSampling<double>(); }

}  // namespace
