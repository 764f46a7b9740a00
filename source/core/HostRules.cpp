/*
 * Reads the name the host gives through IHostApplication and derives the host's rules from it: a
 * name that starts with "Ardour" turns off the output parameter changes, while any other name, or
 * none, keeps the defaults.
 */
#include "core/HostRules.h"

#include <string>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

namespace Tolmer {

namespace {

// The host's name, its ASCII letters only (empty where it gives none).
std::string hostName(Steinberg::FUnknown* hostContext) {
    Steinberg::FUnknownPtr<Steinberg::Vst::IHostApplication> application(hostContext);
    Steinberg::Vst::String128 name{};
    if (!application || application->getName(name) != Steinberg::kResultOk) return {};
    std::string ascii;
    // Reads until the terminator or 128 units, dropping each UTF-16 unit of 128 or above rather
    // than narrowing it.
    for (size_t k = 0; k < 128 && name[k] != 0; ++k)
        if (name[k] < 128) ascii += static_cast<char>(name[k]);
    return ascii;
}

}  // namespace

HostRules hostRulesFor(Steinberg::FUnknown* hostContext) {
    HostRules rules;
    if (hostName(hostContext).rfind("Ardour", 0) == 0) rules.takesOutputChanges = false;
    return rules;
}

}  // namespace Tolmer
