// What one host needs that the others do not: each rule names its host, its
// version and what showed it. The processor reads the host's name once, as
// the host initialises it.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Tolmer {

struct HostRules {
    // Whether the host is sent the values the processor applies on its own
    // in each block's output parameter changes. Ardour 7.3 takes them into
    // its shadow values without showing them (VST3PI::process), and shows a
    // value the plug-in changed only where a reread finds the controller's
    // value different from that shadow (VST3PI::update_shadow_data): sent
    // output changes, a factory program's values that a float holds exactly
    // stayed in its generic controls as they were before the program (a
    // trial under Xvfb: Ch.Mode, Attenuator, PRESENCE and more, unchanged
    // after 70 s). It is sent none, and is asked to read the values again.
    bool takesOutputChanges = true;
};

// The rules for the host behind `hostContext` (its IHostApplication name);
// the defaults where it gives no name.
HostRules hostRulesFor(Steinberg::FUnknown* hostContext);

}  // namespace Tolmer
