// Every factory preset through the whole plug-in at 96000 Hz, with every
// up-sampling setting, in 32-bit and 64-bit samples (tests/support/PresetMatrix.h).
#include <gtest/gtest.h>

#include "core/FactoryPresets.h"
#include "support/PresetMatrix.h"

namespace Tolmer::listening {
namespace {

class PresetsAt96k : public ::testing::TestWithParam<int> {};

TEST_P(PresetsAt96k, PlayFiniteWithoutDcAtALevelAndFloatAgreesWithDouble) { checkPresetAtRate(GetParam(), 96000.0); }

INSTANTIATE_TEST_SUITE_P(FactoryPresets, PresetsAt96k, ::testing::Range(1, kNumFactoryPresets));

}  // namespace
}  // namespace Tolmer::listening
