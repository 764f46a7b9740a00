// Texts that the controller hands over as UTF-16 (parameter value strings),
// converted to the UTF-8 that the views draw.
#pragma once

#include <cstddef>
#include <string>

namespace Tolmer {

// The UTF-8 form of the UTF-16 text `text`, up to its terminating zero or
// `maxUnits` code units, whichever comes first. A surrogate half without its
// partner (also one cut off by `maxUnits`) becomes U+FFFD. A null text gives
// an empty string.
std::string utf16ToUtf8(const char16_t* text, std::size_t maxUnits);

}  // namespace Tolmer
