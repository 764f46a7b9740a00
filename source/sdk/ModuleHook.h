// The product's hook into the module entry. The SDK layer only declares it:
// the product defines it in its own layer (core/ModuleFactory.cpp), and the
// exported GetPluginFactory hands on what it returns.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

namespace Tolmer {

// The module's one factory: created at the first call, later calls add a
// reference to it. Null when it cannot be created.
Steinberg::IPluginFactory* getPluginFactory();

}  // namespace Tolmer
