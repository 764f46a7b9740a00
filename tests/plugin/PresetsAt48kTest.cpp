// Every factory preset through the whole plug-in at 48000 Hz, with every
// up-sampling setting, in 32-bit and 64-bit samples (tests/support/PresetMatrix.h).
#include <gtest/gtest.h>

#include "core/FactoryPresets.h"
#include "support/PresetMatrix.h"

namespace Tolmer::listening {
namespace {

class PresetsAt48k : public ::testing::TestWithParam<int> {};

TEST_P(PresetsAt48k, PlayFiniteWithoutDcAtALevelAndFloatAgreesWithDouble) { checkPresetAtRate(GetParam(), 48000.0); }

INSTANTIATE_TEST_SUITE_P(FactoryPresets, PresetsAt48k, ::testing::Range(1, kNumFactoryPresets));

}  // namespace
}  // namespace Tolmer::listening
