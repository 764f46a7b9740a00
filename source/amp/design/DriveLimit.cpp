#include "amp/design/DriveLimit.h"

#include <algorithm>
#include <cmath>

namespace Tolmer::design {

DriveLimit designDriveLimit(double middleTaper, double partVR6, double partR13, double partR12) {
    DriveLimit d;
    // 6 µA through the middle branch in parallel with the plate resistor.
    const double level = 6e-6 / (1.0 / std::fma(middleTaper, partVR6, partR13) + 1.0 / partR12);
    const double curve = std::max(0.25 / level, 50.0);
    const double width = 0.5 / curve;
    d.driveLimitLevel = level;
    d.driveLimitCurve = curve;
    d.driveLimitWidth = width;
    d.driveLimitKneeLow = std::fma(-0.5, width, level);
    d.driveLimitKneeHigh = d.driveLimitKneeLow + width;
    return d;
}

}  // namespace Tolmer::design
