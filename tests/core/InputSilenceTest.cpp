// Which input channels count as silent for the block's path: the host's flags,
// refined by looking at the channels that feed the chain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/Processor.h"
#include "engine/EngineTypes.h"
#include "support/CaseNames.h"

namespace {

using namespace Tolmer;

enum Content { kZeros, kSound, kNaN };

struct SilenceCase {
    int32_t before;  // kSilentInput0/1 from the host's flags
    Content left, right;
    int32_t source;  // 0 Left, 1 Right, 2 Avg, 3 Sum
    int32_t after;
};

template <typename T>
int32_t detect(const SilenceCase& c) {
    auto fill = [](Content content) {
        std::vector<T> ch(64, T(0));
        if (content == kSound) ch[40] = T(-1e-3);
        if (content == kNaN) ch[40] = std::numeric_limits<T>::quiet_NaN();
        return ch;
    };
    std::vector<T> left = fill(c.left), right = fill(c.right);
    T* in[2] = {left.data(), right.data()};
    int32_t silence = c.before | kSilentStage;
    detectInputSilence(&silence, in, 64, c.source);
    EXPECT_TRUE(silence & kSilentStage);  // left as it was
    return silence & (kSilentInput0 | kSilentInput1);
}

class InputSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(InputSilence, Bits) {
    EXPECT_EQ(detect<float>(GetParam()), GetParam().after);
    EXPECT_EQ(detect<double>(GetParam()), GetParam().after);
}

std::string silenceCaseName(const ::testing::TestParamInfo<SilenceCase>& info) {
    constexpr const char* kSources[] = {"Left", "Right", "Avg", "Sum"};
    constexpr const char* kContents[] = {"zeros", "sound", "NaN"};
    const SilenceCase& c = info.param;
    return TestHost::indexedName(info.index, std::string(kSources[c.source]) + "_flags" + std::to_string(c.before) +
                                                 "_" + kContents[c.left] + "_" + kContents[c.right]);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, InputSilence,
    ::testing::Values(
        // "Left": the right channel never counts; sound on the left clears both.
        SilenceCase{0, kZeros, kSound, 0, 3}, SilenceCase{0, kSound, kZeros, 0, 0},
        SilenceCase{1, kSound, kSound, 0, 3},  // the host's flag is taken as it is
        SilenceCase{0, kNaN, kZeros, 0, 3},    // not a number is no sound
        // "Right": the mirror image.
        SilenceCase{0, kSound, kZeros, 1, 3}, SilenceCase{0, kZeros, kSound, 1, 0},
        SilenceCase{2, kSound, kSound, 1, 3},
        // "Avg L+R" and "Sum L+R": each channel on its own.
        SilenceCase{0, kZeros, kSound, 2, 1}, SilenceCase{0, kSound, kZeros, 3, 2},
        SilenceCase{0, kZeros, kZeros, 2, 3}, SilenceCase{0, kSound, kSound, 3, 0},
        SilenceCase{1, kSound, kZeros, 2, 3},
        // Both flagged by the host: nothing is looked at.
        SilenceCase{3, kSound, kSound, 2, 3}),
    silenceCaseName);

}  // namespace
