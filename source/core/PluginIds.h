// The class ids of the processor and the controller, and the peer messages
// with which the two meet.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {
namespace Vst {

inline const FUID kProcessorUID(0x6E2A41C7, 0x3B8D4F15, 0x9C02E7A4, 0x51D8B36F);
inline const FUID kControllerUID(0x0F47C9B2, 0xA6154E3D, 0x8B71D0C5, 0xE29A6443);

inline constexpr const char* kAddressMessageId = "Address";
inline constexpr const char* kAddressAttribute = "Controller";
inline constexpr const char* kClearMessageId = "Clear";
// A setting chosen in the editor: its id (integer) and plain value (float).
inline constexpr const char* kSettingMessageId = "Setting";
inline constexpr const char* kSettingIdAttribute = "Id";
inline constexpr const char* kSettingValueAttribute = "Value";

}  // namespace Vst
}  // namespace Steinberg
