// The networks ahead of the first triode stage of each channel: a first-order
// low-pass per channel (source resistance into a capacitance that follows
// LOUDNESS1) and, in "Jump", one second-order network with an output to each of
// the first two stages. Also the two channel gains set by the stages' resistors.
#pragma once

#include "amp/design/SectionTargets.h"

namespace Tolmer::design {

// Parts read by the input-network designer (ohms; loudness1Taper 0..0.998).
struct InputNetworkParts {
    int channelMode = 0;
    double loudness1Taper = 0.0;
    double partR1 = 820.0;
    double partR2 = 820.0;
    double partR7 = 100000.0;
    double partR8 = 100000.0;
};

struct InputNetworkDesign {
    bool gainsWritten = false;  // "Ch.Low" writes nothing, not even the gains
    double channel1Gain = 0.0;
    double channel2Gain = 0.0;
    SectionTargets<3> inputNetwork1;  // a0, a1, a2 of the channel-1 network
    SectionTargets<3> inputNetwork2;  // the same for channel 2
    SectionTargets<8> jumpNetwork;    // two states, taps to stage 1 then to stage 2
};

// Prewarp of the input networks: 2π·8 kHz, or 0.96·π·fs when that is lower.
inline constexpr double kInputNetworkPrewarpCap = 50265.48245743669;

// Gain of a channel's first stage from its plate-side resistor rp and cathode
// resistor rk: 1 for 100 kohm and 820 ohm.
double inputStageGain(double rp, double rk);

// The input networks of parts.channelMode (clamped to the modes) at the oversampled
// rate fs (Hz).
InputNetworkDesign designInputNetwork(const InputNetworkParts& parts, double fs);

}  // namespace Tolmer::design
