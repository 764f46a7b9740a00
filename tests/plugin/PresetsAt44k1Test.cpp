// Every factory preset through the whole plug-in at 44100 Hz, with every
// up-sampling setting, in 32-bit and 64-bit samples (tests/support/PresetMatrix.h).
#include <gtest/gtest.h>

#include "core/FactoryPresets.h"
#include "support/PresetMatrix.h"

namespace Tolmer::listening {
namespace {

class PresetsAt44k1 : public ::testing::TestWithParam<int> {};

TEST_P(PresetsAt44k1, PlayFiniteWithoutDcAtALevelAndFloatAgreesWithDouble) { checkPresetAtRate(GetParam(), 44100.0); }

INSTANTIATE_TEST_SUITE_P(FactoryPresets, PresetsAt44k1, ::testing::Range(1, kNumFactoryPresets));

}  // namespace
}  // namespace Tolmer::listening
