// The peer message "Setting": a setting chosen in the editor,
// which the controller sends the processor beside its edit to the host. Hosts
// that pass on no edits of parameters that cannot be automated would
// otherwise leave the processor, its state and its latency on the old value.
#pragma once

#include <cstdint>
#include <optional>

#include "params/ParameterDefinitions.h"
#include "pluginterfaces/vst/ivstmessage.h"

namespace Tolmer {

struct SettingValue {
    int32_t id;    // a setting
    double plain;  // one of the setting's entries
};

// True for the ids of the settings.
inline bool isSettingId(int64_t id) { return id >= kFirstSetting && id < kNumParameters; }

// The setting a message may carry: an id from 80 to 87 and a plain value that
// is one of its entries (a whole number within its range). Empty for anything
// else: another id, a value that is not finite, out of range or between two
// entries.
std::optional<SettingValue> validSetting(int64_t id, double plain);

// Gives the message the id "Setting" and the attributes of the value; false
// when the message has no attribute list.
bool writeSettingMessage(Steinberg::Vst::IMessage& message, const SettingValue& setting);
// The valid setting a message carries; empty for another message id, missing
// attributes or an invalid setting.
std::optional<SettingValue> readSettingMessage(Steinberg::Vst::IMessage& message);

}  // namespace Tolmer
