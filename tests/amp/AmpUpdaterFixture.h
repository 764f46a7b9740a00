// A C1987X fed from a table of plain parameter values, as the engine feeds
// it: the 61 value pointers in the amp's position order, the three rates,
// and every amp id brought in per domain after the rates are set.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "amp/Amp1987X.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer::testing {

template <typename T>
struct UpdaterFixture {
    std::array<double, kNumParameters> values{};
    int32_t rates[3];
    C1987X<T> amp;

    static std::vector<const double*> pointers(const std::array<double, kNumParameters>& v) {
        std::vector<const double*> p;
        for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
            if (parameterDefinitions[static_cast<size_t>(id)].notAvailable) continue;
            if (id == kParamC12) continue;  // 76 stands before 75
            p.push_back(&v[static_cast<size_t>(id)]);
            if (id == kParamC27) p.push_back(&v[kParamC12]);
        }
        return p;
    }

    explicit UpdaterFixture(int32_t hostRate = 44100, int factor = 4)
        : values(defaults()), rates{hostRate, hostRate * factor, hostRate},
          amp({&rates[0], &rates[1], &rates[2]}, pointers(values)) {
        amp.setStageRates();
        for (int d : {kDomainHost, kDomainOversampled, kDomainInternal}) reconfigure(d);
    }

    static std::array<double, kNumParameters> defaults() {
        std::array<double, kNumParameters> v{};
        for (int id = 0; id < kNumParameters; ++id) v[static_cast<size_t>(id)] = parameterDefinitions[static_cast<size_t>(id)].defaultValue;
        return v;
    }

    // As the engine does after a rate change of domain d.
    void reconfigure(int d) {
        for (int id = kFirstAmpParam; id <= kLastAmpParam; ++id) {
            amp.updateParam(id, d);
            amp.snapParam(id, d);
        }
        amp.setupRamps(d);
        amp.setupFixedFilters(d);
        amp.snapRamps(d);
        amp.clearState(d);
    }

    // A new plain value, brought in as a host change is.
    void set(int id, double v) {
        values[static_cast<size_t>(id)] = v;
        amp.updateParam(id, kDomainAll);
    }
};

}  // namespace Tolmer::testing
