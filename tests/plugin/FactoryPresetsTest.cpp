// Every factory preset through the whole plug-in at 44.1, 48 and 96 kHz, with
// every up-sampling setting, in 32-bit and 64-bit samples
// (tests/support/PresetMatrix.h). One case per rate and preset, so that they
// run side by side.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/FactoryPresets.h"
#include "support/PresetMatrix.h"

namespace Tolmer::listening {
namespace {

class FactoryPresets : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(FactoryPresets, PlayFiniteWithoutDcAtALevelAndFloatAgreesWithDouble) {
    const auto [rate, preset] = GetParam();
    checkPresetAtRate(preset, static_cast<double>(rate));
}

INSTANTIATE_TEST_SUITE_P(RatesAndPresets, FactoryPresets,
                         ::testing::Combine(::testing::Values(44100, 48000, 96000),
                                            ::testing::Range(1, kNumFactoryPresets)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "at" + std::to_string(std::get<0>(info.param)) + "Hz_preset" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace Tolmer::listening
