// New coefficient targets of one filter section, as a designer hands them over.
#pragma once

#include "amp/design/Bilinear.h"

#include <array>

namespace Tolmer::design {

template <int N>
struct SectionTargets {
    bool written = false;  // the designer set these targets (a section it leaves alone keeps its own)
    std::array<double, N> coefs{};

    void set(const std::array<double, N>& c) {
        coefs = c;
        written = true;
    }
    // Written and every value finite: only then may the targets be loaded.
    bool loadable() const { return written && allFinite(coefs); }
};

}  // namespace Tolmer::design
