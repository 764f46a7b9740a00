/*
 * Converts a setting to the peer message and back. writeSettingMessage sets the message id and
 * stores the setting's id as an integer attribute and its plain value as a float.
 * readSettingMessage checks the id, reads both attributes and passes them to validSetting, so a
 * received message yields a setting only after the range and whole-number checks.
 */
#include "core/SettingMessage.h"

#include <cmath>
#include <cstring>

#include "core/PluginIds.h"

namespace Tolmer {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::optional<SettingValue> validSetting(int64_t id, double plain) {
    if (!isSettingId(id)) return std::nullopt;
    // The id is used directly as the index into the definitions, and isSettingId has already
    // bounded it.
    const ParameterDefinition& def = parameterDefinitions[static_cast<size_t>(id)];
    // NaN must be caught by isfinite, because both comparisons with NaN are false and would let it
    // through.
    if (!std::isfinite(plain) || plain < def.minValue || plain > def.maxValue) return std::nullopt;
    // Every setting is a switch or a list: its values are whole numbers.
    if (plain != std::floor(plain)) return std::nullopt;
    return SettingValue{static_cast<int32_t>(id), plain};
}

bool writeSettingMessage(IMessage& message, const SettingValue& setting) {
    message.setMessageID(kSettingMessageId);
    IAttributeList* attributes = message.getAttributes();
    if (!attributes) return false;
    // If setInt fails, the && skips setFloat and the result is false.
    return attributes->setInt(kSettingIdAttribute, setting.id) == kResultOk &&
           attributes->setFloat(kSettingValueAttribute, setting.plain) == kResultOk;
}

std::optional<SettingValue> readSettingMessage(IMessage& message) {
    const char* id = message.getMessageID();
    if (!id || std::strcmp(id, kSettingMessageId) != 0) return std::nullopt;
    IAttributeList* attributes = message.getAttributes();
    if (!attributes) return std::nullopt;
    int64 settingId = 0;
    double plain = 0.0;
    if (attributes->getInt(kSettingIdAttribute, settingId) != kResultOk ||
        attributes->getFloat(kSettingValueAttribute, plain) != kResultOk)
        return std::nullopt;
    return validSetting(settingId, plain);
}

}  // namespace Tolmer
