// The limit on the negative swing of the third triode stage's output, set by
// the load the tone stack puts on that stage: flat up to the knee, a half
// parabola across it, and the level beyond.
#pragma once

namespace Tolmer::design {

struct DriveLimit {
    double driveLimitKneeLow = 0.0;
    double driveLimitKneeHigh = 0.0;
    double driveLimitLevel = 0.0;
    double driveLimitCurve = 1.0;
    double driveLimitWidth = 0.0;
};

// From the tapered MIDDLE position and the parts VR6 (middle pot), R13 (slope
// resistor) and R12 (plate resistor), in ohms.
DriveLimit designDriveLimit(double middleTaper, double partVR6, double partR13, double partR12);

}  // namespace Tolmer::design
