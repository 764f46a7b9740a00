// The hosts a report must reach without a call back from inside the host's
// own call: one that holds nothing across its calls; one that holds a lock
// as Ardour does, offering its run loop through its context or through its
// component handler; and one that holds that lock and offers no run loop
// at all (a Linux host with no editor open), where what is held goes at its
// display's next redraw.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/TestHost.h"

namespace TestHost {

struct HostCase {
    const char* name;
    HostKind kind;
};

inline const HostCase kHosts[] = {
    {"plain", {HostLocking::kNone, HostRunLoop::kContext, true}},
    {"locked", {HostLocking::kLocked, HostRunLoop::kContext, true}},
    {"locked_handler_loop", {HostLocking::kLocked, HostRunLoop::kHandler, true}},
    {"locked_no_loop", {HostLocking::kLocked, HostRunLoop::kNone, true}},
};

inline std::string hostName(const ::testing::TestParamInfo<HostCase>& info) { return info.param.name; }

}  // namespace TestHost
