// A C1987X fed from a table of plain parameter values, as the engine feeds
// it: the value pointers in the amp's position order, the three rates, and
// every amp id brought in per domain through the amp's own reconfigure.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "amp/Amp1987X.h"
#include "amp/AmpParamTable.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer::testing {

template <typename T>
struct UpdaterFixture {
    std::array<double, kNumParameters> values{};
    int32_t rates[3];
    C1987X<T> amp;

    explicit UpdaterFixture(int32_t hostRate = 44100, int factor = 4)
        : values(defaults()), rates{hostRate, hostRate * factor, hostRate},
          amp({&rates[0], &rates[1], &rates[2]}, ampParamPointers(values.data())) {
        for (int d : {kDomainHost, kDomainOversampled, kDomainInternal}) amp.reconfigure(d);
    }

    static std::array<double, kNumParameters> defaults() {
        std::array<double, kNumParameters> v{};
        for (int id = 0; id < kNumParameters; ++id) v[static_cast<size_t>(id)] = parameterDefinitions[static_cast<size_t>(id)].defaultValue;
        return v;
    }

    // A new plain value, brought in as a host change is.
    void set(int id, double v) {
        values[static_cast<size_t>(id)] = v;
        amp.updateParam(id, kDomainAll);
    }
};

}  // namespace Tolmer::testing
