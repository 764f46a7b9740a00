// The component state stream: 8 reserved bytes, then the plain values of the
// ids 1..87 as little-endian IEEE-754 doubles in id order (704 bytes).
#pragma once

#include <array>
#include <cstdint>

#include "params/ParameterDefinitions.h"
#include "pluginterfaces/base/ibstream.h"

namespace Tolmer {

inline constexpr int32_t kStateReservedBytes = 8;
inline constexpr int32_t kFirstStateId = 1;
inline constexpr int32_t kLastStateId = kNumParameters - 1;  // 87
inline constexpr int32_t kStateValueBytes = 8;
inline constexpr int32_t kStateSize = kStateReservedBytes + kStateValueBytes * kLastStateId;  // 704

// The values of a whole state as readers take them (stateValueForId), by id
// (index 0 is no id).
using StateValues = std::array<double, kLastStateId + 1>;

// Reads a whole state from where the stream stands: the reserved head, then
// every id's value. A stream may deliver its bytes a few at a time. False,
// with `values` as they were, when the stream reports an error or ends before
// the state's last byte: a reader then applies nothing.
bool readState(Steinberg::IBStream* stream, StateValues& values);
// Writes one value; false when the stream reports an error or takes fewer than 8 bytes.
bool writeStateValue(Steinberg::IBStream* stream, double value);
// Writes the reserved head (zeros).
bool writeStateHeader(Steinberg::IBStream* stream);

// The value a reader takes for an id from a stored value: the default for a
// not-available id or a value that is not finite; otherwise the value held to
// the parameter's range, and a list value rounded to its nearest entry.
double stateValueForId(int32_t id, double stored);

}  // namespace Tolmer
